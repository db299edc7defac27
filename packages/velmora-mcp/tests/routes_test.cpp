/*
 * Drives the endpoint's routes over real loopback connections: hello, call, bye and the long poll
 * for events. A recording host supplies the tool answers and keeps the session lists it was given,
 * so tests check both the HTTP reply and what the host learned. Sessions live in a table shared
 * with the fixture, which some tests read or feed with notices directly. Polls that must wait run
 * in std::async while the test thread triggers their end. Idle time comes from a clock the test
 * advances; poll times are real and checked with margins.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "endpoint_fixture.hpp"

namespace velmora::velmora_mcp {
namespace {

using namespace std::chrono_literals;
using testing::Endpoint;
using testing::http_request;

// The URIs go in unescaped, so they must hold no quotes or backslashes. For a and b the result is
// {"events":[{"uri":"a"},{"uri":"b"}]}; an empty list gives {"events":[]}.
std::string events_of(const std::vector<std::string>& uris) {
  std::string out = R"({"events":[)";
  for (std::size_t i = 0; i < uris.size(); ++i) out += (i ? "," : "") + (R"({"uri":")" + uris[i] + R"("})");
  return out + "]}";
}

TEST_F(Endpoint, hello_call_and_bye_round_trip_through_the_host) {
  host->answer = [](const testing::RecordingHost::Call& c, std::function<void(CallOutcome)> done) {
    if (c.tool == "fails") {
      AgentError e{AgentErrorKind::stale, "changed", Value::object({{"hash", {}, Value::string("h")}})};
      // An error from the tool travels as the unexpected side of the outcome. The route still
      // answers 200 and puts it under "error", so a 404 is left to mean that the session is
      // unknown.
      done(std::unexpected(e));
      return;
    }
    done(Value::object({{"tool", {}, Value::string(c.tool)}}));
  };
  start();
  std::string id = hello("claude-ai");
  ASSERT_EQ(id.size(), 32u);
  ASSERT_TRUE(host->wait_lists(1));
  EXPECT_EQ(host->lists()[0], (std::vector<SessionInfo>{{id, "claude-ai"}}));

  // The unknown field "extra" must be ignored, not refused.
  auto ok = post("/v1/call", R"({"session":")" + id + R"(","tool":"list_binder","extra":1})");
  EXPECT_EQ(ok.status, 200u);
  EXPECT_EQ(ok.body, R"({"ok":{"tool":"list_binder"}})");
  ASSERT_EQ(host->calls().size(), 1u);
  EXPECT_TRUE(host->calls()[0].args.is_null());  // no args: null
  EXPECT_EQ(host->calls()[0].session, (SessionInfo{id, "claude-ai"}));

  auto failed = post("/v1/call", R"({"session":")" + id + R"(","tool":"fails","args":{"b":1,"a":[2]}})");
  EXPECT_EQ(failed.status, 200u);
  EXPECT_EQ(failed.body, R"({"error":{"kind":"stale","message":"changed","data":{"hash":"h"}}})");

  const std::string expired = R"({"error":{"kind":"not_found","message":"session expired; say hello again"}})";
  auto unknown = post("/v1/call", R"({"session":"nope","tool":"x"})");
  EXPECT_EQ(unknown.status, 404u);
  EXPECT_EQ(unknown.body, expired);

  EXPECT_EQ(post("/v1/bye", R"({"session":")" + id + R"("})").status, 204u);
  ASSERT_TRUE(host->wait_lists(2));
  EXPECT_TRUE(host->lists()[1].empty());
  EXPECT_EQ(post("/v1/bye", R"({"session":"gone"})").status, 204u);  // unknown: still 204, no list
  // The count is still 2: a bye that removes nothing must not give the host another list.
  EXPECT_EQ(host->lists().size(), 2u);
  auto after = get("/v1/events?session=" + id);
  EXPECT_EQ(after.status, 404u);
  EXPECT_EQ(after.body, expired);
}

TEST_F(Endpoint, unreadable_requests_get_the_http_layer_rejections) {
  start();
  std::string id = hello();
  // The rows differ in their content type, so it is added here instead of coming from the fixture.
  auto headers_with = [&](const std::string& type) {
    auto h = good_headers(false);
    h.push_back("Content-Type: " + type);
    return h;
  };
  struct Case {
    std::string path;
    std::string type;
    std::string body;
    unsigned status;
    std::string prefix;
  };
  // The statuses separate the stages: 415 for the wrong type, 413 for too many bytes, 400 for text
  // that isn't JSON, 422 for JSON of the wrong shape. The 200 nested arrays are well formed and
  // fail on depth alone. The 413 body is 2097152 letters plus 13 characters around them, so 13
  // bytes over the limit.
  const Case cases[] = {
      {"/v1/hello", "text/plain", R"({"client":"x"})", 415, "Expected request with `Content-Type: application/json`"},
      {"/v1/hello", "application/json; charset=utf-8", R"({"client":"x"})", 200, R"({"session":")"},
      {"/v1/hello", "application/vnd.velmora+json", R"({"client":"x"})", 200, R"({"session":")"},
      {"/v1/hello", "application/json", "{", 400, "Failed to parse the request body as JSON"},
      {"/v1/hello", "application/json", std::string(200, '[') + std::string(200, ']'), 400,
       "Failed to parse the request body as JSON: recursion limit exceeded"},
      {"/v1/hello", "application/json", "{}", 422, "Failed to deserialize the JSON body into the target type"},
      {"/v1/call", "application/json", R"({"session":")" + id + R"(","tool":5})", 422,
       "Failed to deserialize the JSON body into the target type"},
      {"/v1/hello", "application/json", R"({"client":")" + std::string(2 * 1024 * 1024, 'a') + R"("})", 413,
       "Failed to buffer the request body: length limit exceeded"},
  };
  for (const auto& c : cases) {
    auto reply = http_request(port, "POST", c.path, headers_with(c.type), c.body);
    EXPECT_EQ(reply.status, c.status) << c.type << " " << c.body.substr(0, 20);
    // rfind with position 0 can match at the start alone, so it works as a prefix test. The
    // remainder varies, such as the session id after a successful hello.
    EXPECT_EQ(reply.body.rfind(c.prefix, 0), 0u) << reply.body;
  }
  // Exactly the limit passes the HTTP layer (and fails as JSON).
  auto at_limit = http_request(port, "POST", "/v1/hello", headers_with("application/json"), std::string(2097152, ' '));
  EXPECT_EQ(at_limit.status, 400u);

  // The session parameter must appear exactly once: missing, replaced by another name and given
  // twice are all refused.
  for (const std::string& query : {"", "?other=1", "?session=a&session=b"}) {
    auto reply = get("/v1/events" + query);
    EXPECT_EQ(reply.status, 400u) << query;
    EXPECT_EQ(reply.body.rfind("Failed to deserialize query string", 0), 0u) << reply.body;
    EXPECT_EQ(reply.content_type, "text/plain; charset=utf-8");
  }
}

TEST_F(Endpoint, long_poll_answers_queued_notices_at_once_wakes_on_a_notice_and_times_out_empty) {
  options.timings.long_poll = 400ms;
  start();
  std::string id = hello();
  const std::string events = "/v1/events?session=" + id;

  queue_resource_notice(*sessions, "velmora://document/a.md");
  // The repeated notice is merged with the first: three calls give two events, in the order in
  // which they were first queued.
  queue_resource_notice(*sessions, "velmora://document/a.md");
  queue_resource_notice(*sessions, "velmora://binder");
  EXPECT_EQ(get(events).body, events_of({"velmora://document/a.md", "velmora://binder"}));
  // The wake-up stored while nobody waited ends the next request at once, empty.
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(get(events).body, events_of({}));
  // Below the 400 ms poll limit, so a poll that had waited to its end would fail here.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 300ms);

  // A notice during the wait ends it.
  auto waiting = std::async(std::launch::async, [&] { return get(events); });
  // Gives the poll time to reach its wait; a notice queued earlier would test the queued case
  // again.
  std::this_thread::sleep_for(100ms);
  started = std::chrono::steady_clock::now();
  queue_resource_notice(*sessions, "velmora://bible/StoryBible/Ann.md");
  auto woken = waiting.get();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 300ms);
  EXPECT_EQ(woken.body, events_of({"velmora://bible/StoryBible/Ann.md"}));

  // Nothing happens: the wait runs to its limit and answers an empty list.
  started = std::chrono::steady_clock::now();
  auto quiet = get(events);
  auto waited = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(quiet.status, 200u);
  EXPECT_EQ(quiet.body, events_of({}));
  // 380 ms instead of 400 leaves room for timer rounding, and the 3 s upper bound allows for a
  // slow machine.
  EXPECT_GE(waited, 380ms);
  EXPECT_LT(waited, 3s);
}

TEST_F(Endpoint, sweep_drops_sessions_idle_for_the_limit_and_tells_the_host_only_on_change) {
  start();
  std::string old_one = hello("a");
  clock->advance(1s);
  std::string young = hello("b");
  // Both hello lists must have arrived before the clock moves, so that the third list can only be
  // the sweep's.
  ASSERT_TRUE(host->wait_lists(2));
  // The session at exactly 45 s goes and the one at 44 s stays, which puts the limit at 45 s with
  // the bound itself included.
  clock->advance(44s);  // old: 45 s, young: 44 s
  ASSERT_TRUE(host->wait_lists(3));
  auto lists = host->lists();
  EXPECT_EQ(lists[2], (std::vector<SessionInfo>{{young, "b"}}));
  std::this_thread::sleep_for(100ms);  // several sweeps that remove nothing
  EXPECT_EQ(host->lists().size(), 3u);
  EXPECT_EQ(post("/v1/call", R"({"session":")" + old_one + R"(","tool":"x"})").status, 404u);
}

// The host keeps the last list it was given: an older list arriving after a newer one would show
// the writer a client list without an agent that is connected.
TEST_F(Endpoint, the_host_is_given_the_session_lists_in_the_order_they_were_made) {
  std::atomic<bool> first{true};
  host->before_list = [&](const std::vector<SessionInfo>& list) {
    // Holds back the first list with one entry for 300 ms. The exchange makes that happen once, so
    // later lists pass without delay.
    if (list.size() == 1 && first.exchange(false)) std::this_thread::sleep_for(300ms);
  };
  start();
  auto a = std::async(std::launch::async, [&] { return hello("a"); });
  std::this_thread::sleep_for(100ms);  // a's list is on its way to the host
  // b's hello comes about 100 ms into that delay. Were lists handed over independently, the host
  // would get a and b first and then a alone, and would keep the shorter list.
  const std::string b = hello("b");
  EXPECT_EQ(a.get().size(), 32u);
  ASSERT_TRUE(host->wait_lists(2));
  EXPECT_EQ(host->lists().back(), session_list(*sessions->lock_ignoring_poison()));
  EXPECT_EQ(host->lists().back().size(), 2u);
}

TEST_F(Endpoint, sessions_are_capped_and_the_next_hello_is_refused_with_429) {
  start();
  // The 64 hellos fill the table. The 65th is refused and must leave no entry behind, which the
  // size check below confirms.
  for (int i = 0; i < 64; ++i) ASSERT_EQ(hello(std::to_string(i)).size(), 32u);
  auto refused = post("/v1/hello", R"({"client":"one too many"})");
  EXPECT_EQ(refused.status, 429u);
  EXPECT_EQ(refused.body, R"({"error":{"kind":"internal","message":"too many agent sessions"}})");
  EXPECT_EQ(sessions->lock_ignoring_poison()->size(), 64u);
}

TEST_F(Endpoint, stop_answers_a_waiting_poll_at_once_then_empties_the_table_and_tells_the_host) {
  // Far above the 5 s bound below, so a poll that merely ran out can't pass as one ended by the
  // stop.
  options.timings.long_poll = 20s;
  start();
  std::string id = hello();
  auto waiting = std::async(std::launch::async, [&] { return get("/v1/events?session=" + id); });
  std::this_thread::sleep_for(100ms);
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(stop());
  // To the poll, a stop looks like a quiet period: a normal answer with no events.
  EXPECT_EQ(waiting.get().body, events_of({}));
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);  // not the poll's 20 s
  ASSERT_TRUE(host->wait_lists(2));
  EXPECT_TRUE(host->lists().back().empty());
  EXPECT_TRUE(sessions->lock_ignoring_poison()->empty());
  boost::asio::io_context io;
  boost::asio::ip::tcp::socket socket(io);
  boost::system::error_code ec;
  // The fixture still holds the stopped run's port, so an error here shows that its listener is
  // closed.
  socket.connect({boost::asio::ip::make_address("127.0.0.1"), port}, ec);
  EXPECT_TRUE(ec);  // nothing listens any more
}

}  // namespace
}  // namespace velmora::velmora_mcp

namespace velmora::velmora_mcp {
namespace {

// Two polls waiting on one session (a bridge whose poll was retried, two bridges sharing an id)
// both answer at the end of the session and at the stop, not the second at its 20 s limit.
TEST_F(Endpoint, every_poll_waiting_on_a_session_answers_at_bye_and_at_stop) {
  options.timings.long_poll = 20s;
  start();
  struct Case {
    const char* name;
    unsigned status;
  } cases[] = {{"bye", 404u}, {"stop", 200u}};
  // The stop case has to come last, as it ends the endpoint that the other case needs. The
  // statuses differ because bye removes the session, so its polls get 404, while at the stop they
  // get a normal 200.
  for (const auto& c : cases) {
    std::string id = hello();
    const std::string events = "/v1/events?session=" + id;
    // Two polls are needed: waking a single waiter would answer one and leave the other until its
    // limit.
    auto first = std::async(std::launch::async, [&] { return get(events); });
    auto second = std::async(std::launch::async, [&] { return get(events); });
    std::this_thread::sleep_for(200ms);  // both are waiting
    const auto started = std::chrono::steady_clock::now();
    // The name is turned into a std::string because comparing two char pointers would compare
    // addresses, not text.
    if (c.name == std::string("bye")) {
      EXPECT_EQ(post("/v1/bye", R"({"session":")" + id + R"("})").status, 204u);
    } else {
      ASSERT_TRUE(stop());
    }
    for (auto* poll : {&first, &second}) {
      // Waiting with a bound before get() names the case in the failure message; get() alone would
      // block without a word until the poll's own limit.
      ASSERT_EQ(poll->wait_for(5s), std::future_status::ready) << c.name << ": a poll still waits";
      EXPECT_EQ(poll->get().status, c.status) << c.name;
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s) << c.name;
  }
}

}  // namespace
}  // namespace velmora::velmora_mcp
