/*
 * Unpacks small in-memory archives into temporary folders and checks which names and contents
 * result and which inputs are refused.
 */
#include <gtest/gtest.h>

#include "road_fixture.hpp"

namespace velmora::language_pack::testing {
namespace {

namespace fs = std::filesystem;

TEST(UnpackFlat, EntriesLandUnderTheirLastComponent) {
  util_io::testing::TempDir dir;
  util_io::testing::write_file(dir.path() / "keep.txt", "mine");
  // Both a.json entries land on one name and the later one wins. The folder entry becomes a
  // regular file called top, and the symlink is not recreated as a link.
  const std::string archive = make_tar_gz({{"top/", "", AE_IFDIR},
                                           {"top/deep/a.json", "first"},
                                           {"other/a.json", "second"},
                                           {"top/link", "", AE_IFLNK, "/etc/passwd"}});
  ASSERT_TRUE(unpack_flat(archive, dir.path()));
  EXPECT_EQ(slurp(dir.path() / "a.json"), "second");
  EXPECT_EQ(slurp(dir.path() / "keep.txt"), "mine");
  EXPECT_TRUE(fs::is_regular_file(dir.path() / "top"));
  EXPECT_FALSE(fs::is_symlink(dir.path() / "link"));
  EXPECT_EQ(slurp(dir.path() / "link"), "");
}

TEST(UnpackFlat, NamesWithoutAFileAndLinksInTheFolderAreRefused) {
  // None of these ends in a usable file name: "a/.." ends in a step upwards, the others hold only
  // dots or slashes.
  for (const char* bad : {".", "./", "a/..", "/"}) {
    util_io::testing::TempDir dir;
    auto result = unpack_flat(make_tar_gz({{bad, "x"}}), dir.path());
    ASSERT_FALSE(result) << bad;
    EXPECT_EQ(result.error().rfind("entry without a file name", 0), 0u) << result.error();
  }
  util_io::testing::TempDir dir;
  util_io::testing::write_file(dir.path() / "target", "safe");
  // Following this link would overwrite target, so the unpacking must fail and leave its text
  // alone.
  fs::create_symlink(dir.path() / "target", dir.path() / "a.json");
  EXPECT_FALSE(unpack_flat(make_tar_gz({{"a.json", "overwritten"}}), dir.path()));
  EXPECT_EQ(slurp(dir.path() / "target"), "safe");
  EXPECT_FALSE(unpack_flat("not an archive", dir.path()));
}

}  // namespace
}  // namespace velmora::language_pack::testing
