/*
 * Checks how snapshot manifests are merged, written, parsed and recovered, and the id, file name
 * and kind helpers they rest on. Tests plant manifest files in a fresh temporary folder, load them
 * into one list, change it and save it, then compare the bytes on disk. The list mixes three
 * sources: the manifest of this installation, those of other installations, and the shared
 * manifest.json with ids of older shapes. Saving splits the list again by id, and foreign entries
 * stay in the hands of their own files.
 */
#include <gtest/gtest.h>

#include "fixture.hpp"
#include "velmora/util-io/testing/log_capture.hpp"

namespace velmora::snapshot_service {
namespace {

namespace fs = std::filesystem;

using testing::kNode;
using testing::SnapshotFixture;
using util_io::testing::read_file;
using util_io::testing::write_file;

TEST(SnapshotManifest, own_legacy_and_foreign_manifests_merge_on_load_and_only_own_and_legacy_are_written) {
  SnapshotFixture f;
  const auto own = SnapshotFixture::entry(SnapshotFixture::id_of(f.own, 1), kNode, "2024-05-01T10:00:00",
                                          SnapshotKind::manual);
  const auto foreign = SnapshotFixture::entry(SnapshotFixture::id_of(f.foreign, 2), kNode, "2024-05-01T11:00:00",
                                              SnapshotKind::automatic);
  auto legacy = SnapshotFixture::entry("legacy-1", kNode, "2023-01-01T00:00:00", SnapshotKind::pre_rollback);
  legacy.file_path = "old-shape.md";  // older name shapes stay valid
  // The same id in manifest.json and in the own manifest: the own one wins.
  auto stale = own;
  // Only the label differs, so comparing the whole entry after loading shows which of the two
  // copies won.
  stale.label = "stale copy";
  write_file(f.folder / "manifest.json", serialize_manifest({legacy, stale}));
  write_file(f.folder / own_manifest_name(f.own), serialize_manifest({own}));
  write_file(f.folder / own_manifest_name(f.foreign), serialize_manifest({foreign}));
  write_file(f.folder / "notes.json", "not a manifest");

  std::vector<SnapshotEntry> loaded = load_snapshot_manifest(f.folder);
  // Four entries lie on disk but own and stale share an id, which leaves three; notes.json adds
  // nothing and does not make the load fail.
  ASSERT_EQ(loaded.size(), 3u);
  // The legacy id cannot come first: its lowercase l sorts after the Y or Z that starts the
  // foreign id.
  EXPECT_EQ(loaded[0], own.id < foreign.id ? own : foreign);  // id byte order
  EXPECT_EQ(*find_snapshot_entry(loaded, own.id), own);
  EXPECT_EQ(*find_snapshot_entry(loaded, "legacy-1"), legacy);

  remove_snapshot_entry(loaded, foreign.id);  // not written back: it comes again from its file
  ASSERT_TRUE(save_snapshot_manifest(loaded, f.folder));
  EXPECT_EQ(read_file(f.folder / own_manifest_name(f.own)), serialize_manifest({own}));
  // The stale copy is gone from manifest.json after the save, because its id is of the current
  // form and belongs in the own manifest.
  EXPECT_EQ(read_file(f.folder / "manifest.json"), serialize_manifest({legacy}));
  EXPECT_EQ(read_file(f.folder / own_manifest_name(f.foreign)), serialize_manifest({foreign}));
  EXPECT_EQ(load_snapshot_manifest(f.folder).size(), 3u);
}

// Pins the format itself: key order, two-space indent, a null for a missing label, escaped tabs
// and quotes, and no newline at the end. A change here alters files that other installations read
// too.
TEST(SnapshotManifest, is_written_byte_for_byte) {
  SnapshotEntry e;
  e.id = "ABCDEFGH-01HZZZZZZZZZZZZZZZZZZZZZZZ";
  e.node_ulid = kNode;
  e.taken_at = "2024-05-01T10:00:00";
  e.kind = SnapshotKind::pre_rollback;
  e.content_hash = "h";
  e.word_count = 12;
  e.file_path = "2024-05-01T10-00-00-ABCDEFGH-01HZZZZZZZZZZZZZZZZZZZZZZZ.md";
  auto labelled = e;
  labelled.kind = SnapshotKind::automatic;
  labelled.label = "Tab\there \"quoted\"";
  EXPECT_EQ(serialize_manifest({}), "{\n  \"entries\": []\n}");
  EXPECT_EQ(serialize_manifest({e, labelled}),
            "{\n  \"entries\": [\n    {\n      \"id\": \"ABCDEFGH-01HZZZZZZZZZZZZZZZZZZZZZZZ\",\n"
            "      \"node_ulid\": \"01HNODE0000000000000000000\",\n      \"taken_at\": \"2024-05-01T10:00:00\",\n"
            "      \"kind\": \"pre_rollback\",\n      \"label\": null,\n      \"content_hash\": \"h\",\n"
            "      \"word_count\": 12,\n"
            "      \"file_path\": \"2024-05-01T10-00-00-ABCDEFGH-01HZZZZZZZZZZZZZZZZZZZZZZZ.md\"\n    },\n"
            "    {\n      \"id\": \"ABCDEFGH-01HZZZZZZZZZZZZZZZZZZZZZZZ\",\n"
            "      \"node_ulid\": \"01HNODE0000000000000000000\",\n      \"taken_at\": \"2024-05-01T10:00:00\",\n"
            "      \"kind\": \"auto\",\n      \"label\": \"Tab\\there \\\"quoted\\\"\",\n      \"content_hash\": \"h\",\n"
            "      \"word_count\": 12,\n"
            "      \"file_path\": \"2024-05-01T10-00-00-ABCDEFGH-01HZZZZZZZZZZZZZZZZZZZZZZZ.md\"\n    }\n  ]\n}");
  // Both entries carry the same id and both come back, so parsing does not merge duplicates; that
  // happens when a folder is loaded.
  EXPECT_EQ(*parse_manifest(serialize_manifest({e, labelled})), (std::vector<SnapshotEntry>{e, labelled}));
}

// One bad entry costs the whole file, so a partly understood manifest never yields a shortened
// list.
TEST(SnapshotManifest, reading_faults_make_the_whole_file_unreadable) {
  const std::string good =
      R"({"id":"x","node_ulid":"n","taken_at":"t","kind":"manual","content_hash":"h","word_count":1,"file_path":"f"})";
  struct Case {
    std::string text;
    bool readable;
  };
  // A missing label, a null label and an unknown key are tolerated. Refused are the display
  // spelling pre-rollback, a negative word count, a missing file_path, a repeated id key, a
  // missing entries list and text after the closing brace.
  const std::vector<Case> cases = {
      {R"({"entries":[)" + good + "]}", true},
      {R"({"entries":[{"id":"x","node_ulid":"n","taken_at":"t","kind":"manual","label":null,"content_hash":"h","word_count":1,"file_path":"f","extra":[1]}]})",
       true},
      {R"({"entries":[{"id":"x","node_ulid":"n","taken_at":"t","kind":"pre-rollback","content_hash":"h","word_count":1,"file_path":"f"}]})",
       false},
      {R"({"entries":[{"id":"x","node_ulid":"n","taken_at":"t","kind":"manual","content_hash":"h","word_count":-1,"file_path":"f"}]})",
       false},
      {R"({"entries":[{"id":"x","node_ulid":"n","taken_at":"t","kind":"manual","content_hash":"h","word_count":1}]})", false},
      {R"({"entries":[{"id":"x","id":"y","node_ulid":"n","taken_at":"t","kind":"manual","content_hash":"h","word_count":1,"file_path":"f"}]})",
       false},
      {R"({"items":[]})", false},
      {R"({"entries":[]} x)", false},
  };
  for (const Case& c : cases) {
    SnapshotFixture f;
    // Each case has a folder of its own with this one manifest in it, so the count is 1 or 0 by
    // that file alone.
    write_file(f.folder / own_manifest_name(f.foreign), c.text);
    EXPECT_EQ(load_snapshot_manifest(f.folder).size(), c.readable ? 1u : 0u) << c.text;
  }
  EXPECT_FALSE(parse_manifest(R"({"entries":[)" + good + "]}")->front().label.has_value());
}

TEST(SnapshotManifest, an_unreadable_own_manifest_is_moved_aside_with_a_warning_before_it_is_replaced) {
  SnapshotFixture f;
  const std::string broken = R"({"entries":[{"id":"half written)";
  write_file(f.folder / own_manifest_name(f.own), broken);
  util_io::testing::LogCapture logs;
  // Taking a snapshot has to add to the own manifest, which is the moment the broken file is found
  // and must be set aside instead of overwritten.
  auto entry = take_snapshot(f.root, kNode, "words", SnapshotKind::manual, std::nullopt);
  ASSERT_TRUE(entry) << entry.error().message();

