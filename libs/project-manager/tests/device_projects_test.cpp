// Listing the project folders of the device's projects folder.
#include <gtest/gtest.h>

#include "lifecycle_fixture.hpp"
#include "velmora/project-manager/lifecycle.hpp"

namespace velmora::project_manager {
namespace {

using namespace lifecycle_testing;

// Fills a temporary folder with entries that should and should not be listed, then calls
// next_device_project on one directory iterator until it returns nothing. Each result gives a
// folder name and a shown name. The pairs are sorted before comparing, because a directory
// iterator yields entries in no fixed order.
TEST(DeviceProjects, lists_velmora_folders_under_their_settings_name_or_stem) {
  TempDir tmp;
  write_settings(tmp / "Draft.velmora", "The Real Name");
  fs::create_directories(tmp / "Stem Only.velmora");
  write_settings(tmp / "Nameless.velmora", "");
  write_file(tmp / "Unreadable.velmora/settings.json", "{ nope");
  write_file(tmp / "file.velmora", "a file, not a folder");
  fs::create_directories(tmp / "NoExtension");
  fs::create_directories(tmp / "Caps.VELMORA");
  // For std::filesystem a name that is just a leading dot and letters has no extension, and this
  // entry is not expected in the list.
  fs::create_directories(tmp / ".velmora");
  fs::create_directory_symlink(tmp / "Stem Only.velmora", tmp / "Linked.velmora");

  fs::directory_iterator listing(tmp.path());
  std::vector<std::pair<std::string, std::string>> found;
  while (auto p = next_device_project(listing)) {
    EXPECT_EQ(p->root.parent_path(), tmp.path());
    found.emplace_back(p->root.filename().string(), p->name);
  }
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::pair<std::string, std::string>>{
                       {"Draft.velmora", "The Real Name"},
                       {"Linked.velmora", "Linked"},
                       {"Nameless.velmora", "Nameless"},
                       {"Stem Only.velmora", "Stem Only"},
                       {"Unreadable.velmora", "Unreadable"},
                   }));
  EXPECT_FALSE(next_device_project(listing));
}

}  // namespace
}  // namespace velmora::project_manager
