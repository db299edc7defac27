// The background download against a real HTTP server on loopback: the status gate, the size
// cap (announced and received), redirects, and the schemes that are refused.
#include <gtest/gtest.h>

#include <variant>

#include "loopback_server.hpp"
#include "velmora/command-api/url_download.hpp"

namespace velmora::command_api {
namespace {

using language_pack::testing::LoopbackServer;
using language_pack::testing::Route;

// Registers routes on a loopback server, downloads from them with download_url, and compares
// either the whole body or the error's kind and message. Answers that are the same on each run go
// through a table and are matched exactly. Failures whose text depends on chunk sizes or on the
// transport are matched by the fixed parts of their message.
TEST(UrlDownload, AnswersTheBodyOrTheFailureTheWriterIsShown) {
  constexpr std::uint64_t cap = 4096;
  LoopbackServer server;
  server.route("/small.png", {200, "PNG bytes"});
  server.route("/at-cap", {200, std::string(cap, 'x')});
  server.route("/over-cap", {200, std::string(cap + 1, 'x')});
  server.route("/over-cap-unannounced", {.status = 200, .body = std::string(cap + 1, 'x'), .content_length = false});
  // Announces 4196 bytes but sends 10, so a refusal that names 4196 can only come from the
  // announced length.
  server.route("/announces-too-much", {.status = 200, .body = std::string(cap + 100, 'x'), .cut_after = 10});
  server.route("/moved", {.status = 302, .body = "", .location = server.url("/small.png")});
  server.route("/teapot", {599, "?"});
  // 3000 announced bytes are below the cap of 4096, so this one fails later, in the reading of the
  // body.
  server.route("/cut", {.status = 200, .body = std::string(3000, 'x'), .cut_after = 1000});
  struct Case {
    std::string url;
    // A string is the body of a successful download; a CommandError is the failure expected
    // instead.
    std::variant<std::string, CommandError> want;
  };
  const std::vector<Case> cases{
      {server.url("/small.png"), std::string("PNG bytes")},
      {server.url("/at-cap"), std::string(cap, 'x')},
      {server.url("/moved"), std::string("PNG bytes")},
      {server.url("/over-cap"), CommandError::invalid_input("file too large (4097 bytes, max 4096)")},
      {server.url("/announces-too-much"), CommandError::invalid_input("file too large (4196 bytes, max 4096)")},
      {server.url("/missing"), CommandError::internal("download failed: HTTP 404 Not Found")},
      {server.url("/teapot"), CommandError::internal("download failed: HTTP 599 <unknown status code>")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    auto got = download_url(c.url, cap);
    if (const auto* body = std::get_if<std::string>(&c.want)) {
      ASSERT_TRUE(got.has_value()) << got.error().message;
      EXPECT_EQ(std::string(got->begin(), got->end()), *body);
    } else {
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(got.error().kind, std::get<CommandError>(c.want).kind);
      EXPECT_EQ(got.error().message, std::get<CommandError>(c.want).message);
    }
  }

  // Without a Content-Length the count stops at the first chunk past the cap.
  auto unannounced = download_url(server.url("/over-cap-unannounced"), cap);
  ASSERT_FALSE(unannounced.has_value());
  EXPECT_EQ(unannounced.error().kind, ErrorKind::invalid_input);
  // The number in between depends on how the chunks arrive, so only the text around it is fixed.
  EXPECT_TRUE(unannounced.error().message.starts_with("file too large (")) << unannounced.error().message;
  EXPECT_TRUE(unannounced.error().message.ends_with(" bytes, max 4096)")) << unannounced.error().message;

  // A body cut short fails while reading; the announced length had passed the gate.
  auto cut = download_url(server.url("/cut"), cap);
  ASSERT_FALSE(cut.has_value());
  EXPECT_TRUE(cut.error().message.starts_with("download failed while reading body: ")) << cut.error().message;
}

TEST(UrlDownload, OnlyTheWebIsFetchedEvenThroughARedirect) {
  LoopbackServer server;
  server.route("/to-a-file", {.status = 302, .body = "", .location = "file:///etc/hostname"});
  // The middle URL starts as plain http and reaches file: only through its Location header, so a
  // check of the first URL's scheme alone would let it pass.
  for (const std::string& url : {std::string("file:///etc/hostname"), server.url("/to-a-file"), std::string("ftp://127.0.0.1/x")}) {
    SCOPED_TRACE(url);
    auto got = download_url(url);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().kind, ErrorKind::internal);
    EXPECT_TRUE(got.error().message.starts_with("download failed: ")) << got.error().message;
  }
  // Nothing is expected to listen on port 1, so this covers a failure to connect, where no HTTP
  // status exists to report.
  auto nobody = download_url("http://127.0.0.1:1/x");
  ASSERT_FALSE(nobody.has_value());
  EXPECT_TRUE(nobody.error().message.starts_with("download failed: ")) << nobody.error().message;
}

TEST(UrlDownload, TheLimitsAreThoseTheInterfaceIsPromised) {
  // 100 * 1024 * 1024 bytes, that is 100 MiB.
  EXPECT_EQ(kMaxDownloadBytes, 104857600u);
  EXPECT_EQ(kDownloadTimeLimit, std::chrono::seconds(30));
  EXPECT_EQ(http_reason_phrase(404), "Not Found");
  // An unlisted code gets a placeholder, not an empty string, which keeps messages such as the one
  // for 599 above readable.
  EXPECT_EQ(http_reason_phrase(999), "<unknown status code>");
}

}  // namespace
}  // namespace velmora::command_api
