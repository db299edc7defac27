/*
 * Checks how names and paths are derived, from cleaning up free text to picking a path that is not
 * yet taken. The first three tests need no files, since the functions under test work on their
 * arguments; the last two create real ones, because settings or existing names change the outcome.
 */
#include "velmora/cloud-sync/project_names.hpp"

#include <gtest/gtest.h>

#include "velmora/util-io/testing/temp_dir.hpp"

namespace velmora::cloud_sync {
namespace {

namespace fs = std::filesystem;
using util_io::testing::TempDir;
using util_io::testing::write_file;

// "./.." becomes ". ..": the slash turns into a space, and the result is no longer made of dots
// alone, so it is kept. The explicit length 8 carries the NUL into the string, and the split
// literal after \xff stops the "b" from being read as another hex digit.
TEST(SafeProjectName, Table) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"My Novel", "My Novel"},
      {"a/: b", "a b"},
      {"  spaced \t out\n ", "spaced out"},
      {"What? \"Why\" <now> | a*b \\ c", "What Why now a b c"},
      {std::string("nul\0byte", 8), "nul byte"},
      {"wide\u3000space\u00a0here", "wide space here"},
      {"", "Project"},
      {"/:*?", "Project"},
      {".", "Project"},
      {"..", "Project"},
      {" .. ", "Project"},
      {"...", "Project"},
      {"./..", ". .."},
      {"…", "…"},
      {".hidden", ".hidden"},
      {"Ends with.", "Ends with."},
      {"bad\xff" "byte", "bad\uFFFD" "byte"},
  };
  for (const auto& [name, safe] : cases) EXPECT_EQ(safe_project_name(name), safe) << name;
}

TEST(RemoteProjectPath, StaysInsideTheBase) {
  EXPECT_EQ(remote_project_path("gdrive", "Velmora", "My Novel_2"), "gdrive:Velmora/My Novel_2");
  // Here a bad name is refused, not cleaned, because it has to match a folder on the remote
  // exactly.
  for (const char* folder : {"", ".", "..", "a/b", "a\\b", "../x"}) {
    auto path = remote_project_path("gdrive", "Velmora", folder);
    ASSERT_FALSE(path) << folder;
    EXPECT_NE(path.error().find("would not stay inside gdrive:Velmora"), std::string::npos);
  }
}

TEST(DownloadFolderPath, NamesAndNamesakesInsideTheParent) {
  const fs::path parent = "/home/w/Writing";
  EXPECT_EQ(download_folder_path(parent, "My: Novel", 1), parent / "My Novel.velmora");
  EXPECT_EQ(download_folder_path(parent, "My: Novel", 3), parent / "My Novel_3.velmora");
  EXPECT_EQ(download_folder_path(parent, "..", 1), parent / "Project.velmora");
  // Each slash turns into a space, so what would climb two levels is one ordinary folder name.
  EXPECT_EQ(download_folder_path(parent, "../../etc", 1), parent / ".. .. etc.velmora");
}

TEST(ProjectDisplayName, SettingsNameElseFolderName) {
  TempDir tmp;
  const fs::path named = tmp / "Folder.velmora";
  write_file(named / "settings.json", R"({"version": 2, "name": "The Long Night"})");
  EXPECT_EQ(project_display_name(named), "The Long Night");

  const fs::path unnamed = tmp / "Draft.velmora";
  // The file loads but its name is empty, so the folder name is used, without its extension.
  write_file(unnamed / "settings.json", R"({"version": 2, "name": ""})");
  EXPECT_EQ(project_display_name(unnamed), "Draft");
  EXPECT_EQ(project_display_name(tmp / "Draft.velmora/"), "Draft");
  EXPECT_EQ(project_display_name(tmp / "Broken.VELMORA"), "Broken.VELMORA");
  EXPECT_EQ(project_display_name(tmp / "Plain"), "Plain");
  EXPECT_EQ(project_display_name("/"), "");
  // The path ends in "..", which is no name of its own, so the result is empty just as for the
  // bare root.
  EXPECT_EQ(project_display_name(tmp / "a/.."), "");
}

TEST(BeforeKeepTheirsPath, FirstFreeNumberedName) {
  TempDir tmp;
  const fs::path target = tmp / "Part/Chapter.md";
  const fs::path archive = tmp / "conflicts";
  EXPECT_EQ(before_keep_theirs_path(archive, target), archive / "Chapter.md.before-keep-theirs");
  // Takes the first name, so the next call has to number its answer; numbers start at 2.
  write_file(archive / "Chapter.md.before-keep-theirs", "x");
  EXPECT_EQ(before_keep_theirs_path(archive, target), archive / "Chapter.md.before-keep-theirs.2");
  // A dangling link still occupies its name: a copy made there would land wherever it points.
  fs::create_symlink(tmp / "nowhere", archive / "Chapter.md.before-keep-theirs.2");
  EXPECT_EQ(before_keep_theirs_path(archive, target), archive / "Chapter.md.before-keep-theirs.3");
}

}  // namespace
}  // namespace velmora::cloud_sync
