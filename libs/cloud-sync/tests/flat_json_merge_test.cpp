/*
 * Exercises the key-by-key, three-way merge of small JSON records: settings.json and the
 * .folder.json of a folder. The fixture lays out a record, its two conflict copies and optionally
 * the last agreed base, then runs merge_flat_json. The tests look at three results together: the
 * returned list of conflicting keys, the merged record in the project, and the new base in the
 * cache. The base carries over from one merge to the next, so its content decides what a later
 * merge counts as a change.
 */
#include "velmora/cloud-sync/flat_json_merge.hpp"

#include <gtest/gtest.h>

#include "velmora/project-manager/paths.hpp"
#include "velmora/util-io/content_hash.hpp"
#include "velmora/util-io/json_reader.hpp"
#include "velmora/util-io/testing/log_capture.hpp"
#include "velmora/util-io/testing/temp_dir.hpp"

namespace velmora::cloud_sync {
namespace {

namespace fs = std::filesystem;
using util_io::LogLevel;
using util_io::testing::LogCapture;
using util_io::testing::read_file;
using util_io::testing::TempDir;
using util_io::testing::write_file;
using Keys = std::vector<std::string>;

// GoogleTest builds a new fixture for each test, so the temporary folder, the write registry and
// the event list start empty. The cache lies beside the project, not in it.
class FlatJsonMerge : public ::testing::Test {
 protected:
  fs::path root() const { return tmp_ / "Novel.velmora"; }
  fs::path cache() const { return tmp_ / "cache"; }

  // Writes the two copies (and the base when given) beside the record and merges.
  std::optional<Keys> merge(std::string_view rel, bool folder,
                            const std::optional<std::string>& base, std::string_view local,
                            std::string_view remote) {
    const fs::path target = project_manager::node_path(root(), rel);
    write_file(target, "{}");  // the record rclone left in place
    // The first copy is the local side and the second the remote one. The order matters, because
    // the local value is written when both sides changed a key differently.
    write_file(fs::path(target.string() + ".conflict1"), local);
    write_file(fs::path(target.string() + ".conflict2"), remote);
    // Without a base argument, nothing is deleted: a base left by an earlier merge in the same
    // test stays in force.
    if (base) write_file(base_path(rel, folder), *base);
    return merge_flat_json(root(), cache(), rel, folder, fs::path(target.string() + ".conflict1"),
                           fs::path(target.string() + ".conflict2"), host_);
  }
  // Settings have one fixed base file, whereas each folder record has its own, found by the
  // folder's key.
  fs::path base_path(std::string_view rel, bool folder) const {
    return folder ? project_manager::sync_base_path_for(cache(), folder_key_of(rel))
                  : project_manager::sync_base_settings_path(cache());
  }

