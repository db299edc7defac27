/*
 * Fills DocumentMeta values in code and compares the text serialize_document makes of them, mostly
 * as a whole, so that a stray space or line shows. No source lines exist for such values, so extra
 * entries are written from their values alone. Where quoting decides the meaning, the text also
 * goes back through parse_document_text and has to give the same value again. The last case
 * compares content_hash_without_rev for metas that differ in one field at a time.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>

#include "velmora/document-io/document.hpp"

namespace velmora::document_io {
namespace {

constexpr const char* kId = "01ARZ3NDEKTSV4RRFFQ69G5FAV";

// With nothing but the id set, the front matter is a single line, so a further line in a result
// comes from what the test added.
DocumentMeta meta_with_id() {
  DocumentMeta meta;
  meta.id = kId;
  return meta;
}

TEST(SerializeDocument, writes_every_field_in_order) {
  DocumentMeta meta = meta_with_id();
  // Given with B first; the vector is written sorted by key.
  meta.rev = {{"BXYZ0001", 2}, {"A0000000", 5}};
  meta.title = "Chapter One";
  meta.synopsis = "Anna meets Bo.";
  meta.language = "en-GB";
  meta.label = "Red";
  meta.status = "First draft";
  meta.notes = "Check dates";
  meta.keywords = {"harbour", "night"};
  meta.target = 2500;
  meta.deadline = "2025-03-01";
  meta.extra["type"] = YamlValue("character");
  meta.extra["age"] = YamlValue::integer(41);
  meta.extra["alive"] = YamlValue(true);
  meta.extra["nickname"] = YamlValue(YamlNull{});

  // Known keys come in a fixed order, whatever order they were set in. The extra ones follow,
  // sorted by key, which puts type last although it was set first. Title, synopsis, notes and
  // keywords are quoted even where plain text would do; language, label, status and deadline are
  // left bare.
  EXPECT_EQ(serialize_document(meta, "Body text.\n"),
            "---\n"
            "id: 01ARZ3NDEKTSV4RRFFQ69G5FAV\n"
            "rev: {A0000000: 5, BXYZ0001: 2}\n"
            "title: \"Chapter One\"\n"
            "synopsis: \"Anna meets Bo.\"\n"
            "language: en-GB\n"
            "label: Red\n"
            "status: First draft\n"
            "notes: \"Check dates\"\n"
            "keywords:\n"
            "  - \"harbour\"\n"
            "  - \"night\"\n"
            "target: 2500\n"
            "deadline: 2025-03-01\n"
            "age: 41\n"
            "alive: true\n"
            "nickname: ~\n"
            "type: \"character\"\n"
            "---\n"
            "\n"
            "Body text.\n");
}

TEST(SerializeDocument, leaves_out_empty_fields_and_ends_an_empty_body_at_the_delimiter) {
  DocumentMeta meta = meta_with_id();
  // The blank line after the closing delimiter belongs to a body; with none the file ends at the
  // delimiter.
  EXPECT_EQ(serialize_document(meta, ""), "---\nid: 01ARZ3NDEKTSV4RRFFQ69G5FAV\n---\n");
  // A body of line breaks only is empty.
  EXPECT_EQ(serialize_document(meta, "\n\r\n\r"), "---\nid: 01ARZ3NDEKTSV4RRFFQ69G5FAV\n---\n");
}

TEST(SerializeDocument, normalises_the_body) {
  struct Case {
    const char* body;
    const char* written;
  };
  // Blank lines go at the top only: those at the end stay, as do leading spaces, so the last body
  // is written unchanged. CRLF is one line break, not two, which keeps "a\r\nb" from gaining a
  // blank line. A missing final line break is added.
  const Case cases[] = {
      {"line", "line\n"},
      {"\n\nafter blank lines\n", "after blank lines\n"},
      {"a\r\nb\rc\r\n", "a\nb\nc\n"},
      {"a\r\n\r\nb", "a\n\nb\n"},
      {"  indented\n\n", "  indented\n\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(serialize_document(meta_with_id(), c.body),
              std::string("---\nid: 01ARZ3NDEKTSV4RRFFQ69G5FAV\n---\n\n") + c.written)
        << c.body;
  }
}

TEST(SerializeDocument, escapes_quoted_values) {
  struct Case {
    std::string title;
    const char* line;
  };
  // The raw literals show the line as it stands in the file. Backslashes are escaped as well as
  // quotes: the four characters a\"b become a\\\"b, and with the quote alone escaped the text
  // would end too soon. Letters outside ASCII stay as they are. The bell literal is joined from
  // two parts because \x07 would otherwise take the d and e of del as hex digits.
  const Case cases[] = {
      {"say \"hi\"", R"(title: "say \"hi\"")"},
      {"back\\slash", R"(title: "back\\slash")"},
      {"a\\\"b", R"(title: "a\\\"b")"},
      {"two\nlines\r\nand\ttab", R"(title: "two\nlines\r\nand\ttab")"},
      {"yes", R"(title: "yes")"},
      {"# not a comment: really", R"(title: "# not a comment: really")"},
      {"Ünïcödé — ok", "title: \"Ünïcödé — ok\""},
      // Characters YAML would refuse or read as line breaks are escaped too.
      {std::string("bell\x07") + "del\x7f", R"(title: "bell\x07del\x7F")"},
      {"nel\xC2\x85ls\xE2\x80\xA8ps\xE2\x80\xA9", R"(title: "nel\Nls\Lps\P")"},
  };
  for (const auto& c : cases) {
    DocumentMeta meta = meta_with_id();
    meta.title = c.title;
    EXPECT_EQ(serialize_document(meta, ""),
              std::string("---\nid: 01ARZ3NDEKTSV4RRFFQ69G5FAV\n") + c.line + "\n---\n")
        << c.title;
  }
}

TEST(SerializeDocument, quotes_unquoted_fields_only_when_bare_text_would_not_read_back) {
  struct Case {
    const char* status;
    const char* line;
  };
  // yes and 2 can stay bare because a status is read as text, but ~ and null would read as no
  // value. A dash or question mark acts only before a space, so -5 and ?x are plain while "- item"
  // is not. In the same way a colon matters before a space or at the end, and # after a space: a:b
  // and C# stay bare, "ends:" and "a #tag" do not. --- is a document marker only at the start of a
  // line, and here it follows the key.
  const Case cases[] = {
      {"Done", "status: Done"},
      {"yes", "status: yes"},
      {"2", "status: 2"},
      {"to-do", "status: to-do"},
      {"", "status: "},
      {"Draft: v2", R"(status: "Draft: v2")"},
      {"- item", R"(status: "- item")"},
      {"[wip]", R"(status: "[wip]")"},
      {"~", R"(status: "~")"},
      {"null", R"(status: "null")"},
      {" padded", R"(status: " padded")"},
      {"a #tag", R"(status: "a #tag")"},
      {"ends:", R"(status: "ends:")"},
      {"two\nlines", R"(status: "two\nlines")"},
      {"'single'", R"(status: "'single'")"},
      {"---", "status: ---"},
      {"-5", "status: -5"},
      {"a:b", "status: a:b"},
      {"C#", "status: C#"},
      {"?x", "status: ?x"},
      {"@home", R"(status: "@home")"},
      {"%x", R"(status: "%x")"},
      {"*star", R"(status: "*star")"},
  };
  for (const auto& c : cases) {
    DocumentMeta meta = meta_with_id();
    meta.status = c.status;
    const std::string text = serialize_document(meta, "");
    EXPECT_EQ(text, std::string("---\nid: 01ARZ3NDEKTSV4RRFFQ69G5FAV\n") + c.line + "\n---\n")
        << c.status;
    // Reading back shows that no case was left bare wrongly, which the expected lines alone cannot
    // prove.
    const auto back = parse_document_text(text);
    ASSERT_TRUE(back.has_value()) << c.status << ": " << back.error().message();
    // An empty status is written bare and reads back as no status.
    const std::optional<std::string> expected =
        std::string_view(c.status).empty() ? std::nullopt : std::optional<std::string>(c.status);
    EXPECT_EQ(back->meta.status, expected) << c.status;
  }
}

TEST(SerializeDocument, writes_extra_collections_as_indented_blocks) {
  DocumentMeta meta = meta_with_id();
  meta.extra["tags"] = YamlValue(YamlSequence{});
  meta.extra["empty_map"] = YamlValue(YamlMapping{});
  meta.extra["relationships"] = YamlValue(YamlSequence{
      YamlValue(YamlMapping{{"target", "<!--wl:01BX5ZZKBKACTAV9WEVGEMMVRZ|Bo-->"},
                            {"type", "ally"}}),
      YamlValue(YamlSequence{"x", YamlValue(YamlSequence{})}),
  });
  // A nested mapping keeps the order it was given, here list, the quoted key, then 7. Only the
  // top-level extra keys are sorted.
  meta.extra["nested"] = YamlValue(YamlMapping{
      {"list", YamlValue(YamlSequence{YamlValue::integer(1), YamlValue::floating(2.5)})},
      {"key with: colon", YamlValue(YamlMapping{{"deep", YamlValue(false)}})},
      {YamlValue::integer(7), "seven"},
  });
  meta.extra["tagged"] = YamlValue::tagged("!mood", YamlValue("calm"));

  // A collection under a top-level key starts on the next line, and its key keeps a space after
  // the colon; nested keys such as "list:" have none. Empty collections are written as {} or [],
  // since block style has no form for them. A sequence inside a sequence opens on its parent's
  // dash line.
  EXPECT_EQ(serialize_document(meta, ""),
            "---\n"
            "id: 01ARZ3NDEKTSV4RRFFQ69G5FAV\n"
            "empty_map: \n"
            "  {}\n"
            "nested: \n"
            "  list:\n"
            "    - 1\n"
            "    - 2.5\n"
            "  \"key with: colon\":\n"
            "    deep: false\n"
            "  7: \"seven\"\n"
            "relationships: \n"
            "  - target: \"<!--wl:01BX5ZZKBKACTAV9WEVGEMMVRZ|Bo-->\"\n"
            "    type: \"ally\"\n"
            "  - - \"x\"\n"
            "    - []\n"
            "tagged: !mood \"calm\"\n"
            "tags: \n"
            "  []\n"
            "---\n");
}

// Extra keys the reader would take for something else when written bare: a document marker at
// the start of a line, a boolean or number key in a nested mapping, a key past the reader's
// 1,024-character reach of a key written on its value's line.
TEST(SerializeDocument, writes_extra_keys_that_read_back_as_themselves) {
  // Past the 1,024 characters, so it needs the explicit "? " form.
  const std::string long_key(1500, 'k');
  struct Case {
    const char* name;
    std::map<std::string, YamlValue> extra;
    std::string expected_line;  // a line the text must hold ("" for none)
  };
  // The keys in the nested mappings are texts that look like a boolean, a number or null. Written
  // bare they would come back as that type and no longer equal the key that was saved.
  const Case cases[] = {
      {"document start", {{"--- ---- k:&b", YamlValue(YamlNull{})}}, "\"--- ---- k:&b\": ~"},
      {"bare start", {{"---", "x"}}, "\"---\": \"x\""},
      {"document end", {{"... more", YamlValue::integer(1)}}, "\"... more\": 1"},
      {"boolean key", {{"m", YamlValue(YamlMapping{{"true", "t"}, {"False", "f"}})}},
       "  \"true\": \"t\""},
      {"number and null keys",
       {{"m", YamlValue(YamlMapping{{"12", "a"}, {"0x1F", "b"}, {"~", "c"}, {"1.5", "d"}})}},
       "  \"0x1F\": \"b\""},
      {"long top-level key", {{long_key, "v"}}, "? " + long_key},
      {"long nested key",
       {{"m", YamlValue(YamlSequence{YamlValue(YamlMapping{{long_key, YamlValue(YamlMapping{{"a", "b"}})}})})}},
       "  - ? " + long_key},
  };
  for (const auto& c : cases) {
    DocumentMeta meta = meta_with_id();
    meta.extra = c.extra;
    const std::string text = serialize_document(meta, "Body\n");
    if (!c.expected_line.empty()) {
      // Searched for with a line break on both sides, so it must be a whole line. For the long
      // keys this means that the value starts on a later line.
      EXPECT_NE(text.find("\n" + c.expected_line + "\n"), std::string::npos) << c.name << "\n" << text;
    }
    const auto back = parse_document_text(text);
    ASSERT_TRUE(back.has_value()) << c.name << ": " << back.error().message() << "\n" << text;
    EXPECT_EQ(back->meta.extra, c.extra) << c.name << "\n" << text;
    EXPECT_EQ(back->body, "Body\n") << c.name;
    EXPECT_EQ(serialize_document(back->meta, back->body), text) << c.name;
  }
}

TEST(SerializeDocument, orders_extra_keys_by_their_bytes) {
  DocumentMeta meta = meta_with_id();
  // Plain byte order, with no regard to language: capitals come first, then the underscore (0x5F),
  // then small letters (from 0x61), and last the accented key, which starts with 0xC3.
  for (const char* key : {"b", "B", "a", "\xC3\xA9t\xC3\xA9", "_x", "Z1"}) {
    meta.extra[key] = YamlValue(YamlNull{});
  }
  EXPECT_EQ(serialize_document(meta, ""),
            "---\nid: 01ARZ3NDEKTSV4RRFFQ69G5FAV\n"
            "B: ~\nZ1: ~\n_x: ~\na: ~\nb: ~\n\xC3\xA9t\xC3\xA9: ~\n---\n");
}

TEST(SerializeDocument, writes_numbers_in_their_yaml_form) {
  struct Case {
    YamlValue value;
    const char* text;
  };
  // 18446744073709551615 is 2^64 - 1, too large for a signed 64-bit number, so it is set as
  // std::uint64_t. 1.0 keeps its fraction, without which it would read back as an integer.
  const Case cases[] = {
      {YamlValue::integer(-3), "-3"},
      {YamlValue(YamlNumber{std::uint64_t{18446744073709551615u}}), "18446744073709551615"},
      {YamlValue::floating(1.0), "1.0"},
      {YamlValue::floating(0.1), "0.1"},
      {YamlValue::floating(1e300), "1e+300"},
      {YamlValue::floating(-HUGE_VAL), "-.inf"},
      {YamlValue::floating(std::nan("")), ".nan"},
  };
  for (const auto& c : cases) {
    DocumentMeta meta = meta_with_id();
    meta.extra["n"] = c.value;
    EXPECT_EQ(serialize_document(meta, ""),
              std::string("---\nid: 01ARZ3NDEKTSV4RRFFQ69G5FAV\nn: ") + c.text + "\n---\n");
  }
}

TEST(SerializeDocument, never_repeats_a_known_key_from_extra) {
  DocumentMeta meta = meta_with_id();
  meta.title = "Real";
  meta.extra["title"] = YamlValue("shadow");
  meta.extra["rev"] = YamlValue("x");
  // The extra rev is left out although the meta has no vector of its own: the name alone decides.
  // A second title line would make the file unreadable, as the parser refuses duplicate keys.
  EXPECT_EQ(serialize_document(meta, ""),
            "---\nid: 01ARZ3NDEKTSV4RRFFQ69G5FAV\ntitle: \"Real\"\n---\n");
}

TEST(ContentHashWithoutRev, ignores_only_the_vector) {
  DocumentMeta a = meta_with_id();
  a.title = "T";
  // Copied before the vector is set, so the two differ in rev alone.
  DocumentMeta b = a;
  b.rev = {{"A0000000", 9}};
  EXPECT_EQ(content_hash_without_rev(a, "body"), content_hash_without_rev(b, "body"));
  EXPECT_NE(content_hash_without_rev(a, "body"), content_hash_without_rev(a, "body!"));
  // b still has its vector, but that does not count, so the title alone has to change the hash.
  b.title = "U";
  EXPECT_NE(content_hash_without_rev(a, "body"), content_hash_without_rev(b, "body"));
}

}  // namespace
}  // namespace velmora::document_io
