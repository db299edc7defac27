// Where a project's backups go when the snapshot service does not choose: the path module's
// one rule for every caller.
#include <gtest/gtest.h>

#include "velmora/project-manager/paths.hpp"

namespace velmora::project_manager {
namespace {

namespace fs = std::filesystem;

TEST(ProjectBackupDir, the_override_then_the_default_parent_then_beside_the_project) {
  struct Case {
    fs::path root;
    std::string name;
    fs::path override_dir, default_parent, expected;
  };
  const Case cases[] = {
      {"/w/Novel.velmora", "Novel", "/b", "/parent", "/b/Novel"},
      {"/w/Novel.velmora", "Novel", "", "/parent", "/parent/Novel"},
      {"/w/Novel.velmora", "Novel", "", "", "/w/Velmora backups/Novel"},
      {"/w/Novel.velmora/", "Novel", "", "", "/w/Velmora backups/Novel"},
      {"/w/Novel.velmora", "A/B: C", "", "", "/w/Velmora backups/A-B- C"},
      {"/w/Novel.velmora", " .. ", "", "", "/w/Velmora backups/Untitled"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(project_backup_dir(c.root, c.name, c.override_dir, c.default_parent), c.expected) << c.root;
  }
  EXPECT_EQ(cache_folders_path("/data"), "/data/projects");
}

}  // namespace
}  // namespace velmora::project_manager
