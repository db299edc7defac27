#include "velmora/command-api/conflict_copy.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace velmora::command_api {
namespace {

struct NameCase {
  std::string_view rel_path;
  bool conflict_copy;
};

TEST(ConflictCopyName, recognises_the_names_sync_tools_give_their_copies) {
  const NameCase cases[] = {
      // Dropbox, Google Drive, Syncthing, OneDrive
      {"Scene (conflicted copy 2024-05-01).md", true},
      {"Draft/Scene (Jo's conflicted copy).md", true},
      {"Scene (conflict copy).md", true},
      {"Scene.sync-conflict-X1Y2Z3.md", true},
      {"Scene.sync-conflict-20240501-101010-ABCDEFG.md", true},
      {"Scene-DESKTOP-4F2K9Q.md", true},
      // the part after the stem's last '-'
      {"Scene-ABC123.md", true},
      {"My-Scene-AB12CD.md", true},
      {"Part One/Scene-ZZZZZ9.md", true},
      {"Scene-abc123.md", false},     // no upper-case letter
      {"Scene-ABCDEF.md", false},     // no digit
      {"Scene-AB12.md", false},       // too short
      {"Scene-AB12CD-x.md", false},   // only the last part counts
      {"Scene-AB_2CD.md", false},     // not letters and digits only
      {"Scene AB12CD.md", false},     // no '-'
      {"AB12CD-Scene.md", false},
      {"Scene.md", false},
      {"Chapter 2.md", false},
      // the folder's name is not the file stem
      {"Act-AB12CD/Scene.md", false},
      {"Act-DESKTOP-1/Scene.md", false},
      // rclone bisync, suffix kept before the extension
      {"Scene..path1.md", true},
      {"Scene..path2.md", true},
      {"Scene.conflict1.md", true},
      {"Scene.conflict12.md", true},
      {"Scene.conflict.md", false},
      {"Scene..path3.md", false},
      {"..path1.md", false},
      // rclone bisync, suffix after the extension
      {"Scene.md..path1", true},
      {"Scene.md..path2", true},
      {"Scene.md.conflict1", true},
      {"Scene.md.conflict2", true},
      {"Notes/Scene.md.conflict3", true},
  };
  for (const NameCase& c : cases) {
    EXPECT_EQ(is_conflict_copy_name(c.rel_path), c.conflict_copy) << c.rel_path;
  }
}

TEST(ConflictCopyName, a_suffixed_copy_must_come_from_a_markdown_file) {
  const NameCase cases[] = {
      {"Scene.md..path1", true},
      {"Scene.md..path2", true},
      {"Scene.md.conflict1", true},
      {"Act/Scene.md.conflict10", true},
      {"Scene.md", false},
      {"Scene.md.conflict", false},
      {"Scene.md.conflictX", false},
      {".md..path1", false},
      {"cover.png..path1", false},
      {"cover.png.conflict1", false},
      {"Scene.conflict1.md", false},  // still ends in ".md": an ordinary document name
      {"Scene.md..path1/inner.txt", false},
  };
  for (const NameCase& c : cases) {
    EXPECT_EQ(is_suffixed_markdown_conflict_copy(c.rel_path), c.conflict_copy) << c.rel_path;
  }
}

}  // namespace
}  // namespace velmora::command_api
