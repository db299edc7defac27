/*
 * Tests the embedded interface files: lookup by URL path, brotli decompression, MIME types and the
 * content security policy. The bundle test compresses its sample with the external brotli tool, so
 * that program must be on the path when the tests run.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "velmora/shell/bundle.hpp"
#include "velmora/util-io/testing/temp_dir.hpp"

namespace velmora::shell {
namespace {

using util_io::testing::TempDir;

// Compresses `text` with the brotli tool, as the build does.
std::string brotli(const TempDir& dir, const std::string& text) {
  // Both file names are fixed, so a second call with the same directory overwrites the first
  // result; --force lets the tool do so.
  util_io::testing::write_file(dir / "in.txt", text);
  std::string cmd = "brotli --quality=11 --force --output='" + (dir / "in.br").string() + "' '" +
                    (dir / "in.txt").string() + "'";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
  return util_io::testing::read_file(dir / "in.br");
}

TEST(Bundle, FilesAreFoundByPathAndDecompressToTheBuiltBytes) {
  TempDir dir;
  std::string html = "<!doctype html><title>Velmora</title>" + std::string(5000, 'x');
  std::string compressed = brotli(dir, html);
  // The file entries hold pointers into `compressed`, which must therefore outlive them and the
  // bundle.
  auto* bytes = reinterpret_cast<const unsigned char*>(compressed.data());
  const BundleFile files[] = {{"index.html", bytes, compressed.size()},
                              {"assets/index-1a2b.js", bytes, compressed.size()}};
  Bundle bundle(files);
  // "/" stands for index.html. The assertion stops the test here rather than letting the next line
  // dereference null.
  ASSERT_NE(bundle.find("/"), nullptr);
  EXPECT_EQ(bundle.find("/")->path, "index.html");
  EXPECT_EQ(bundle.find("/assets/index-1a2b.js")->path, "assets/index-1a2b.js");
  EXPECT_EQ(bundle.find("/assets/missing.js"), nullptr);
  EXPECT_EQ(bundle.find("/../index.html"), nullptr);
  auto out = decompress(*bundle.find("/index.html"));
  ASSERT_TRUE(out.has_value()) << out.error();
  EXPECT_EQ(std::string(out->begin(), out->end()), html);

  // Half a stream must give an error, not the part decoded so far.
  const BundleFile broken{"index.html", bytes, compressed.size() / 2};
  EXPECT_FALSE(decompress(broken).has_value());
}

TEST(Bundle, MimeTypesFollowTheExtension) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"index.html", "text/html; charset=utf-8"},
      {"assets/index-1a2b.js", "text/javascript; charset=utf-8"},
      {"assets/index.CSS", "text/css; charset=utf-8"},
      {"fonts/Literata.woff2", "font/woff2"},
      {"icons/logo.svg", "image/svg+xml"},
      {"background.webm", "video/webm"},
      {"rain.ogg", "audio/ogg"},
      {"README", "application/octet-stream"},
      {"dir.d/file", "application/octet-stream"},
  };
  // The table covers an upper-case extension and a dot in a folder name, "dir.d/file", which must
  // not count as an extension.
  for (auto [path, type] : cases) EXPECT_EQ(mime_type_for(path), type) << path;
}

TEST(Bundle, ThePolicyAllowsOnlyTheOwnOriginForCode) {
  std::string csp = content_security_policy();
  EXPECT_NE(csp.find("default-src 'self'"), std::string::npos);
  // The closing semicolon matters: it proves 'self' is the last source in the directive.
  EXPECT_NE(csp.find("script-src 'self';"), std::string::npos);
  EXPECT_NE(csp.find("connect-src 'self' velmora-asset:;"), std::string::npos);
  EXPECT_NE(csp.find("object-src 'none'"), std::string::npos);
  // Each string is sought in the whole policy, so "*" rules out wildcards in every directive. The
  // last entry bars inline code for scripts alone and leaves other directives free.
  for (std::string_view loose : {"*", "http:", "https:", "'unsafe-eval'", "script-src 'self' 'unsafe-inline'"}) {
    EXPECT_EQ(csp.find(loose), std::string::npos) << loose;
  }
}

}  // namespace
}  // namespace velmora::shell