  std::vector<std::string> aside;
  for (const auto& item : fs::directory_iterator(f.folder)) {
    const std::string name = item.path().filename().string();
    if (name.starts_with(own_manifest_name(f.own) + ".corrupt-")) aside.push_back(name);
  }
  ASSERT_EQ(aside.size(), 1u);
  // Checks the length only, as the time varies: 9 characters of .corrupt- and 19 of time, with
  // hyphens for colons, make 28 after the manifest name.
  EXPECT_EQ(aside[0].size(), own_manifest_name(f.own).size() + std::string(".corrupt-2024-05-01T10-00-00").size());
  EXPECT_EQ(read_file(f.folder / aside[0]), broken);
  EXPECT_EQ(logs.count(util_io::LogLevel::warn, "snapshot_service"), 1u);
  EXPECT_NE(logs.records()[0].message.find(aside[0]), std::string::npos) << logs.records()[0].message;
  // The new manifest starts from nothing: the entry just taken is its only one, and the broken
  // text lives on in the moved file.
  EXPECT_EQ(load_snapshot_manifest(f.folder), std::vector<SnapshotEntry>{*entry});
}

// With no legacy entry left, the save must still rewrite an existing manifest.json as an empty
// list. Skipping it would leave the old entry on disk, and the next load would bring the deleted
// snapshot back.
TEST(SnapshotManifest, removing_the_last_legacy_entry_survives_the_next_load) {
  SnapshotFixture f;
  f.lay_down({SnapshotFixture::entry("legacy-1", kNode, "2023-01-01T00:00:00", SnapshotKind::manual)});
  std::vector<SnapshotEntry> entries = load_snapshot_manifest(f.folder);
  remove_snapshot_entry(entries, "legacy-1");
  ASSERT_TRUE(save_snapshot_manifest(entries, f.folder));
  EXPECT_TRUE(load_snapshot_manifest(f.folder).empty());
  EXPECT_EQ(read_file(f.folder / "manifest.json"), serialize_manifest({}));
}

TEST(SnapshotManifest, ids_and_their_ulid_parts) {
  struct Case {
    std::string id;
    bool current;
    std::string ulid_part;
  };
  // The current form is 8 characters, a hyphen and 26 more. The other rows break it by an
  // underscore, by one character too few, and by having no installation part; for those the ULID
  // part is the whole id.
  const std::vector<Case> cases = {
      {"ABCDEFGH-01HZZZZZZZZZZZZZZZZZZZZZZZ", true, "01HZZZZZZZZZZZZZZZZZZZZZZZ"},
      {"ABCDEFGH_01HZZZZZZZZZZZZZZZZZZZZZZZ", false, "ABCDEFGH_01HZZZZZZZZZZZZZZZZZZZZZZZ"},
      {"ABCDEFGH-01HZZZZZZZZZZZZZZZZZZZZZZ", false, "ABCDEFGH-01HZZZZZZZZZZZZZZZZZZZZZZ"},
      {"01HZZZZZZZZZZZZZZZZZZZZZZZ", false, "01HZZZZZZZZZZZZZZZZZZZZZZZ"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_current_form_id(c.id), c.current) << c.id;
    EXPECT_EQ(snapshot_ulid_part(c.id), c.ulid_part) << c.id;
    EXPECT_FALSE(is_foreign_id(c.id, c.id.substr(0, 8))) << c.id;
    // An id is foreign only if it has the current form and another prefix, so ids of older shapes
    // are foreign to no installation.
    EXPECT_EQ(is_foreign_id(c.id, "OTHERINS"), c.current) << c.id;
  }
  EXPECT_EQ(snapshot_file_name("2024-05-01T10:20:30", "ID"), "2024-05-01T10-20-30-ID.md");
  // Refused are the empty name, the two dot names and anything with a slash or backslash, the
  // latter on every platform. Two dots at the start of a longer name are harmless, as the check
  // below shows.
  for (const char* bad : {"", ".", "..", "../../x", "/etc/passwd", "a/b.md", "a\\b.md"}) {
    EXPECT_FALSE(is_plain_file_name(bad)) << bad;
  }
  EXPECT_TRUE(is_plain_file_name("..hidden.md"));
}

TEST(SnapshotManifest, kinds_have_three_spellings) {
  // The spellings are not interchangeable: the manifest parser takes pre_rollback and refuses
  // pre-rollback.
  EXPECT_EQ(kind_json_name(SnapshotKind::pre_rollback), "pre_rollback");
  EXPECT_EQ(kind_display_name(SnapshotKind::pre_rollback), "pre-rollback");
  EXPECT_EQ(kind_log_name(SnapshotKind::pre_rollback), "PreRollback");
  EXPECT_EQ(kind_json_name(SnapshotKind::automatic), "auto");
  EXPECT_EQ(kind_display_name(SnapshotKind::automatic), "auto");
  EXPECT_EQ(kind_log_name(SnapshotKind::automatic), "Auto");
  EXPECT_EQ(kind_log_name(SnapshotKind::manual), "Manual");
}

}  // namespace
}  // namespace velmora::snapshot_service
