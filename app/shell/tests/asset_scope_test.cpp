/*
 * Tests which files the asset scope admits, how a URL path becomes a file path, and how a Range
 * header is read. The scope test builds a real folder tree with symbolic links and resolves each
 * path against it, since the outcome depends on where links lead and on what exists on disk. The
 * other two tests are pure tables of input and expected result and touch no files.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "velmora/shell/asset_scope.hpp"
#include "velmora/shell/http_range.hpp"
#include "velmora/util-io/testing/temp_dir.hpp"

namespace velmora::shell {
namespace {

namespace fs = std::filesystem;
using util_io::testing::TempDir;
using util_io::testing::write_file;

// Members initialise in declaration order, so `dir` must stay first: both paths are built from it.
// The tree puts a file at each depth around the limits, plus links that stay inside, lead to an
// outside file, and lead to an outside folder.
struct ScopeFixture {
  TempDir dir;
  fs::path data = dir / "data";
  fs::path outside = dir / "outside";
  ScopeFixture() {
    write_file(data / "settings.json", "{}");
    write_file(data / "backgrounds/background.jpg", "jpg");
    write_file(data / "backgrounds/deep/inner.jpg", "jpg");
    write_file(data / "ambient-sounds/rain.ogg", "ogg");
    write_file(data / "ambient-sounds/pack/rain.ogg", "ogg");
    write_file(data / "ambient-sounds/pack/sub/rain.ogg", "ogg");
    write_file(outside / "secret.txt", "secret");
    fs::create_symlink(outside / "secret.txt", data / "backgrounds/link-out.jpg");
    fs::create_symlink(data / "backgrounds/background.jpg", data / "backgrounds/link-in.jpg");
    fs::create_symlink(outside, data / "ambient-sounds/outside-pack");
  }
};

TEST(AssetScope, AdmitsOnlyItsFoldersAtTheirDepthsOnTheCanonicalPath) {
  ScopeFixture f;
  AssetScope scope(f.data);
  struct Case {
    std::string rel;  // under the data folder, or absolute when it starts with '/'
    // Empty means the path must be admitted.
    std::optional<AssetRefusal> refusal;
  };
  // The two refusals differ by place: a path outside the permitted folders or depths is forbidden
  // even when the file exists, as with settings.json, while not_found is for a permitted place
  // that holds no regular file.
  const Case cases[] = {
      {"backgrounds/background.jpg", std::nullopt},
      {"backgrounds/link-in.jpg", std::nullopt},                    // a link that stays inside
      {"ambient-sounds/rain.ogg", std::nullopt},                    // depth one
      {"ambient-sounds/pack/rain.ogg", std::nullopt},               // depth two
      {"ambient-sounds/pack/sub/rain.ogg", AssetRefusal::forbidden},  // depth three
      {"backgrounds/deep/inner.jpg", AssetRefusal::forbidden},      // depth two under backgrounds
      {"backgrounds/link-out.jpg", AssetRefusal::forbidden},        // a link leading out
      {"ambient-sounds/outside-pack/secret.txt", AssetRefusal::forbidden},
      {"backgrounds/../settings.json", AssetRefusal::forbidden},
      {"backgrounds/../../outside/secret.txt", AssetRefusal::forbidden},
      {"settings.json", AssetRefusal::forbidden},
      {"backgrounds", AssetRefusal::forbidden},
      {"backgrounds/missing.jpg", AssetRefusal::not_found},
      {"ambient-sounds/pack", AssetRefusal::not_found},  // a folder is no file
      {"/etc/passwd", AssetRefusal::forbidden},
  };
  for (const auto& c : cases) {
    fs::path requested = c.rel.starts_with('/') ? fs::path(c.rel) : f.data / c.rel;
    auto got = scope.resolve(requested);
    if (c.refusal) {
      ASSERT_FALSE(got.has_value()) << c.rel;
      EXPECT_EQ(got.error(), *c.refusal) << c.rel;
    } else {
      ASSERT_TRUE(got.has_value()) << c.rel;
      // The data folder is made canonical before comparing, because the temporary directory may
      // itself be reached through a link and the prefixes would then differ.
      EXPECT_TRUE(got->string().starts_with(fs::canonical(f.data).string())) << c.rel;
    }
  }
  EXPECT_FALSE(scope.resolve("backgrounds/background.jpg").has_value()) << "a relative path";
}

// One leading slash belongs to the URL and the decoded rest must be absolute: "/%2Fhome" and
// "//home" both give "/home", while "/relative/x" leaves "relative/x" and is refused. A cut-off
// escape such as "%2" and an encoded zero byte are refused too.
TEST(AssetScope, UrlPathsArePercentDecodedAbsolutePaths) {
  EXPECT_EQ(asset_path_from_url_path("/%2Fhome%2Fw%2Fa%20b.jpg").value(), fs::path("/home/w/a b.jpg"));
  EXPECT_EQ(asset_path_from_url_path("//home/w/x.ogg").value(), fs::path("/home/w/x.ogg"));
  EXPECT_FALSE(asset_path_from_url_path("/relative/x").has_value());
  EXPECT_FALSE(asset_path_from_url_path("/%2Fa%2").has_value());
  EXPECT_FALSE(asset_path_from_url_path("/%2Fa%00b").has_value());
  EXPECT_FALSE(asset_path_from_url_path("").has_value());
}

TEST(HttpRange, SingleRangesAreServedAndTheRestIsWholeOrUnsatisfiable) {
  struct Case {
    std::optional<std::string> header;
    std::uint64_t size;
    RangeKind kind;
    // Both ends are inclusive, so {0, 99} is 100 bytes.
    ByteRange range;
  };
  // A suffix counts back from the end: "-100" of 1000 starts at 1000 - 100 = 900, and "-5000" is
  // clamped to start at 0. A range with no byte inside the file is unsatisfiable, whereas
  // reversed, multiple, foreign-unit or unreadable ranges fall back to the whole file.
  const Case cases[] = {
      {std::nullopt, 1000, RangeKind::whole, {}},
      {"bytes=0-99", 1000, RangeKind::partial, {0, 99}},
      {"bytes=500-", 1000, RangeKind::partial, {500, 999}},
      {"bytes=-100", 1000, RangeKind::partial, {900, 999}},
      {"bytes=-5000", 1000, RangeKind::partial, {0, 999}},
      {"bytes=900-5000", 1000, RangeKind::partial, {900, 999}},
      {"bytes=1000-", 1000, RangeKind::unsatisfiable, {}},
      {"bytes=-0", 1000, RangeKind::unsatisfiable, {}},
      {"bytes=0-", 0, RangeKind::unsatisfiable, {}},
      {"bytes=5-1", 1000, RangeKind::whole, {}},
      {"bytes=0-1,5-9", 1000, RangeKind::whole, {}},
      {"items=0-1", 1000, RangeKind::whole, {}},
      {"bytes=a-b", 1000, RangeKind::whole, {}},
  };
  for (const auto& c : cases) {
    auto got = parse_range(c.header ? std::optional<std::string_view>(*c.header) : std::nullopt, c.size);
    EXPECT_EQ(got.kind, c.kind) << c.header.value_or("(none)");
    // The range is compared for partial results alone; the other kinds make no promise about it
    // here.
    if (c.kind == RangeKind::partial) {
      EXPECT_EQ(got.range, c.range) << *c.header;
    }
  }
  EXPECT_EQ(content_range({900, 999}, 1000), "bytes 900-999/1000");
}

}  // namespace
}  // namespace velmora::shell
