/*
 * Feeds literal texts to parse_document_text and compares the Document, or the error, that comes
 * back. Texts that must parse go mostly through parse_ok, which records a failure and carries on;
 * refused texts call the parser directly, so that the kind or message of the error can be checked.
 * The round-trip cases pass meta and body on to serialize_document and read or write the result
 * again, expecting nothing to change. The cases share no state beyond the constant id, and none of
 * them touches the disk.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>

#include "velmora/document-io/document.hpp"
#include "velmora/util-io/content_hash.hpp"

namespace velmora::document_io {
namespace {

// The literals below spell this id out again, so it has to change together with them.
constexpr const char* kId = "01ARZ3NDEKTSV4RRFFQ69G5FAV";

// Uses EXPECT because an ASSERT can only stand in a function that returns void. After a failed
// parse the caller goes on with a default Document.
Document parse_ok(std::string_view text) {
  auto doc = parse_document_text(text);
  EXPECT_TRUE(doc.has_value()) << (doc ? "" : doc.error().message());
  return doc ? *doc : Document{};
}

TEST(ParseDocumentText, reads_every_known_field) {
  const Document doc = parse_ok(
      "---\n"
      "id: 01ARZ3NDEKTSV4RRFFQ69G5FAV\n"
      "rev: {A0000000: 5, BXYZ0001: 2}\n"
      "title: \"Chapter One\"\n"
      "synopsis: 'Anna meets Bo.'\n"
      "language: en-GB\n"
      "label: yes\n"
      "status: 2\n"
      "notes: |\n"
      "  line one\n"
      "  line two\n"
      "keywords: [harbour, \"night\"]\n"
      "target: 2500\n"
      "deadline: 2025-03-01\n"
      "---\n"
      "\n"
      "Body.\n");
  // yes and 2 are expected as texts: a text field takes the characters of the scalar, whatever
  // type they would have under an extra key. The | block loses its two-space indentation and keeps
  // one line break at its end.
  DocumentMeta expected;
  expected.id = kId;
  expected.rev = {{"A0000000", 5}, {"BXYZ0001", 2}};
  expected.title = "Chapter One";
  expected.synopsis = "Anna meets Bo.";
  expected.language = "en-GB";
  expected.label = "yes";
  expected.status = "2";
  expected.notes = "line one\nline two\n";
  expected.keywords = {"harbour", "night"};
  expected.target = 2500;
  expected.deadline = "2025-03-01";
  EXPECT_EQ(doc.meta, expected);
  EXPECT_EQ(doc.body, "Body.\n");
}

TEST(ParseDocumentText, keeps_extra_keys_with_core_schema_types) {
  const Document doc = parse_ok(
      "---\n"
      "id: 01ARZ3NDEKTSV4RRFFQ69G5FAV\n"
      "answer: no\n"
      "on_off: on\n"
      "flag: True\n"
      "nothing:\n"
      "count: 0x1F\n"
      "ratio: 1.5\n"
      "big: -12\n"
      "born: 1990-05-04\n"
      "quoted: \"42\"\n"
      "mood: !feeling calm\n"
      "tags:\n"
      "- a\n"
      "- b\n"
      "where: {city: Oslo}\n"
      "---\n");
  const auto& x = doc.meta.extra;
  // no and on were booleans in YAML 1.1; under the core schema they are plain texts, and only true
  // and false in their accepted spellings are booleans.
  EXPECT_EQ(x.at("answer"), YamlValue("no"));
  EXPECT_EQ(x.at("on_off"), YamlValue("on"));
  EXPECT_EQ(x.at("flag"), YamlValue(true));
  // Nothing after the colon means null, not an empty text.
  EXPECT_EQ(x.at("nothing"), YamlValue(YamlNull{}));
  // 0x1F is 1 * 16 + 15 = 31.
  EXPECT_EQ(x.at("count"), YamlValue::integer(31));
  EXPECT_EQ(x.at("ratio"), YamlValue::floating(1.5));
  EXPECT_EQ(x.at("big"), YamlValue::integer(-12));
  // There is no date type, so an unquoted date stays a text.
  EXPECT_EQ(x.at("born"), YamlValue("1990-05-04"));
  // The quotes decide: the same two characters written bare would be an integer.
  EXPECT_EQ(x.at("quoted"), YamlValue("42"));
  EXPECT_EQ(x.at("mood"), YamlValue::tagged("!feeling", YamlValue("calm")));
  EXPECT_EQ(x.at("tags"), YamlValue(YamlSequence{"a", "b"}));
  EXPECT_EQ(x.at("where"), YamlValue(YamlMapping{{"city", "Oslo"}}));
  // The twelve keys after id. A known key such as id must not turn up here as well.
  EXPECT_EQ(x.size(), 12u);
}

TEST(ParseDocumentText, reads_the_vector_leniently) {
  struct Case {
    const char* line;
    RevisionVector rev;
  };
  // An entry is kept only with a scalar key and a whole count above zero; others are dropped
  // without an error. In the second row -1, 1.5 and x go and D: 3 stays. Keys are taken as text,
  // so true and 7 become "true" and "7", while the sequence key [x] is dropped. A key repeated
  // inside the vector takes its last count, here 4. A tag on the mapping is ignored, and a value
  // that is no mapping gives an empty vector.
  const Case cases[] = {
      {"rev: {A0000000: 2, B0000000: 0}", {{"A0000000", 2}}},
      {"rev: {A: -1, B: 1.5, C: x, D: 3}", {{"D", 3}}},
      {"rev: {true: 1, 7: 2, [x]: 3}", {{"7", 2}, {"true", 1}}},
      {"rev: {A: 1, A: 4}", {{"A", 4}}},
      {"rev: !vec {A: 1}", {{"A", 1}}},
      {"rev: [A, B]", {}},
      {"rev: 5", {}},
      {"rev:", {}},
  };
  for (const auto& c : cases) {
    const Document doc =
        parse_ok(std::string("---\nid: 01ARZ3NDEKTSV4RRFFQ69G5FAV\n") + c.line + "\n---\n");
    EXPECT_EQ(doc.meta.rev, c.rev) << c.line;
  }
}

TEST(ParseDocumentText, reports_malformed_front_matter) {
  struct Case {
    const char* yaml;
    const char* message;
  };
  const Case cases[] = {
      {"title: a\ntitle: b\n", "YAML parse error: duplicate key `title` at line 3 column 1"},
      {"rev: {A: 1}\nrev: {A: 2}\n", "YAML parse error: duplicate key `rev` at line 3 column 1"},
      {"target: -1\n",
       "YAML parse error: invalid value for `target`: expected an unsigned 32-bit integer, found -1 "
       "at line 2 column 9"},
      {"target: 1.5\n",
       "YAML parse error: invalid value for `target`: expected an unsigned 32-bit integer, found "
       "1.5 at line 2 column 9"},
      {"target: 4294967296\n",
       "YAML parse error: invalid value for `target`: expected an unsigned 32-bit integer, found "
       "4294967296 at line 2 column 9"},
      {"target: \"12\"\n",
       "YAML parse error: invalid value for `target`: expected an unsigned 32-bit integer, found "
       "\"12\" at line 2 column 9"},
      {"target: [1]\n",
       "YAML parse error: invalid type for `target`: expected an unsigned 32-bit integer, found a "
       "sequence at line 2 column 9"},
      {"title: [a]\n",
       "YAML parse error: invalid type for `title`: expected a text, found a sequence at line 2 "
       "column 8"},
      {"synopsis: {a: 1}\n",
       "YAML parse error: invalid type for `synopsis`: expected a text, found a mapping at line 2 "
       "column 11"},
      {"keywords: one\n",
       "YAML parse error: invalid type for `keywords`: expected a sequence of texts, found a "
       "scalar at line 2 column 11"},
      {"keywords:\n  - a\n  - [b]\n",
       "YAML parse error: invalid type for an item of `keywords`: expected a text, found a "
       "sequence at line 4 column 5"},
      {"just text\n", "YAML parse error: the front matter must be a mapping, found a scalar at "
                      "line 2 column 1"},
      {"- a\n", "YAML parse error: the front matter must be a mapping, found a sequence at line 2 "
                "column 1"},
      {"[a]: 1\n", "YAML parse error: a front-matter key must be a text, found a sequence at line "
                   "2 column 1"},
      {"title: a: b\n",
       "YAML parse error: mapping values are not allowed in this context at line 2 column 9"},
      {"title: \"open\n",
       "YAML parse error: found unexpected end of stream at line 3 column 1, while scanning a "
       "quoted scalar at line 2 column 8"},
      {"a: *nowhere\n", "YAML parse error: unknown anchor 'nowhere' at line 2 column 4"},
      {"a: 1\n--- # a second document\nb: 2\n",
       "YAML parse error: more than one YAML document in the front matter at line 3 column 1"},
      {"a: \x01\n", "YAML parse error: control characters are not allowed at line 2 column 4"},
  };
  for (const auto& c : cases) {
    // Only a bare --- line closes the front matter. In the case with "--- # a second document"
    // that line is therefore left to the YAML reader, which takes it for the start of another
    // document.
    const auto doc = parse_document_text(std::string("---\n") + c.yaml + "---\nbody\n");
    // Must be an ASSERT: the checks below call error(), which a parsed document does not have.
    ASSERT_FALSE(doc.has_value()) << c.yaml;
    EXPECT_EQ(doc.error().kind, DocumentError::Kind::Yaml) << c.yaml;
    EXPECT_EQ(doc.error().message(), c.message) << c.yaml;
  }
}

TEST(ParseDocumentText, refuses_alias_bombs_and_deep_nesting) {
  // Each further line holds ten aliases of the line before it. The texts therefore grow tenfold
  // per line: a stands for 10, e for 100000 and j for 10^10, all from a few hundred bytes. The
  // limit has to act on the expanded count, not on the length of the text.
  std::string bomb = "a: &a [x, x, x, x, x, x, x, x, x, x]\n";
  for (char c = 'b'; c <= 'j'; ++c) {
    // c - 1 is an int; without the cast fmt would print its number in place of the letter.
    const char prev = static_cast<char>(c - 1);
    bomb += fmt::format("{}: &{} [*{p}, *{p}, *{p}, *{p}, *{p}, *{p}, *{p}, *{p}, *{p}, *{p}]\n",
                        c, c, fmt::arg("p", prev));
  }
  auto doc = parse_document_text("---\n" + bomb + "---\n");
  ASSERT_FALSE(doc.has_value());
  EXPECT_TRUE(doc.error().message().starts_with(
      "YAML parse error: front matter expands to more than 100000 values"))
      << doc.error().message();

  // 300 levels are past the limit of 256. The brackets are balanced, so depth is the only thing to
  // refuse.
  doc = parse_document_text("---\na: " + std::string(300, '[') + std::string(300, ']') + "\n---\n");
  ASSERT_FALSE(doc.has_value());
  EXPECT_TRUE(doc.error().message().starts_with("YAML parse error: nesting deeper than 256 levels"))
      << doc.error().message();

  // Aliases within the budget are resolved.
  doc = parse_document_text("---\nid: &i 01ARZ3NDEKTSV4RRFFQ69G5FAV\ncopy: *i\n---\n");
  ASSERT_TRUE(doc.has_value());
  // The anchor stands on a known key and the alias on an extra one, so anchors have to be resolved
  // across both kinds.
  EXPECT_EQ(doc->meta.extra.at("copy"), YamlValue(kId));
}

TEST(ParseDocumentText, finds_front_matter_only_between_exact_delimiters) {
  struct Case {
    const char* text;
    bool has_front_matter;
    const char* body;
  };
  // One blank line after the closing delimiter belongs to the front matter; a second one stays in
  // the body. A byte order mark is dropped in front of front matter but kept as part of a plain
  // body. Without a closing line, or with nothing at all between the two delimiters, the whole
  // text is body. CR, LF and CRLF each count as one line break, so "\r\r\n" becomes two. One
  // literal is split after \xBF because a hex escape would otherwise run on into the B of Body.
  const Case cases[] = {
      {"---\nid: 01ARZ3NDEKTSV4RRFFQ69G5FAV\n---\n\nBody\n", true, "Body\n"},
      {"---\nid: 01ARZ3NDEKTSV4RRFFQ69G5FAV\n---\nBody\n", true, "Body\n"},
      {"---\nid: 01ARZ3NDEKTSV4RRFFQ69G5FAV\n---\n\n\nBody\n", true, "\nBody\n"},
      {"---\nid: 01ARZ3NDEKTSV4RRFFQ69G5FAV\n---\n", true, ""},
      {"\xEF\xBB\xBF---\nid: 01ARZ3NDEKTSV4RRFFQ69G5FAV\n---\nBody\n", true, "Body\n"},
      {"\xEF\xBB\xBF" "Body with a mark\n", false, "\xEF\xBB\xBF" "Body with a mark\n"},
      {"---", false, "---"},
      {"---\nid: 01ARZ3NDEKTSV4RRFFQ69G5FAV\nno closing line\n", false,
       "---\nid: 01ARZ3NDEKTSV4RRFFQ69G5FAV\nno closing line\n"},
      {"---\nid: 01ARZ3NDEKTSV4RRFFQ69G5FAV\n---", true, ""},
      {"---\n---", false, "---\n---"},
      {"---\n---\nbody without a later delimiter\n", false,
       "---\n---\nbody without a later delimiter\n"},
      {"Plain text\r\nwith CRLF\r\n", false, "Plain text\nwith CRLF\n"},
      {"lone\rCR, CR CRLF\r\r\nand a last CR\r", false, "lone\nCR, CR CRLF\n\nand a last CR\n"},
      {"", false, ""},
  };
  for (const auto& c : cases) {
    const Document first = parse_ok(c.text);
    const Document second = parse_ok(c.text);
    EXPECT_EQ(first.body, c.body) << c.text;
    // Holds for every case, the empty text included: the parser fills in an id where the text
    // gives none.
    EXPECT_EQ(first.meta.id.size(), 26u) << c.text;
    if (c.has_front_matter) {
      EXPECT_EQ(first.meta.id, kId) << c.text;
    } else {
      // Without front matter every read makes up a new id.
      EXPECT_NE(first.meta.id, second.meta.id) << c.text;
    }
  }
}

TEST(ParseDocumentText, crlf_file_reads_as_lf_and_hashes_the_bytes_on_disk) {
  const std::string bytes =
      "---\r\nid: 01ARZ3NDEKTSV4RRFFQ69G5FAV\r\ntitle: \"T\"\r\n---\r\n\r\nLine 1\r\nLine 2\r\n";
  const Document doc = parse_ok(bytes);
  EXPECT_EQ(doc.meta.id, kId);
  EXPECT_EQ(doc.meta.title, "T");
  EXPECT_EQ(doc.body, "Line 1\nLine 2\n");
  // The hash covers the bytes as they came in, before the line ends are converted. Hashed after
  // the conversion, it would no longer match the file it was read from.
  EXPECT_EQ(doc.content_hash, util_io::content_hash(bytes));
  // The carriage returns do not come back: the writer ends its lines with LF only.
  EXPECT_EQ(serialize_document(doc.meta, doc.body),
            "---\nid: 01ARZ3NDEKTSV4RRFFQ69G5FAV\ntitle: \"T\"\n---\n\nLine 1\nLine 2\n");
}

TEST(ParseDocumentText, missing_or_empty_id_is_generated) {
  // An absent key, an empty text, a null and front matter of one blank line all count as no id,
  // and none of them is an error.
  for (const char* text : {"---\ntitle: x\n---\n", "---\nid: \"\"\n---\n", "---\nid:\n---\n",
                           "---\n\n---\n"}) {
    const Document doc = parse_ok(text);
    EXPECT_EQ(doc.meta.id.size(), 26u) << text;
  }
}

TEST(ParseDocumentText, refuses_bytes_that_are_not_utf8) {
  // In order: a lead byte with no continuation byte after it, an overlong form of the slash, a
  // surrogate (U+D800) and a code point past the last one, U+10FFFF. The first stands in the body
  // behind valid front matter, so the check has to cover the whole text. The path is there only
  // for the message.
  for (std::string bytes : {std::string("---\nid: x\n---\n\nCaf\xE9\n"), std::string("\xC0\xAF"),
                            std::string("\xED\xA0\x80"), std::string("ok\xF4\x90\x80\x80")}) {
    const auto doc = parse_document_text(bytes, "/p/Scene.md");
    ASSERT_FALSE(doc.has_value());
    EXPECT_EQ(doc.error().kind, DocumentError::Kind::InvalidUtf8);
    EXPECT_EQ(doc.error().message(), "Document is not valid UTF-8: /p/Scene.md");
  }
}

TEST(DocumentRoundTrip, reads_back_what_it_writes) {
  DocumentMeta meta;
  meta.id = kId;
  meta.rev = {{"A0000000", 3}, {"Z9999999", 1}};
  // Each of these would end the quoted text, change on reading or be refused if it were written
  // unescaped.
  meta.title = "He said \"go\"\\ and\nleft\r\n\tthen\x07 stopped \xE2\x80\xA8 here";
  // An empty synopsis is a value of its own and must not come back as an absent one.
  meta.synopsis = "";
  meta.language = "de";
  meta.label = "Draft: v2";
  meta.status = "yes";
  meta.notes = "multi\nline";
  meta.keywords = {"one", "t\"wo", ""};
  // Zero is a target that has been set, so it has to be written.
  meta.target = 0;
  meta.deadline = "2025-12-31";
  // Written bare, 1 would come back as an integer and the empty item as null.
  meta.extra["tags"] = YamlValue(YamlSequence{"a", "yes", "1", ""});
  // Needs its fraction in the file: a bare 4 would read as an integer.
  meta.extra["rating"] = YamlValue::floating(4.0);
  // The key holds a colon and a space, which would end it early if it were not quoted. Inside are
  // an empty sequence several levels down and a key that is a boolean rather than a text.
  meta.extra["weird key: x"] = YamlValue(YamlMapping{
      {"k", YamlValue(YamlSequence{YamlValue(YamlMapping{{"a", YamlValue(YamlSequence{})}})})},
      {YamlValue(true), YamlValue(YamlNull{})}});
  meta.extra["relationships"] = YamlValue(YamlSequence{YamlValue(YamlMapping{
      {"target", "01BX5ZZKBKACTAV9WEVGEMMVRZ"}, {"type", "rival"}, {"forwardLabel", "hates"}})});
  // The first closing line ends the front matter, so a later --- is ordinary body text.
  const std::string body = "First line\n\n---\nnot front matter\n";

  const std::string text = serialize_document(meta, body);
  const Document doc = parse_ok(text);
  EXPECT_EQ(doc.meta, meta) << text;
  EXPECT_EQ(doc.body, body);
  EXPECT_EQ(serialize_document(doc.meta, doc.body), text);
}

}  // namespace
}  // namespace velmora::document_io

namespace velmora::document_io {
namespace {

TEST(DocumentRoundTrip, rewrites_a_hand_written_file_keeping_the_writers_own_keys_as_typed) {
  const std::string by_hand =
      "---\r\n"
      "title: Anna's   story  # a comment\r\n"
      "id: 01ARZ3NDEKTSV4RRFFQ69G5FAV\r\n"
      "type: character\r\n"
      "tags: [hero, 'no']\r\n"
      "keywords:\r\n"
      "- sea\r\n"
      "rev: {B0000000: 1, A0000000: 2, C0000000: 0}\r\n"
      "status: on hold\r\n"
      "age: 041\r\n"
      "relationships:\r\n"
      "- {target: 01BX5ZZKBKACTAV9WEVGEMMVRZ, type: friend}\r\n"
      "---\r\n"
      "\r\n"
      "\r\n"
      "She sailed.\r\n"
      "No newline at the end";
  const auto doc = parse_document_text(by_hand);
  ASSERT_TRUE(doc.has_value()) << doc.error().message();
  // Blank lines at the top of the body go: the writer always puts exactly one there.
  // The known keys are written in their canonical form (a comment on one's line goes above it);
  // the writer's own keys keep their lines.
  const std::string known =
      "---\n"
      "id: 01ARZ3NDEKTSV4RRFFQ69G5FAV\n"
      "rev: {A0000000: 2, B0000000: 1}\n"
      "# a comment\n"
      "title: \"Anna's   story\"\n"
      "status: on hold\n"
      "keywords:\n"
      "  - \"sea\"\n";
  // Parsing takes off one of the two blank lines and leaves the other in the body; the writer
  // strips that one and puts in its own. It also ends the last line with a line break.
  const std::string body =
      "---\n"
      "\n"
      "She sailed.\n"
      "No newline at the end\n";
  EXPECT_EQ(serialize_document(doc->meta, doc->body),
            known +
            "age: 041\n"
            "relationships:\n"
            "- {target: 01BX5ZZKBKACTAV9WEVGEMMVRZ, type: friend}\n"
            "tags: [hero, 'no']\n"
            "type: character\n" +
            body);
  // Without their lines (as when they were changed), they are written from their values.
  DocumentMeta rebuilt = doc->meta;
  // With extra_source empty the writer has only the values to go by. Flow style and quoting are
  // lost, so [hero, 'no'] becomes a block of two quoted items. age still comes out as 041, not 41,
  // because a number carries its spelling in the value itself.
  rebuilt.extra_source.clear();
  EXPECT_EQ(serialize_document(rebuilt, doc->body),
            known +
            "age: 041\n"
            "relationships: \n"
            "  - target: \"01BX5ZZKBKACTAV9WEVGEMMVRZ\"\n"
            "    type: \"friend\"\n"
            "tags: \n"
            "  - \"hero\"\n"
            "  - \"no\"\n"
            "type: \"character\"\n" +
            body);
}

}  // namespace
}  // namespace velmora::document_io

namespace velmora::document_io {
namespace {

// The fields written bare read an empty text in any form as absent, as they read their own
// bare empty line: a file saved twice is saved the same.
TEST(ParseDocument, an_empty_bare_field_in_any_form_is_absent_and_a_second_save_changes_nothing) {
  // > and | open a block text; with no indented line below them that text is empty. Each round
  // puts one field into the text, so the other three are absent in any case and all four can be
  // checked every time.
  for (const char* line : {"status: \"\"", "label: ''", "language: >", "deadline: |", "status:"}) {
    const std::string text = std::string("---\nid: 01ARZ3NDEKTSV4RRFFQ69G5FAV\n") + line + "\nsynopsis: \"\"\n---\n";
    auto doc = parse_document_text(text);
    ASSERT_TRUE(doc.has_value()) << line << ": " << doc.error().message();
    EXPECT_EQ(doc->meta.status, std::nullopt) << line;
    EXPECT_EQ(doc->meta.label, std::nullopt) << line;
    EXPECT_EQ(doc->meta.language, std::nullopt) << line;
    EXPECT_EQ(doc->meta.deadline, std::nullopt) << line;
    EXPECT_EQ(doc->meta.synopsis, std::optional<std::string>("")) << line;  // quoted when written: kept
    const std::string saved = serialize_document(doc->meta, doc->body);
    auto again = parse_document_text(saved);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(serialize_document(again->meta, again->body), saved) << line;
  }
}

}  // namespace
}  // namespace velmora::document_io
