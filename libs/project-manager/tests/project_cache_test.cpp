// The small files of the cache folder: base copies, the backup-folder override, and the
// verified copy; and where the path module puts them.
#include <gtest/gtest.h>

#include "lifecycle_fixture.hpp"
#include "velmora/project-manager/paths.hpp"
#include "velmora/project-manager/project_cache.hpp"
#include "velmora/util-io/ulid.hpp"

namespace velmora::project_manager {
namespace {

using namespace lifecycle_testing;

// A well-formed ULID of 26 characters, for the tests that need an id which is accepted as a file
// name.
constexpr std::string_view kDocId = "01ARZ3NDEKTSV4RRFFQ69G5FAV";

// Compares computed paths only; none of these folders has to exist. The expected values are
// spelled out because files already on a disk are found by these names, so changing one would cut
// them off.
TEST(ProjectPaths, project_and_cache_files_have_fixed_names) {
  const fs::path root = "/p/Novel.velmora";
  const fs::path cache = "/data/projects/ID";
  EXPECT_EQ(index_db_path(root, cache), "/data/projects/ID/index.sqlite");
  // Without a cache folder the index falls back to the .velmora folder inside the project.
  EXPECT_EQ(index_db_path(root, std::nullopt), "/p/Novel.velmora/.velmora/index.sqlite");
  EXPECT_EQ(project_cache_path("/data", "ID"), cache);
  EXPECT_EQ(sync_base_doc_path(cache, "01ARZ3NDEKTSV4RRFFQ69G5FAV"),
            "/data/projects/ID/sync-base/01ARZ3NDEKTSV4RRFFQ69G5FAV.md");
  EXPECT_EQ(sync_base_layout_path(cache), "/data/projects/ID/sync-base/__project_layout__.json");
  EXPECT_EQ(sync_base_settings_path(cache), "/data/projects/ID/sync-base/__settings__.json");
  // The folder's path has to fit into one file name, so / becomes %2F. The % sign is escaped as
  // well, to %25; otherwise a folder named One%2FTwo and a folder Two inside One would share a
  // file.
  EXPECT_EQ(sync_base_path_for(cache, "Part/One%"),
            "/data/projects/ID/sync-base/__folder__Part%2FOne%25.json");
  // A backslash is escaped like a slash, while the two bytes of the accented letter pass through
  // unchanged.
  EXPECT_EQ(escape_sync_base_rel_path("a\\b/c%d\xC3\xA9"), "a%5Cb%2Fc%25d\xC3\xA9");
  EXPECT_EQ(backup_dir_override_path(cache), "/data/projects/ID/backup-dir");
  EXPECT_EQ(agent_permission_path(cache), "/data/projects/ID/agent-permission");
  EXPECT_EQ(agent_activity_path(cache), "/data/projects/ID/agent-activity.jsonl");
  EXPECT_EQ(project_id_marker_path(root, "ID"), "/p/Novel.velmora/.velmora-id-ID");
  EXPECT_EQ(corrupt_layout_copy_path(root, "2024-01-02T03-04-05"),
            "/p/Novel.velmora/project.json.corrupt-2024-01-02T03-04-05");
  EXPECT_EQ(comment_store_path(root, "U"), "/p/Novel.velmora/.velmora/comments/U.json");
  // The slash and the colon each turn into a dash and the space stays, so A/B: C gives A-B- C.
  EXPECT_EQ(project_folder_for_name("/p", "A/B: C"), "/p/A-B- C.velmora");
  // Only dots and spaces leave nothing to use as a name, and taken literally the two dots would
  // mean the parent folder.
  EXPECT_EQ(project_folder_for_name("/p", " .. "), "/p/Untitled.velmora");
}

TEST(SyncBase, copies_are_written_whole_and_read_back) {
  TempDir tmp;
  const fs::path cache = tmp / "cache";
  // Nothing has been written yet, not even the cache folder, so a missing copy reads as none. The
  // write that follows has to make the folders it needs.
  EXPECT_FALSE(read_sync_base_doc(cache, kDocId));
  ASSERT_TRUE(write_sync_base(cache, kDocId, "---\nid: x\n---\nbody"));
  EXPECT_EQ(read_sync_base_doc(cache, kDocId), "---\nid: x\n---\nbody");
  ASSERT_TRUE(write_sync_base_settings(cache, "{}"));
  EXPECT_EQ(read_file(sync_base_settings_path(cache)), "{}");
  ASSERT_TRUE(write_sync_base_folder(cache, "Part/One%", "{\"ulid\":\"u\"}"));
  EXPECT_EQ(read_file(cache / "sync-base/__folder__Part%2FOne%25.json"), "{\"ulid\":\"u\"}");
  write_file(sync_base_layout_path(cache), "layout");
  EXPECT_EQ(read_sync_base_layout(cache), "layout");
}

TEST(SyncBase, a_failed_write_names_the_target) {
  TempDir tmp;
  const fs::path cache = tmp / "cache";
  // The path comes as an optional, and reading it with * is allowed here because the id is well
  // formed.
  fs::create_directories(*sync_base_doc_path(cache, kDocId));  // a folder where the copy goes
  auto written = write_sync_base(cache, kDocId, "text");
  ASSERT_FALSE(written);
  EXPECT_TRUE(written.error().message().starts_with("I/O error writing ")) << written.error().message();
}

// Document ids come from front matter and callers: only a ULID may become a file name.
TEST(SyncBase, an_id_that_is_not_a_ulid_has_no_base_copy) {
  TempDir tmp;
  const fs::path cache = tmp / "data" / "projects" / "ID";
  fs::create_directories(cache);
  write_file(tmp / "data" / "x.md", "outside the cache");
  // Besides the paths there are near misses: lower case, one character too many, one too few, and
  // the letter I, which the alphabet lacks. The one starting with 8 is too large: 26 characters of
  // 5 bits make 130, so the first may not exceed 7 if the value is to fit into 128.
  for (const std::string_view id :
       {"../../x", "../x", "/etc/passwd", "01ARZ3NDEKTSV4RRFFQ69G5FA/", "01tee9izrwzac4eysvi77d8plv",
        "01ARZ3NDEKTSV4RRFFQ69G5FAVX", "01ARZ3NDEKTSV4RRFFQ69G5FA", "81ARZ3NDEKTSV4RRFFQ69G5FAV",
        "01ARZ3NDEKTSV4RRFFQ69G5FAI", "", "x"}) {
    EXPECT_FALSE(sync_base_doc_path(cache, id)) << id;
    EXPECT_FALSE(read_sync_base_doc(cache, id)) << id;
    EXPECT_FALSE(write_sync_base(cache, id, "hostile")) << id;
  }
  EXPECT_EQ(read_file(tmp / "data" / "x.md"), "outside the cache");
  // The refusal comes before any folder is made, so not even an empty sync-base is left.
  EXPECT_FALSE(fs::exists(cache / "sync-base"));
  // The largest value that fits, as the counterpart to the refused id that starts with 8.
  EXPECT_TRUE(util_io::is_well_formed_ulid("7ZZZZZZZZZZZZZZZZZZZZZZZZZ"));
}

TEST(BackupDirOverride, values_are_trimmed_and_blank_means_none) {
  TempDir tmp;
  const fs::path cache = tmp / "cache";
  EXPECT_FALSE(read_backup_dir_override(cache));
  ASSERT_TRUE(write_backup_dir_override(cache, "  /Volumes/B  "));
  // Reads the raw file, which shows that the spaces are removed on writing and not just on
  // reading.
  EXPECT_EQ(read_file(cache / "backup-dir"), "/Volumes/B");
  EXPECT_EQ(read_backup_dir_override(cache), "/Volumes/B");
  // No value and a value of spaces must end alike: the file stays, but empty, and an empty file
  // reads as no override.
  for (const std::optional<std::string>& cleared : {std::optional<std::string>(),
                                                     std::optional<std::string>("   ")}) {
    ASSERT_TRUE(write_backup_dir_override(cache, cleared));
    EXPECT_EQ(read_file(cache / "backup-dir"), "");
    EXPECT_FALSE(read_backup_dir_override(cache));
  }
}

TEST(CopyVerified, copies_and_reports_failures) {
  TempDir tmp;
  write_file(tmp / "from", "exact bytes\n");
  ASSERT_TRUE(copy_verified(tmp / "from", tmp / "to"));
  EXPECT_EQ(read_file(tmp / "to"), "exact bytes\n");
  auto missing = copy_verified(tmp / "absent", tmp / "to2");
  ASSERT_FALSE(missing);
  // A failed copy must not leave an empty or partial target that could later be taken for a good
  // one.
  EXPECT_FALSE(fs::exists(tmp / "to2"));
}

}  // namespace
}  // namespace velmora::project_manager
