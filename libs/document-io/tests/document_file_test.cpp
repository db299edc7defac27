/*
 * Checks reading, saving and creating documents against real files in temporary folders, comparing
 * exact bytes, hashes, errors and log records. The usual path is to put bytes on disk, read or
 * save them, then look at the file again. A save hands over the hash its caller last saw; the hash
 * covers the whole file, so each successful write yields the one the next save must pass. The
 * revision vector, a count per installation, is taken from the file being replaced and raised by
 * one for this installation, except where a test passes its own vector. Log captures are created
 * just before the calls whose records are counted.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>

#include "velmora/document-io/document.hpp"
#include "velmora/document-revision/installation_identity.hpp"
#include "velmora/util-io/content_hash.hpp"
#include "velmora/util-io/testing/log_capture.hpp"
#include "velmora/util-io/testing/temp_dir.hpp"

namespace velmora::document_io {
namespace {

using util_io::LogLevel;
using util_io::content_hash;
using util_io::testing::LogCapture;
using util_io::testing::TempDir;
using util_io::testing::read_file;
using util_io::testing::write_file;

// The same id is spelled out in many literal file texts below, so changing it here alone breaks
// the exact comparisons.
constexpr const char* kId = "01ARZ3NDEKTSV4RRFFQ69G5FAV";
constexpr std::string_view kTarget = "document_io::document";

// Leaves rev empty, so a count found in a saved file cannot have come from the caller's metadata.
DocumentMeta meta_titled(std::string title) {
  DocumentMeta meta;
  meta.id = kId;
  meta.title = std::move(title);
  return meta;
}

// The id belongs to the installation running the tests, so expected texts are put together around
// it instead of being fixed literals.
std::string me() { return document_revision::installer_id(); }

// Key and value must match in the same field; an earlier field with the same key but another value
// does not end the search.
bool has_field(const util_io::LogRecord& r, std::string_view key, std::string_view value) {
  for (const auto& [k, v] : r.fields) {
    if (k == key && v == value) return true;
  }
  return false;
}

TEST(ReadDocument, reads_a_file_and_logs_its_hash) {
  TempDir dir;
  const auto path = dir / "Scene.md";
  // The empty line after the closing delimiter is a separator and not part of the body, which is
  // why the body below is just "Text\n". The hash, in contrast, is taken over all these bytes,
  // front matter included.
  const std::string bytes = "---\nid: 01ARZ3NDEKTSV4RRFFQ69G5FAV\ntitle: \"S\"\n---\n\nText\n";
  write_file(path, bytes);
  LogCapture logs;
  const auto doc = read_document(path);
  ASSERT_TRUE(doc.has_value());
  EXPECT_EQ(doc->meta.title, "S");
  EXPECT_EQ(doc->body, "Text\n");
  EXPECT_EQ(doc->content_hash, content_hash(bytes));
  const auto records = logs.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].level, LogLevel::debug);
  EXPECT_EQ(records[0].target, kTarget);
  EXPECT_EQ(records[0].message, "read_document ok");
  EXPECT_TRUE(has_field(records[0], "hash", content_hash(bytes)));
  EXPECT_TRUE(has_field(records[0], "bytes", std::to_string(bytes.size())));
}

// Four reads fail in four different ways, and each must log one warning, which gives the total of
// 4 at the end. A further failing read added here changes that total.
TEST(ReadDocument, reports_missing_files_and_unreadable_front_matter) {
  TempDir dir;
  LogCapture logs;
  auto doc = read_document(dir / "missing.md");
  ASSERT_FALSE(doc.has_value());
  EXPECT_EQ(doc.error().kind, DocumentError::Kind::Io);
  EXPECT_EQ(doc.error().message(), "I/O error: No such file or directory");

  // A folder exists and so gets past the "No such file" case; it fails with its own system
  // message.
  doc = read_document(dir.path());
  ASSERT_FALSE(doc.has_value());
  EXPECT_EQ(doc.error().message(), "I/O error: Is a directory");

  // The delimiters are right, but the "[" opens a sequence that never ends, so it is the YAML that
  // fails and not the search for the front matter.
  write_file(dir / "bad.md", "---\ntitle: [\n---\n");
  doc = read_document(dir / "bad.md");
  ASSERT_FALSE(doc.has_value());
  EXPECT_EQ(doc.error().kind, DocumentError::Kind::Yaml);

  // The byte E9 starts a three-byte character in UTF-8, and nothing follows it here, so the text
  // is invalid from that point.
  write_file(dir / "latin1.md", "Caf\xE9");
  doc = read_document(dir / "latin1.md");
  ASSERT_FALSE(doc.has_value());
  EXPECT_EQ(doc.error().message(), "Document is not valid UTF-8: " + (dir / "latin1.md").string());
  EXPECT_EQ(logs.count(LogLevel::warn, kTarget), 4u);
}

TEST(WriteDocument, new_file_is_stamped_once_and_written_exactly) {
  TempDir dir;
  const auto path = dir / "New.md";
  DocumentMeta meta = meta_titled("New");
  meta.rev = {{"IGNORED0", 7}};  // the vector always comes from the disk
  LogCapture logs;
  // An empty expected hash goes with a file that does not exist yet. With no vector on disk, the
  // count starts at 1, and "Hello" gains the line break it lacked.
  const auto hash = write_document(path, meta, "Hello", "");
  ASSERT_TRUE(hash.has_value()) << hash.error().message();
  const std::string expected = "---\nid: 01ARZ3NDEKTSV4RRFFQ69G5FAV\nrev: {" + me() +
                               ": 1}\ntitle: \"New\"\n---\n\nHello\n";
  EXPECT_EQ(read_file(path), expected);
  EXPECT_EQ(*hash, content_hash(expected));
  EXPECT_EQ(logs.count(LogLevel::info, kTarget), 1u);
}

TEST(WriteDocument, each_changed_save_raises_this_installations_count) {
  TempDir dir;
  const auto path = dir / "Doc.md";
  write_file(path, "---\nid: 01ARZ3NDEKTSV4RRFFQ69G5FAV\nrev: {A0000000: 4}\n---\n\nOld\n");
  // The file already exists, yet the empty expected hash raises no conflict. The vector on disk is
  // still picked up: {A0000000: 4} becomes {A0000000: 4, me: 1}, and the next save makes it me: 2.
  // The other installation's count stays as it is.
  auto h1 = write_document(path, meta_titled("T"), "One", "");
  ASSERT_TRUE(h1.has_value());
  auto h2 = write_document(path, meta_titled("T"), "Two", *h1);
  ASSERT_TRUE(h2.has_value());
  const auto doc = read_document(path);
  ASSERT_TRUE(doc.has_value());
  RevisionVector expected{{"A0000000", 4}, {me(), 2}};
  EXPECT_EQ(doc->meta.rev, expected);
  EXPECT_EQ(doc->body, "Two\n");
  EXPECT_EQ(doc->content_hash, *h2);
}

// A save over a version takes that version's vector, whoever wrote it: the bytes this process
// wrote, an outside rewrite of them, and those same bytes put back again.
TEST(WriteDocument, each_save_stamps_the_vector_of_the_version_it_replaces) {
  TempDir dir;
  const auto path = dir / "Doc.md";
  auto h1 = write_document(path, meta_titled("T"), "One", "");
  ASSERT_TRUE(h1.has_value());
  const std::string first = read_file(path);
  auto h2 = write_document(path, meta_titled("T"), "Two", *h1);
  ASSERT_TRUE(h2.has_value());
  EXPECT_EQ(read_document(path)->meta.rev, (RevisionVector{{me(), 2}}));

  // Same title and body as the second save, but another installation's count has been added. The
  // next save must start from this vector, so me goes from 2 to 3 and A0000000 stays at 5.
  const std::string outside = "---\nid: 01ARZ3NDEKTSV4RRFFQ69G5FAV\nrev: {A0000000: 5, " + me() +
                              ": 2}\ntitle: \"T\"\n---\n\nTwo\n";
  write_file(path, outside);
  // The hash of the outside text is needed here; h2 names bytes that are no longer on disk and
  // would be a conflict.
  auto h3 = write_document(path, meta_titled("T"), "Three", content_hash(outside));
  ASSERT_TRUE(h3.has_value());
  EXPECT_EQ(read_document(path)->meta.rev, (RevisionVector{{"A0000000", 5}, {me(), 3}}));

  // Puts back the bytes of the first save, whose vector is {me: 1}. The fourth save therefore
  // gives me: 2, not 4, and A0000000 is gone: nothing is carried over from the later versions. h1
  // fits again because the hash depends on the bytes alone.
  write_file(path, first);
  auto h4 = write_document(path, meta_titled("T"), "Four", *h1);
  ASSERT_TRUE(h4.has_value());
  EXPECT_EQ(read_document(path)->meta.rev, (RevisionVector{{me(), 2}}));
}

// The metadata passed in has no vector while the file holds me: 1, and the save still counts as
// identical. If the count were raised before comparing, no save could ever be skipped.
TEST(WriteDocument, unchanged_content_is_not_written) {
  TempDir dir;
  const auto path = dir / "Same.md";
  auto first = write_document(path, meta_titled("Same"), "Body\n", "");
  ASSERT_TRUE(first.has_value());
  const std::string before = read_file(path);
  // The word struct is required, because stat is also the name of the function called on the next
  // line.
  struct stat st_before {};
  ASSERT_EQ(::stat(path.c_str(), &st_before), 0);
  const auto inode_before = st_before.st_ino;

  // Created after the first save, so that save's own record does not count towards the single one
  // expected below.
  LogCapture logs;
  auto second = write_document(path, meta_titled("Same"), "Body\n", *first);
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(*second, *first);
  EXPECT_EQ(read_file(path), before);
  struct stat st_after {};
  ASSERT_EQ(::stat(path.c_str(), &st_after), 0);
  EXPECT_EQ(st_after.st_ino, inode_before);  // no rename over it
  const auto records = logs.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].message, "write_document skipped (identical content)");
}

// The metadata and body are saved just as they were read, so nothing was edited. The file still
// differs from what the writer produces, with CR LF endings and no rev line, so it is written and
// gets its first count.
TEST(WriteDocument, crlf_file_is_rewritten_with_lf_endings) {
  TempDir dir;
  const auto path = dir / "Crlf.md";
  write_file(path, "---\r\nid: 01ARZ3NDEKTSV4RRFFQ69G5FAV\r\n---\r\n\r\nA\r\nB\r\n");
  const auto doc = read_document(path);
  ASSERT_TRUE(doc.has_value());
  ASSERT_TRUE(write_document(path, doc->meta, doc->body, doc->content_hash).has_value());
  EXPECT_EQ(read_file(path),
            "---\nid: 01ARZ3NDEKTSV4RRFFQ69G5FAV\nrev: {" + me() + ": 1}\n---\n\nA\nB\n");
}

// What the editor does: read, then save what it read. The writer's front matter must come back
// as front matter, not as a second block inside the body.
TEST(WriteDocument, a_file_from_another_editor_is_saved_with_one_front_matter) {
  // The cases share these lines and differ only in what surrounds them: a mark before the opening
  // line, or spaces, a tab or the end of the file after the closing one.
  const std::string yaml = "id: 01ARZ3NDEKTSV4RRFFQ69G5FAV\nrev: {A0000000: 3}\ntitle: \"T\"\n";
  struct Case {
    const char* what;
    std::string text;
    std::string body;
  };
  const Case cases[] = {
      {"byte-order mark", "\xEF\xBB\xBF---\n" + yaml + "---\n\nBody\n", "Body\n"},
      {"closing line ends the file", "---\n" + yaml + "---", ""},
      {"closing line with trailing spaces", "---\n" + yaml + "---   \n\nBody\n", "Body\n"},
      {"closing line with a tab, no body", "---\n" + yaml + "---\t\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const auto path = dir / "Scene.md";
    write_file(path, c.text);
    const auto doc = read_document(path);
    ASSERT_TRUE(doc.has_value());
    ASSERT_TRUE(write_document(path, doc->meta, doc->body, doc->content_hash).has_value());
    // Going from {A0000000: 3} to an added me: 1 shows that the old vector was read too. Had the
    // front matter been missed, its lines would be in the body and the comparison would fail. The
    // byte-order mark is not written back.
    DocumentMeta expected = meta_titled("T");
    expected.rev = {{"A0000000", 3}, {me(), 1}};
    EXPECT_EQ(read_file(path), serialize_document(expected, c.body));
  }
}

// A writer's own front-matter keys, as typed by hand, through a read and a save of an edited
// body with their lines lost (as for an entry that was changed): each value reads back the same
// after the save, and is written from its value as the line given.
TEST(WriteDocument, a_writers_own_keys_survive_a_save_written_from_their_values) {
  using T = YamlValue;
  struct Case {
    std::string yaml;  // the front-matter lines after the id
    std::string key;
    YamlValue value;      // as read from the writer's file
    std::string written;  // the key's lines in the saved file
  };
  // Tags written with "!!" are held in this long form once read, and shortened to "!!" again when
  // saved.
  const std::string core = "tag:yaml.org,2002:";
  // Plain words such as yes, and dates, are read as text and so come back quoted. Numbers keep
  // their spelling: 0x1F equals integer 31 but is written as 0x1F, and the 30 digits of isbn
  // survive although the double beside them is rounded. A tag of one's own stops a value from
  // becoming a number, so !l 12 holds the text "12", while !!str is dropped because text needs no
  // tag. Comments and anchors are not part of the value: [&a one, *a] becomes two separate
  // entries.
  const Case cases[] = {
      {"code: !l 007\n", "code", T::tagged("!l", T("007")), "code: !l \"007\"\n"},
      {"code: !l 12\n", "code", T::tagged("!l", T("12")), "code: !l \"12\"\n"},
      {"code: !l\n", "code", T::tagged("!l", T("")), "code: !l \"\"\n"},
      {"zip: \"007\"\n", "zip", T("007"), "zip: \"007\"\n"},
      {"zip: !!str 007\n", "zip", T("007"), "zip: \"007\"\n"},
      {"hex: 0x1F\n", "hex", T::integer(31), "hex: 0x1F\n"},
      {"big: 1e3\n", "big", T::floating(1000.0), "big: 1e3\n"},
      {"isbn: 123456789012345678901234567890\n", "isbn",
       T(YamlNumber{1.2345678901234568e+29, "123456789012345678901234567890"}),
       "isbn: 123456789012345678901234567890\n"},
      {"debt: -98765432109876543210\n", "debt",
       T(YamlNumber{-9.876543210987654e+19, "-98765432109876543210"}),
       "debt: -98765432109876543210\n"},
      {"far: .inf\n", "far", T::floating(HUGE_VAL), "far: .inf\n"},
      {"none: ~\n", "none", T(YamlNull{}), "none: ~\n"},
      {"ok: yes\n", "ok", T("yes"), "ok: \"yes\"\n"},
      {"ok: no\n", "ok", T("no"), "ok: \"no\"\n"},
      {"born: 1990-05-04\n", "born", T("1990-05-04"), "born: \"1990-05-04\"\n"},
      {"verse: |\n  one\n  two\n", "verse", T("one\ntwo\n"), "verse: \"one\\ntwo\\n\"\n"},
      {"prose: >\n  one\n  two\n", "prose", T("one two\n"), "prose: \"one two\\n\"\n"},
      {"twice: [&a one, *a]\n", "twice", T(YamlSequence{"one", "one"}),
       "twice: \n  - \"one\"\n  - \"one\"\n"},
      {"noted: one # a comment\n", "noted", T("one"), "noted: \"one\"\n"},
      {"a:b: \"x: y\"\n", "a:b", T("x: y"), "a:b: \"x: y\"\n"},
      {"\"a: b\": 1\n", "a: b", T::integer(1), "\"a: b\": 1\n"},
      {"name: Zo\u00eb \u00ab\u00e0\u00bb\n", "name", T("Zo\u00eb \u00ab\u00e0\u00bb"),
       "name: \"Zo\u00eb \u00ab\u00e0\u00bb\"\n"},
      {"seal: !!binary aGk=\n", "seal", T::tagged(core + "binary", T("aGk=")), "seal: !!binary \"aGk=\"\n"},
      {"odd: !!int abc\n", "odd", T::tagged(core + "int", T("abc")), "odd: !!int \"abc\"\n"},
      {"ref: !<tag:example.com,2024:id> 7\n", "ref", T::tagged("tag:example.com,2024:id", T("7")),
       "ref: !<tag:example.com,2024:id> \"7\"\n"},
      {"ref: !<tag:x%23y> z\n", "ref", T::tagged("tag:x#y", T("z")), "ref: !<tag:x%23y> \"z\"\n"},
      {"ref: !<!a!b> z\n", "ref", T::tagged("!a!b", T("z")), "ref: !<!a!b> \"z\"\n"},
      {"who: !person {name: Bo}\n", "who", T::tagged("!person", T(YamlMapping{{"name", "Bo"}})),
       "who: !person\n  name: \"Bo\"\n"},
      {"codes: [!l 007, !l [1]]\n", "codes",
       T(YamlSequence{T::tagged("!l", T("007")), T::tagged("!l", T(YamlSequence{T::integer(1)}))}),
       "codes: \n  - !l \"007\"\n  - !l\n    - 1\n"},
      {"set: !!set {a, b}\n", "set",
       T::tagged(core + "set", T(YamlMapping{{"a", T(YamlNull{})}, {"b", T(YamlNull{})}})),
       "set: !!set\n  a: ~\n  b: ~\n"},
      {"none: !l []\n", "none", T::tagged("!l", T(YamlSequence{})), "none: !l\n  []\n"},
  };
  TempDir dir;
  const auto path = dir / "Scene.md";
  for (const Case& c : cases) {
    write_file(path, "---\nid: " + std::string(kId) + "\n" + c.yaml + "---\n\nText\n");
    const auto before = read_document(path);
    ASSERT_TRUE(before.has_value()) << c.yaml << before.error().message();
    // Checked first because at() throws for a key that is not there, which would end the test
    // without naming the case.
    ASSERT_EQ(before->meta.extra.count(c.key), 1u) << c.yaml;
    EXPECT_EQ(before->meta.extra.at(c.key), c.value) << c.yaml;
    DocumentMeta rebuilt = before->meta;
    // Without its source lines, an entry has to be written from its value; otherwise the lines as
    // typed could be reused and the value writer would go untested.
    rebuilt.extra_source.clear();
    ASSERT_TRUE(write_document(path, rebuilt, "Text, edited\n", before->content_hash).has_value()) << c.yaml;
    const std::string saved = read_file(path);
    // The line break in front ties the match to the start of a line, so the same text further
    // along another line does not count.
    EXPECT_NE(saved.find("\n" + c.written), std::string::npos) << c.yaml << "\n" << saved;
    const auto after = read_document(path);
    ASSERT_TRUE(after.has_value()) << c.yaml << "\n" << saved << after.error().message();
    EXPECT_EQ(after->meta.extra, before->meta.extra) << c.yaml << "\n" << saved;
  }
}

TEST(WriteDocument, conflict_leaves_the_file_untouched) {
  TempDir dir;
  const auto path = dir / "C.md";
  const std::string on_disk = "---\nid: 01ARZ3NDEKTSV4RRFFQ69G5FAV\n---\n\nTheirs\n";
  write_file(path, on_disk);
  LogCapture logs;
  const auto result = write_document(path, meta_titled(""), "Mine", "stalehash");
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind, DocumentError::Kind::Conflict);
  EXPECT_EQ(result.error().message(),
            "Write conflict: expected hash stalehash, got " + content_hash(on_disk));
  EXPECT_EQ(read_file(path), on_disk);
  // Counted before the second attempt below, so it covers the one warning from write_document
  // only.
  EXPECT_EQ(logs.count(LogLevel::warn, kTarget), 1u);

  // Passing an explicit vector does not get round the hash check: a stale hash is refused here as
  // well, and the file keeps its bytes.
  const auto with_vector =
      write_document_with_vector(path, meta_titled(""), "Mine", {{"A0000000", 1}}, "stalehash");
  ASSERT_FALSE(with_vector.has_value());
  EXPECT_EQ(with_vector.error().kind, DocumentError::Kind::Conflict);
  EXPECT_EQ(read_file(path), on_disk);
}

// A hash that matches nothing is a conflict only while a file is there. Once the file is gone
// there is nothing to lose, so the save goes ahead.
TEST(WriteDocument, expected_hash_of_a_deleted_file_recreates_it) {
  TempDir dir;
  const auto path = dir / "Gone.md";
  const auto result = write_document(path, meta_titled("Back"), "Again", "somehash");
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(content_hash(read_file(path)), *result);
}

TEST(WriteDocument, unreadable_front_matter_starts_a_new_vector) {
  TempDir dir;
  const auto path = dir / "Broken.md";
  // The rev line is well formed by itself, but the unclosed "[" after it makes the whole block
  // unreadable. The 9 is therefore lost, and the saved vector holds only this installation's 1.
  write_file(path, "---\nid: 01ARZ3NDEKTSV4RRFFQ69G5FAV\nrev: {A0000000: 9}\ntitle: [\n---\nText\n");
  ASSERT_TRUE(write_document(path, meta_titled("Fixed"), "Text", "").has_value());
  const auto doc = read_document(path);
  ASSERT_TRUE(doc.has_value());
  EXPECT_EQ(doc->meta.rev, (RevisionVector{{me(), 1}}));
}

// Four attempts through three functions must all be refused with the bytes left as they were; the
// file is compared once, after the last of them.
TEST(WriteDocument, never_overwrites_a_file_that_is_not_utf8) {
  TempDir dir;
  const auto path = dir / "Latin1.md";
  // The space ends the hex escape. A letter from a to f directly after E9 would be read as part of
  // it.
  const std::string bytes = "Caf\xE9 au lait\n";
  write_file(path, bytes);
  const std::string expected_message = "Document is not valid UTF-8: " + path.string();

  auto written = write_document(path, meta_titled("x"), "", "");
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error().kind, DocumentError::Kind::InvalidUtf8);
  EXPECT_EQ(written.error().message(), expected_message);
  // Even a caller that knows the file's hash may not replace it.
  written = write_document(path, meta_titled("x"), "", content_hash(bytes));
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error().kind, DocumentError::Kind::InvalidUtf8);

  written = write_document_with_vector(path, meta_titled("x"), "", {}, "");
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error().message(), expected_message);

  // Replaces an existing text file without asking for a hash, as the NewDocument test shows, but
  // it too stops at a file that is not UTF-8.
  const auto created = new_document(path, "x", "");
  ASSERT_FALSE(created.has_value());
  EXPECT_EQ(created.error().message(), expected_message);

  EXPECT_EQ(read_file(path), bytes);
}

TEST(WriteDocumentWithVector, writes_the_given_vector_unchanged) {
  TempDir dir;
  const auto path = dir / "Merged.md";
  write_file(path, "---\nid: 01ARZ3NDEKTSV4RRFFQ69G5FAV\nrev: {A0000000: 1}\n---\n");
  const std::string before_hash = content_hash(read_file(path));
  // Higher than the {A0000000: 1} on disk and without this installation's id. The saved text must
  // show exactly these counts, so nothing is merged in or raised.
  const RevisionVector rev{{"A0000000", 3}, {"B0000000", 2}};
  LogCapture logs;
  const auto hash = write_document_with_vector(path, meta_titled("M"), "merged", rev, before_hash);
  ASSERT_TRUE(hash.has_value());
  const std::string expected =
      "---\nid: 01ARZ3NDEKTSV4RRFFQ69G5FAV\nrev: {A0000000: 3, B0000000: 2}\ntitle: \"M\"\n---\n\n"
      "merged\n";
  EXPECT_EQ(read_file(path), expected);
  EXPECT_EQ(*hash, content_hash(expected));
  const auto records = logs.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].message, "write_document_with_vector ok");

  // Identical content is still written (and an empty vector writes no rev line).
  ASSERT_TRUE(write_document_with_vector(path, meta_titled("M"), "merged", {}, "").has_value());
  // The {A0000000: 3, B0000000: 2} from the save before is gone: an empty vector is taken
  // literally and not filled in from the disk.
  EXPECT_EQ(read_file(path), "---\nid: 01ARZ3NDEKTSV4RRFFQ69G5FAV\ntitle: \"M\"\n---\n\nmerged\n");
}

TEST(WriteDocument, failed_write_reports_the_atomic_write_error) {
  TempDir dir;
  // The missing parent folder is not created. A missing file alone is no error for a save, so the
  // failure comes from the write itself and has the kind Write, not Io.
  const auto path = dir / "no-such-folder" / "X.md";
  const auto result = write_document(path, meta_titled("X"), "", "");
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind, DocumentError::Kind::Write);
  // Only the beginning is compared, since the rest of the message is not fixed by this test.
  EXPECT_TRUE(result.error().message().starts_with("Write error: I/O error writing "))
      << result.error().message();
}

TEST(NewDocument, writes_only_id_and_title) {
  TempDir dir;
  LogCapture logs;
  const auto doc = new_document(dir / "Anna.md", "Anna \"A\"", kId);
  ASSERT_TRUE(doc.has_value());
  // The quotes in the title are escaped on disk but come back bare in the returned metadata. With
  // an empty body the file ends at the closing delimiter, without the usual empty line.
  const std::string expected = "---\nid: 01ARZ3NDEKTSV4RRFFQ69G5FAV\ntitle: \"Anna \\\"A\\\"\"\n---\n";
  EXPECT_EQ(read_file(dir / "Anna.md"), expected);
  EXPECT_EQ(doc->content_hash, content_hash(expected));
  EXPECT_EQ(doc->meta.id, kId);
  EXPECT_EQ(doc->meta.title, "Anna \"A\"");
  EXPECT_TRUE(doc->meta.rev.empty());
  EXPECT_EQ(doc->body, "");
  const auto records = logs.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].message, "new_document created");
  EXPECT_TRUE(has_field(records[0], "id", kId));

  // An empty id asks for a new one of 26 characters. It differs from run to run, so the expected
  // text is built from the returned metadata. An empty title leaves out its line altogether.
  const auto untitled = new_document(dir / "Untitled.md", "", "");
  ASSERT_TRUE(untitled.has_value());
  EXPECT_EQ(untitled->meta.id.size(), 26u);
  EXPECT_EQ(read_file(dir / "Untitled.md"), "---\nid: " + untitled->meta.id + "\n---\n");

  // An existing text file is replaced.
  ASSERT_TRUE(new_document(dir / "Anna.md", "Other", kId).has_value());
  EXPECT_EQ(read_file(dir / "Anna.md"), "---\nid: 01ARZ3NDEKTSV4RRFFQ69G5FAV\ntitle: \"Other\"\n---\n");
}

}  // namespace
}  // namespace velmora::document_io
