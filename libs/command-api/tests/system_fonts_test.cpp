// The font list through fontconfig, on a fixture configuration naming a folder of real fonts.
#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include <cstdlib>
#include <fstream>

#include "velmora/command-api/system_fonts.hpp"
#include "velmora/util-io/testing/temp_dir.hpp"

namespace velmora::command_api {
namespace {

namespace fs = std::filesystem;

// Builds a private font folder, cache and configuration in a temporary directory, points
// FONTCONFIG_FILE at that configuration and lists the fonts three times, changing the folder
// between the calls. The three results are checked only after the variable has been put back,
// because an ASSERT leaves the test at once and would otherwise leak the setting into later tests
// of the process.
TEST(SystemFonts, EachFamilyOnceSortedByteWiseAndAskedAfreshEachCall) {
  const fs::path dejavu = "/usr/share/fonts/truetype/dejavu";
  ASSERT_TRUE(fs::exists(dejavu / "DejaVuSans.ttf")) << "fonts-dejavu-core is needed";
  util_io::testing::TempDir dir;
  fs::create_directories(dir / "fonts");
  fs::create_directories(dir / "cache");
  // Two faces of one family and one of another.
  for (const char* f : {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSerif.ttf"}) {
    fs::copy_file(dejavu / f, dir / "fonts" / f);
  }
  {
    std::ofstream conf(dir / "fonts.conf");
    conf << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n  <dir>"
         << (dir / "fonts").string() << "</dir>\n  <cachedir>" << (dir / "cache").string() << "</cachedir>\n</fontconfig>\n";
  }
  const char* before = std::getenv("FONTCONFIG_FILE");
  // Copied because setenv may invalidate the pointer from getenv; afterwards `before` serves only
  // as a null test.
  const std::string saved = before ? before : "";
  ::setenv("FONTCONFIG_FILE", (dir / "fonts.conf").c_str(), 1);
  auto first = list_system_fonts();
  fs::copy_file(dejavu / "DejaVuSansMono.ttf", dir / "fonts" / "DejaVuSansMono.ttf");
  auto second = list_system_fonts();
  fs::remove_all(dir / "fonts");
  fs::create_directories(dir / "fonts");
  auto none = list_system_fonts();
  if (before) ::setenv("FONTCONFIG_FILE", saved.c_str(), 1);
  else ::unsetenv("FONTCONFIG_FILE");

  ASSERT_TRUE(first.has_value()) << first.error().message;
  EXPECT_THAT(*first, ::testing::ElementsAre("DejaVu Sans", "DejaVu Serif"));
  ASSERT_TRUE(second.has_value());
  // Sans sorts before Sans Mono as its prefix, and both before Serif because 'a' (0x61) is below
  // 'e' (0x65).
  EXPECT_THAT(*second, ::testing::ElementsAre("DejaVu Sans", "DejaVu Sans Mono", "DejaVu Serif"));
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->empty());
}

}  // namespace
}  // namespace velmora::command_api
