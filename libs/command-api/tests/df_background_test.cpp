// The stored background: extension normalisation, the one file it replaces, and clearing.
#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include "velmora/command-api/df_background.hpp"
#include "velmora/util-io/testing/temp_dir.hpp"

namespace velmora::command_api {
namespace {

namespace fs = std::filesystem;
using util_io::testing::read_file;
using util_io::testing::TempDir;
using util_io::testing::write_file;

// Directory iteration has no fixed order, so the names are sorted before they are compared. The
// sort goes by byte value, which puts capitals first: "Background.png" comes before
// "background.dir" in the lists expected below.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(DfBackground, ExtensionsAreNormalisedOrRefusedAsGiven) {
  struct Case {
    std::string ext;
    std::optional<std::string> stored;
  };
  // An empty `stored` means the extension is refused. "..png" shows that more than one leading dot
  // is dropped, and "JPEG" that only the case changes: it stays "jpeg" and is not folded into
  // "jpg".
  const std::vector<Case> cases{{"png", "background.png"},   {".PNG", "background.png"}, {"..png", "background.png"},
                                {"JPEG", "background.jpeg"}, {"jpg", "background.jpg"},  {"WebM", "background.webm"},
                                {"gif", std::nullopt},       {"mov", std::nullopt},      {"", std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ext);
    TempDir dir;
    const std::vector<std::uint8_t> bytes{1, 2, 3};
    auto saved = save_df_background(dir / "backgrounds", bytes, c.ext);
    if (c.stored) {
      ASSERT_TRUE(saved.has_value()) << saved.error().message;
      EXPECT_EQ(*saved, *c.stored);
      EXPECT_EQ(read_file(dir / "backgrounds" / *c.stored), std::string("\x01\x02\x03"));
    } else {
      ASSERT_FALSE(saved.has_value());
      EXPECT_EQ(saved.error().kind, ErrorKind::invalid_input);
      EXPECT_EQ(saved.error().message, "unsupported background format: " + c.ext);
      // The refusal has to come before the folder is created, which the fresh TempDir of each case
      // makes visible.
      EXPECT_FALSE(fs::exists(dir / "backgrounds"));
    }
  }
}

TEST(DfBackground, ASaveReplacesEveryBackgroundAndNothingElse) {
  TempDir dir;
  const fs::path folder = backgrounds_dir(dir.path());
  EXPECT_EQ(folder, dir / "backgrounds");
  // A directory that carries the matching stem: clearing must pass over it.
  fs::create_directories(folder / "background.dir");
  // Only the first two have exactly the stem "background" and go. "Background.png" differs in case
  // and "background.old.png" has the stem "background.old", so both stay. This needs a
  // case-sensitive file system, since otherwise "Background.png" and the saved "background.png"
  // would be one file.
  for (const char* name : {"background.mp4", "background", "Background.png", "background.old.png", "notes.txt"}) {
    write_file(folder / name, "old");
  }
  auto saved = save_df_background(folder, {}, "png");
  ASSERT_TRUE(saved.has_value()) << saved.error().message;
  EXPECT_EQ(read_file(folder / "background.png"), "");  // an empty array writes an empty file
  EXPECT_THAT(names_in(folder), ::testing::ElementsAre("Background.png", "background.dir", "background.old.png",
                                                       "background.png", "notes.txt"));
  // Called directly, the clearing makes no exception for the background saved last.
  remove_previous_backgrounds(folder);
  EXPECT_THAT(names_in(folder), ::testing::ElementsAre("Background.png", "background.dir", "background.old.png", "notes.txt"));
  // Clearing where there is no folder creates nothing.
  remove_previous_backgrounds(dir / "nowhere");
  EXPECT_FALSE(fs::exists(dir / "nowhere"));
}

TEST(DfBackground, AFolderThatCannotBeMadeIsAnIoError) {
  TempDir dir;
  // A regular file stands where a parent folder would have to be, so creating the folder fails.
  write_file(dir / "blocker", "x");
  auto saved = save_df_background(dir / "blocker" / "backgrounds", {}, "png");
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error().kind, ErrorKind::io);
}

}  // namespace
}  // namespace velmora::command_api