  TempDir tmp_;
  fs_watcher::OwnWriteRegistry registry_;
  std::vector<std::string> events_;
  // Declared after the registry and the event list, because its initialiser uses both and members
  // are built in declaration order.
  FlatMergeHost host_{registry_,
                      [this](std::string_view name, const util_io::json::Value& payload) {
                        // Only tells a null payload from any other, which is enough for events
                        // that should carry none.
                        events_.push_back(std::string(name) + (payload.is_null() ? ":null" : ":?"));
                      }};
};

// One merge with its inputs and all three expected results. An absent base means no base file is
// written before the merge.
struct SettingsCase {
  // Becomes part of the test's name, so it may hold only letters, digits and underscores and must
  // be unique.
  std::string name;
  std::optional<std::string> base;
  std::string local, remote;
  std::string merged;  // the written settings.json
  Keys conflicting;
  std::string agreed;  // the new base copy
};

class SettingsMerge : public FlatJsonMerge, public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(SettingsMerge, WritesMergedFileAndAgreedBase) {
  const SettingsCase& c = GetParam();
  auto keys = merge("settings.json", false, c.base, c.local, c.remote);
  // Stops the test here on a refusal, because the next line dereferences the result.
  ASSERT_TRUE(keys);
  EXPECT_EQ(*keys, c.conflicting);
  // Compares the exact text, so sorted keys, two-space indentation and the missing final newline
  // are part of what is checked.
  EXPECT_EQ(read_file(root() / "settings.json"), c.merged);
  EXPECT_EQ(read_file(project_manager::sync_base_settings_path(cache())), c.agreed);
}

// Adjacent literals join, so "{" V "}" is a complete record with just version and name, and more
// members can follow V after a comma.
#define V R"("version": 2, "name": "N")"
// The written form of a record holding only the two V members. It is also the expected base
// wherever the one other key is in conflict, since such a key is left out of the base.
const std::string kMergedVN = "{\n  \"name\": \"N\",\n  \"version\": 2\n}";

// Each key is decided by itself against the base. With base Ann, local Ann and remote Bea, only
// one side changed, so Bea is taken and agreed. With local Cid instead, both changed: Cid is
// written, author is reported and the base lacks it. A removal wins over an unchanged value but
// loses to a changed one, whichever side removed the key. Arrays count as single values, so edits
// to different elements still conflict. Without a usable base, a key found on one side is taken
// and differing values conflict.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsMerge,
    ::testing::Values(
        SettingsCase{"OnlyOtherMachineChanged", "{" V R"(, "author": "Ann"})",
                     "{" V R"(, "author": "Ann"})", "{" V R"(, "author": "Bea"})",
                     "{\n  \"author\": \"Bea\",\n  \"name\": \"N\",\n  \"version\": 2\n}", {},
                     "{\n  \"author\": \"Bea\",\n  \"name\": \"N\",\n  \"version\": 2\n}"},
        SettingsCase{"BothChangedDifferentlyLocalWinsAndBaseLacksKey",
                     "{" V R"(, "author": "Ann"})", "{" V R"(, "author": "Cid"})",
                     "{" V R"(, "author": "Bea"})",
                     "{\n  \"author\": \"Cid\",\n  \"name\": \"N\",\n  \"version\": 2\n}",
                     {"author"}, kMergedVN},
        SettingsCase{"BothChangedTheSame", "{" V R"(, "author": "Ann"})",
                     "{" V R"(, "author": "Bea"})", "{" V R"(, "author": "Bea"})",
                     "{\n  \"author\": \"Bea\",\n  \"name\": \"N\",\n  \"version\": 2\n}", {},
                     "{\n  \"author\": \"Bea\",\n  \"name\": \"N\",\n  \"version\": 2\n}"},
        SettingsCase{"RemovalOfUnchangedKeyHolds", "{" V R"(, "subtitle": "S"})",
                     "{" V R"(, "subtitle": "S"})", "{" V "}", kMergedVN, {}, kMergedVN},
        SettingsCase{"RemovalAgainstChangeKeepsChange", "{" V R"(, "subtitle": "S"})",
                     "{" V R"(, "subtitle": "S2"})", "{" V "}",
                     "{\n  \"name\": \"N\",\n  \"subtitle\": \"S2\",\n  \"version\": 2\n}",
                     {"subtitle"}, kMergedVN},
        SettingsCase{"RemovedHereAgainstChangeThereKeepsTheirs", "{" V R"(, "subtitle": "S"})",
                     "{" V "}", "{" V R"(, "subtitle": "S3"})",
                     "{\n  \"name\": \"N\",\n  \"subtitle\": \"S3\",\n  \"version\": 2\n}",
                     {"subtitle"}, kMergedVN},
        SettingsCase{"ArraysMergeWhole", "{" V R"(, "keywords": ["a", "b"]})",
                     "{" V R"(, "keywords": ["A", "b"]})", "{" V R"(, "keywords": ["a", "B"]})",
                     "{\n  \"keywords\": [\n    \"A\",\n    \"b\"\n  ],\n  \"name\": \"N\",\n"
                     "  \"version\": 2\n}",
                     {"keywords"}, kMergedVN},
        SettingsCase{"IntegerAndFloatDiffer", "{" V "}", "{" V R"(, "zoom": 1})",
                     "{" V R"(, "zoom": 1.0})",
                     "{\n  \"name\": \"N\",\n  \"version\": 2,\n  \"zoom\": 1\n}", {"zoom"},
                     kMergedVN},
        SettingsCase{"NoBaseDifferingKeysConflictOneSidedKeysTaken", std::nullopt,
                     R"({"version": 2, "name": "Mine", "author": "A"})",
                     R"({"version": 2, "name": "Theirs", "publisher": "P"})",
                     "{\n  \"author\": \"A\",\n  \"name\": \"Mine\",\n  \"publisher\": \"P\",\n"
                     "  \"version\": 2\n}",
                     {"name"},
                     "{\n  \"author\": \"A\",\n  \"publisher\": \"P\",\n  \"version\": 2\n}"},
        SettingsCase{"BaseThatIsNotAnObjectCountsAsNone", "[1, 2]",
                     "{" V R"(, "author": "A"})", "{" V R"(, "author": "B"})",
                     "{\n  \"author\": \"A\",\n  \"name\": \"N\",\n  \"version\": 2\n}",
                     {"author"}, kMergedVN},
        SettingsCase{"UnknownKeysAndNestedValuesKeptSorted", "{" V "}",
                     R"({"zeta": {"b": 1, "a": [true, null]}, "version": 2, "name": "N"})",
                     R"({"name": "N", "version": 2, "Ünknown": "x"})",
                     "{\n  \"name\": \"N\",\n  \"version\": 2,\n  \"zeta\": {\n    \"a\": [\n"
                     "      true,\n      null\n    ],\n    \"b\": 1\n  },\n  \"Ünknown\": \"x\"\n}",
                     {},
                     "{\n  \"name\": \"N\",\n  \"version\": 2,\n  \"zeta\": {\n    \"a\": [\n"
                     "      true,\n      null\n    ],\n    \"b\": 1\n  },\n  \"Ünknown\": \"x\"\n}"}),
    [](const auto& info) { return info.param.name; });
#undef V

// Leaving a disputed key out of the base keeps it disputed. Had the base recorded Cid after the
// first merge, the second would see a change on the remote side alone and take Bea without
// reporting it.
TEST_F(FlatJsonMerge, ConflictingKeyStaysConflictingUntilBothAgree) {
  const std::string base = R"({"version": 2, "name": "N", "author": "Ann"})";
  ASSERT_EQ(merge("settings.json", false, base, R"({"version": 2, "name": "N", "author": "Cid"})",
                  R"({"version": 2, "name": "N", "author": "Bea"})"),
            Keys{"author"});
  // No base is passed, so this merge uses the one the first merge wrote, which has no author.
  EXPECT_EQ(merge("settings.json", false, std::nullopt,
                  R"({"version": 2, "name": "N", "author": "Cid"})",
                  R"({"version": 2, "name": "N", "author": "Bea"})"),
            Keys{"author"});
  // Now both copies say Bea, which settles the key even though the base does not know it.
  EXPECT_EQ(merge("settings.json", false, std::nullopt,
                  R"({"version": 2, "name": "N", "author": "Bea"})",
                  R"({"version": 2, "name": "N", "author": "Bea"})"),
            Keys{});
  // Author is back in the base, so a later change on one side can be told from a conflict again.
  EXPECT_EQ(read_file(project_manager::sync_base_settings_path(cache())),
            "{\n  \"author\": \"Bea\",\n  \"name\": \"N\",\n  \"version\": 2\n}");
}

TEST_F(FlatJsonMerge, RecordsOwnWriteAndAnnouncesSettingsOnly) {
  // The leading "./" must not hide that this is the settings file, or the event below would not be
  // sent.
  ASSERT_TRUE(merge("./settings.json", false, std::nullopt, R"({"version": 2, "name": "N"})",
                    R"({"version": 2, "name": "N"})"));
  const std::string written = read_file(root() / "settings.json");
  EXPECT_EQ(written, kMergedVN);
  // The registry must hold the hash of exactly the bytes on disk; a hash of any other form would
  // not match the file.
  EXPECT_EQ(fs_watcher::own_write_hashes(registry_, root() / "settings.json"),
            std::vector<std::string>{util_io::content_hash(written)});
  EXPECT_EQ(events_, std::vector<std::string>{"project-meta-changed:null"});

  // Drops the settings event, so the emptiness check below speaks for the folder record alone.
  events_.clear();
  ASSERT_TRUE(merge("Part One/.folder.json", true, std::nullopt,
                    R"({"ulid": "01F", "title": "Part One"})",
                    R"({"ulid": "01F", "title": "Part One", "synopsis": "S"})"));
  EXPECT_TRUE(events_.empty());
  EXPECT_EQ(read_file(root() / "Part One" / ".folder.json"),
            "{\n  \"synopsis\": \"S\",\n  \"title\": \"Part One\",\n  \"ulid\": \"01F\"\n}");
  // A space stays as it is in the base's file name, unlike the slash of a nested folder.
  EXPECT_TRUE(fs::exists(cache() / "sync-base" / "__folder__Part One.json"));
}

TEST_F(FlatJsonMerge, FolderRecordUsesItsOwnBase) {
  // The root's record has the empty key; a nested folder's key is its path, escaped.
  EXPECT_EQ(folder_key_of("./.folder.json"), "");
  EXPECT_EQ(folder_key_of("././A/B/.folder.json"), "A/B");
  // Only the remote title differs from the base, so it is taken without a conflict. If the
  // folder's base were not found, Old against New would be reported.
  auto keys = merge("A/B/.folder.json", true, R"({"ulid": "01F", "title": "Old"})",
                    R"({"ulid": "01F", "title": "Old"})", R"({"ulid": "01F", "title": "New"})");
  ASSERT_EQ(keys, Keys{});
  EXPECT_EQ(read_file(root() / "A" / "B" / ".folder.json"),
            "{\n  \"title\": \"New\",\n  \"ulid\": \"01F\"\n}");
  // The slash in the key "A/B" is written as %2F, so nested folders share one flat directory of
  // base files.
  EXPECT_EQ(read_file(cache() / "sync-base" / "__folder__A%2FB.json"),
            "{\n  \"title\": \"New\",\n  \"ulid\": \"01F\"\n}");
}

// A refusal must leave no trace: no answer, the record still "{}", no base and no event. All rows
// share one temporary folder, so a base or event left by one row could also fail a later row.
TEST_F(FlatJsonMerge, RefusalsWriteNothing) {
  struct Refusal {
    std::string name;
    std::string rel;
    bool folder;
    std::string local, remote;
    // Copies that cannot be read as a JSON object with unique keys are refused silently. Where
    // both copies parse but the merged result does not fit its record type, one warning is
    // expected.
    std::size_t warnings;
  };
  const std::vector<Refusal> refusals = {
      {"invalid JSON", "settings.json", false, R"({"version": 2,)", R"({"version": 2})", 0},
      {"an array", "settings.json", false, R"({"version": 2, "name": "N"})", "[]", 0},
      {"a duplicate key", "settings.json", false,
       R"({"version": 2, "name": "N", "name": "M"})", R"({"version": 2, "name": "N"})", 0},
      {"not UTF-8", "settings.json", false, "{\"version\": 2, \"name\": \"\xff\"}",
       R"({"version": 2, "name": "N"})", 0},
      {"merged folder record without title", ".folder.json", true, R"({"ulid": "01F"})",
       R"({"ulid": "01F"})", 1},
      {"merged settings with a mistyped field", "settings.json", false,
       R"({"version": 2, "name": "N", "author": 5})", R"({"version": 2, "name": "N"})", 1},
  };
  for (const Refusal& r : refusals) {
    // Created anew for each row, so the warning count starts at zero.
    LogCapture logs;
    EXPECT_EQ(merge(r.rel, r.folder, std::nullopt, r.local, r.remote), std::nullopt) << r.name;
    EXPECT_EQ(read_file(project_manager::node_path(root(), r.rel)), "{}") << r.name;
    EXPECT_FALSE(fs::exists(base_path(r.rel, r.folder))) << r.name;
    EXPECT_EQ(logs.count(LogLevel::warn), r.warnings) << r.name;
    EXPECT_TRUE(events_.empty()) << r.name;
  }
}

TEST_F(FlatJsonMerge, MissingCopyRefusesSilently) {
  LogCapture logs;
  write_file(root() / "settings.json", "{}");
  // Calls the merge directly, because the fixture's helper would create both copies.
  EXPECT_EQ(merge_flat_json(root(), cache(), "settings.json", false, root() / "missing1",
                            root() / "missing2", host_),
            std::nullopt);
  EXPECT_EQ(logs.records().size(), 0u);
}

TEST_F(FlatJsonMerge, FailedBaseWriteStillAnswersKeys) {
  // A plain file occupies the folder's path, so the base cannot be stored while the project itself
  // stays writable.
  write_file(cache() / "sync-base", "a file where the folder should be");
  LogCapture logs;
  auto keys = merge("settings.json", false, std::nullopt, R"({"version": 2, "name": "A"})",
                    R"({"version": 2, "name": "B"})");
  // The merge still counts as done: the conflicting key is returned and the record is written with
  // the local name, and the lost base shows only as a warning.
  EXPECT_EQ(keys, Keys{"name"});
  EXPECT_EQ(read_file(root() / "settings.json"), "{\n  \"name\": \"A\",\n  \"version\": 2\n}");
  // Guards the access to the first record below.
  ASSERT_EQ(logs.count(LogLevel::warn), 1u);
  EXPECT_TRUE(logs.records()[0].message.starts_with(
      "cloud-sync: could not record the agreed settings.json: "))
      << logs.records()[0].message;
}

TEST_F(FlatJsonMerge, FailedTargetWriteAnswersNone) {
  // The record's folder is gone, so the atomic write cannot place its temporary file.
  const fs::path copy1 = tmp_ / "copy1", copy2 = tmp_ / "copy2";
  write_file(copy1, R"({"ulid": "01F", "title": "T"})");
  write_file(copy2, R"({"ulid": "01F", "title": "T"})");
  LogCapture logs;
  EXPECT_EQ(merge_flat_json(root(), cache(), "Gone/.folder.json", true, copy1, copy2, host_),
            std::nullopt);
  ASSERT_EQ(logs.count(LogLevel::warn), 1u);
  EXPECT_TRUE(logs.records()[0].message.starts_with(
      "cloud-sync: could not write the field-merged Gone/.folder.json: I/O error writing "));
  // The base must not be stored when the record was not written; it would otherwise name a state
  // as agreed that the project never received.
  EXPECT_FALSE(fs::exists(cache() / "sync-base"));
}

// Equality decides whether a side changed a key, so it follows the stored value: integer 1 is not
// float 1.0, while 1.0 and 1.00 are the same float. Member order is ignored, array order is not.
TEST(JsonValuesEqual, StoredFormAndKeySets) {
  auto v = [](std::string_view text) { return *util_io::json::parse(text); };
  EXPECT_FALSE(json_values_equal(v("1"), v("1.0")));
  EXPECT_FALSE(json_values_equal(v("-1"), v("-1.0")));
  EXPECT_TRUE(json_values_equal(v("1.0"), v("1.00")));
  EXPECT_TRUE(json_values_equal(v(R"({"a": 1, "b": [2]})"), v(R"({"b": [2], "a": 1})")));
  // A member that is null differs from one that is absent.
  EXPECT_FALSE(json_values_equal(v(R"({"a": 1})"), v(R"({"a": 1, "b": null})")));
  EXPECT_FALSE(json_values_equal(v("[1, 2]"), v("[2, 1]")));
  // Precomposed and combining forms of the same letter differ, so strings are compared without
  // Unicode normalisation.
  EXPECT_FALSE(json_values_equal(v(R"("\u00e9")"), v(R"("e\u0301")")));
}

}  // namespace
}  // namespace velmora::cloud_sync
