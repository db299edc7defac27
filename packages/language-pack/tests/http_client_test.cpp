// The two clients' options the engines rely on: streamed local replies with their idle limit and
// failure kinds, and the download's total bound and status hook.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "loopback_server.hpp"
#include "velmora/language-pack/download.hpp"
#include "velmora/language-pack/http_call.hpp"

namespace velmora::language_pack {
namespace {

using namespace std::chrono_literals;
using testing::LoopbackServer;
using testing::Route;
using Kind = HttpCallError::Kind;

// One call accepts each chunk and must see the whole text. The other returns false from the
// handler and must come back as a successful reply marked stopped, not as an error.
TEST(HttpRequest, StreamsTheReplyAndStopsWhenAsked) {
  LoopbackServer server;
  server.route("/s", Route{200, "line one\nline two\n"});
  std::string seen;
  HttpCall call{.url = server.url("/s")};
  call.on_chunk = [&](std::string_view chunk) {
    seen.append(chunk);
    return true;
  };
  auto whole = http_request(call);
  ASSERT_TRUE(whole) << whole.error().text;
  EXPECT_EQ(whole->status, 200);
  EXPECT_FALSE(whole->stopped);
  EXPECT_EQ(seen, "line one\nline two\n");
  // The text went to on_chunk, so it must not be collected in the body as well.
  EXPECT_TRUE(whole->body.empty());

  call.on_chunk = [](std::string_view) { return false; };
  auto stopped = http_request(call);
  ASSERT_TRUE(stopped) << stopped.error().text;
  EXPECT_TRUE(stopped->stopped);
}

// Each case leaves one limit to end the call. Two routes send 2 of 6 bytes and then stall: an idle
// limit of 300 ms fires long before the 5000 ms timeout, and with idle at 0 the 300 ms timeout
// does. The third sends 100 bytes against a maximum of 10.
TEST(HttpRequest, FailuresSayWhichLimitEndedThem) {
  struct Case {
    const char* name;
    Route route;
    std::chrono::milliseconds timeout, idle;
    std::uint64_t max_reply;
    Kind kind;
    std::string text_start;
  } cases[] = {
      {"stalled, idle limit", Route{200, "abcdef", true, std::string::npos, 2}, 5000ms, 300ms, 1000, Kind::idle,
       "no data received"},
      {"stalled, total", Route{200, "abcdef", true, std::string::npos, 2}, 300ms, 0ms, 1000, Kind::timed_out,
       "Operation timed out"},
      {"too large", Route{200, std::string(100, 'x')}, 5000ms, 0ms, 10, Kind::too_large, "reply larger than 10 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer server;  // one each: a stalled answer holds the server's only thread
    server.route("/x", c.route);
    HttpCall call{.url = server.url("/x"), .timeout = c.timeout, .max_reply = c.max_reply};
    call.idle = c.idle;
    const auto started = std::chrono::steady_clock::now();
    auto reply = http_request(call);
    // The bound lies under the 5000 ms timeout of the first and third cases, so a call that ended
    // only through that timeout fails here too.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 4s);
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error().kind, c.kind);
    EXPECT_TRUE(reply.error().text.starts_with(c.text_start)) << reply.error().text;
  }
}

// First a transfer that stalls after 2 bytes must end by the 300 ms total, well before the 5000 ms
// idle limit. Then error replies are refused from on_status, and http_get must hand back the
// hook's own error.
TEST(HttpGet, TheTotalBoundsASlowTransferAndTheStatusHookRefusesFirst) {
  {
    LoopbackServer server;
    server.route("/slow", Route{200, "abcdef", true, std::string::npos, 2});
    DownloadLimits limits;
    limits.idle_timeout = 5000ms;
    limits.total = 300ms;
    auto got = http_get(server.url("/slow"), limits, DownloadHandlers{});
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().text(), "HTTP error: request timed out after 300 ms");
  }
  LoopbackServer server;
  server.route("/gone", Route{404, "error page"});
  server.route("/empty", Route{410, ""});
  // One reply has a body and the other has none, so the hook is shown to run even when no chunk
  // would follow.
  for (const char* path : {"/gone", "/empty"}) {
    SCOPED_TRACE(path);
    std::vector<long> statuses;
    bool body_seen = false;
    DownloadHandlers handlers;
    handlers.on_status = [&](long status) -> std::expected<void, PackError> {
      statuses.push_back(status);
      // Refusing here must end the transfer before the error page reaches on_chunk, which
      // body_seen checks.
      return std::unexpected(PackError::http("refused " + std::to_string(status)));
    };
    handlers.on_chunk = [&](std::string_view) -> std::expected<void, PackError> {
      body_seen = true;
      return {};
    };
    auto got = http_get(server.url(path), DownloadLimits{}, handlers);
    ASSERT_FALSE(got);
    // The hook runs once per reply. If it had not run at all, at(0) below would throw instead of
    // reading past the end.
    EXPECT_EQ(statuses.size(), 1u);
    EXPECT_EQ(got.error().text(), "HTTP error: refused " + std::to_string(statuses.at(0)));
    EXPECT_FALSE(body_seen);
  }
}

}  // namespace
}  // namespace velmora::language_pack
