#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "../../velmora-mcp/tests/endpoint_fixture.hpp"
#include "../src/endpoint_client.hpp"
#include "velmora/util-io/testing/loopback_listener.hpp"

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


// An endpoint that says hello properly and then drops every other request without a word, as
// a crashing or restarting application does.
class HangingUpEndpoint {
 public:
  explicit HangingUpEndpoint(const std::filesystem::path& data_dir) {
    const auto listener = velmora::util_io::testing::listen_on_loopback();
    fd_ = listener.fd;
    const auto port = listener.port;
    EXPECT_TRUE(velmora_mcp::write_file_atomic(velmora_mcp::endpoint_file_path(data_dir),
                                               velmora_mcp::endpoint_record_json(port, std::string(64, 'a'))));
    thread_ = std::thread([this] { serve(); });
  }
  ~HangingUpEndpoint() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }
  int hang_ups() const { return hang_ups_; }

 private:
  void serve() {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!stop_ && std::chrono::steady_clock::now() < deadline) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      const int client = ::accept(fd_, nullptr, nullptr);
      if (client < 0) continue;
      std::string head;
      char buf[4096];
      while (head.find("\r\n\r\n") == std::string::npos) {
        pollfd c{client, POLLIN, 0};
        if (::poll(&c, 1, 2000) <= 0) break;
        const ssize_t n = ::recv(client, buf, sizeof buf, 0);
        if (n <= 0) break;
        head.append(buf, static_cast<std::size_t>(n));
      }
      if (head.starts_with("POST /v1/hello ")) {
        const std::string body = R"({"session":"0123456789abcdef0123456789abcdef"})";
        const std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                                  std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        (void)::send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
      } else {
        ++hang_ups_;
      }
      ::close(client);
    }
  }

  int fd_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<int> hang_ups_{0};
  std::thread thread_;
};

// A connection closed before any answer is a failure, never an empty success: the poll must
// not read it as "no events" (and poll again at once), nor a call as some answer.
TEST(EndpointClientFailures, a_connection_closed_without_an_answer_is_a_failure) {
  util_io::testing::TempDir data;
  HangingUpEndpoint endpoint(data.path());
  EndpointClient client(velmora_mcp::endpoint_file_path(data.path()), ClientTimeouts{5s, 5s, 5s});
  auto events = client.poll_events();
  EXPECT_FALSE(events.has_value()) << "read as " << (events ? events->size() : 0) << " events";
  if (!events) {
    EXPECT_EQ(events.error().message, "the endpoint closed the connection without an answer");
  }
  auto call = client.call_tool("list_binder", Value::object({}));
  EXPECT_TRUE(call.is_error);
  EXPECT_EQ(call.text, "the call failed: the endpoint closed the connection without an answer");
  EXPECT_GE(endpoint.hang_ups(), 2);
}

// An answer above the limit is refused as it arrives, not gathered whole: a peer cannot make
// the bridge hold an answer of any size.
TEST_F(Endpoint, an_answer_above_the_size_limit_is_an_error_and_one_within_it_passes) {
  struct Case {
    std::size_t bytes;
    bool passes;
  } cases[] = {{1000, true}, {kMaxAnswerBytes + 1, false}};
  std::size_t size = 0;
  host->answer = [&](const RecordingHost::Call&, std::function<void(CallOutcome)> done) {
    done(Value::string(std::string(size, 'x')));
  };
  start();
  EndpointClient client(velmora_mcp::endpoint_file_path(data.path()), ClientTimeouts{10s, 10s, 20s});
  for (const auto& c : cases) {
    size = c.bytes;
    auto answer = client.call_tool("read_document", Value::object({}));
    const std::string shown = answer.text.substr(0, 200);  // not the whole answer when it fails
    EXPECT_EQ(answer.is_error, !c.passes) << c.bytes << ": " << shown;
    if (c.passes) {
      EXPECT_EQ(answer.text.size(), c.bytes + 2) << c.bytes;
    } else {
      EXPECT_EQ(shown, "the call failed: the endpoint's answer is larger than 32 MiB") << c.bytes;
    }
  }
}

}  // namespace
}  // namespace velmora::velmora_mcp_bridge
