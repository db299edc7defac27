#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "../../velmora-mcp/tests/endpoint_fixture.hpp"
#include "../src/endpoint_client.hpp"

namespace velmora::velmora_mcp_bridge {
namespace {

using namespace std::chrono_literals;
using velmora_mcp::CallOutcome;
using velmora_mcp::Value;
using velmora_mcp::testing::Endpoint;
using velmora_mcp::testing::RecordingHost;

// The calls the host holds back, answered when the test ends (or after a bounded wait), so that
// the endpoint's graceful stop never waits on them.
class HeldCalls {
 public:
  ~HeldCalls() { release(); }
  void hold(std::function<void(CallOutcome)> done) {
    std::lock_guard lock(mutex_);
    held_.push_back(std::move(done));
  }
  void release() {
    std::vector<std::function<void(CallOutcome)>> held;
    {
      std::lock_guard lock(mutex_);
      held.swap(held_);
    }
    for (auto& done : held) done(Value());
  }

 private:
  std::mutex mutex_;
  std::vector<std::function<void(CallOutcome)>> held_;
};

TEST_F(Endpoint, a_stalled_endpoint_ends_the_bridge_requests_at_their_time_limits) {
  HeldCalls held;
  host->answer = [&](const RecordingHost::Call& c, std::function<void(CallOutcome)> done) {
    if (c.tool == "stall") return held.hold(std::move(done));
    done(Value::object({{"tool", {}, Value::string(c.tool)}}));
  };
  options.timings.long_poll = 6s;
  start();
  // Answers what a stalled call still holds after 8 s, whatever the bridge does.
  std::mutex m;
  std::condition_variable cv;
  bool finished = false;
  std::thread releaser([&] {
    std::unique_lock lock(m);
    cv.wait_for(lock, 8s, [&] { return finished; });
    held.release();
  });

  const auto file = velmora_mcp::endpoint_file_path(data.path());
  EndpointClient patient(file, ClientTimeouts{10s, 10s, 10s});
  auto ok = patient.call_tool("list_binder", Value::object({}));
  EXPECT_FALSE(ok.is_error) << ok.text;
  EXPECT_EQ(ok.text, R"({"tool":"list_binder"})");

  EndpointClient client(file, ClientTimeouts{10s, 300ms, 300ms});
  client.set_client("claude-code");

  auto started = std::chrono::steady_clock::now();
  auto stalled = client.call_tool("stall", Value::object({}));
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
  EXPECT_TRUE(stalled.is_error) << stalled.text;

  started = std::chrono::steady_clock::now();
  auto events = client.poll_events();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
  EXPECT_FALSE(events.has_value());

  {
    std::lock_guard lock(m);
    finished = true;
  }
  cv.notify_all();
  releaser.join();
}

}  // namespace
}  // namespace velmora::velmora_mcp_bridge
