// A running endpoint on loopback for the tests: a thread pool as the runtime, a host that
// records what the endpoint tells it, short timings, and a blocking HTTP client.
#pragma once

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "velmora/util-io/testing/temp_dir.hpp"
#include "velmora/velmora-mcp/lifecycle.hpp"

namespace velmora::velmora_mcp::testing {

class RecordingHost final : public AgentHost {
 public:
  struct Call {
    SessionInfo session;
    std::string tool;
    Value args;
  };
  // Answers every call; by default {"echo": tool}.
  std::function<void(const Call&, std::function<void(CallOutcome)>)> answer;
  // Runs before a session list is recorded (a host that takes its time).
  std::function<void(const std::vector<SessionInfo>&)> before_list;

  void call(SessionInfo session, std::string tool, Value args, std::function<void(CallOutcome)> done) override {
    Call c{std::move(session), std::move(tool), std::move(args)};
    {
      std::lock_guard lock(mutex_);
      calls_.push_back(c);
    }
    if (answer) {
      answer(c, std::move(done));
      return;
    }
    done(Value::object({{"echo", {}, Value::string(c.tool)}}));
  }
  void sessions_changed(std::vector<SessionInfo> sessions) override {
    if (before_list) before_list(sessions);
    std::lock_guard lock(mutex_);
    lists_.push_back(std::move(sessions));
    cv_.notify_all();
  }
  std::vector<Call> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  std::vector<std::vector<SessionInfo>> lists() const {
    std::lock_guard lock(mutex_);
    return lists_;
  }
  // Waits (bounded) until `count` lists arrived.
  bool wait_lists(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, limit, [&] { return lists_.size() >= count; });
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<Call> calls_;
  std::vector<std::vector<SessionInfo>> lists_;
};

class ManualClock final : public MonotonicClock {
 public:
  std::chrono::steady_clock::time_point now() const override {
    std::lock_guard lock(mutex_);
    return now_;
  }
  void advance(std::chrono::steady_clock::duration d) {
    std::lock_guard lock(mutex_);
    now_ += d;
  }

 private:
  mutable std::mutex mutex_;
  std::chrono::steady_clock::time_point now_ = std::chrono::steady_clock::now();
};

struct HttpReply {
  unsigned status = 0;
  std::string body;
  std::string content_type;
};

// One request over a fresh connection; raw header lines ("Name: value") as given.
HttpReply http_request(std::uint16_t port, const std::string& method, const std::string& target,
                       const std::vector<std::string>& headers, const std::string& body = {});

class Endpoint : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts with the fixture's options; fails the test on an error.
  void start();
  bool stop();

  std::vector<std::string> good_headers(bool json_body = true) const;
  HttpReply post(const std::string& path, const std::string& body) const;
  HttpReply get(const std::string& target) const;
  std::string hello(const std::string& client = "claude-code") const;

  util_io::testing::TempDir data;
  boost::asio::thread_pool pool{3};
  std::shared_ptr<RecordingHost> host = std::make_shared<RecordingHost>();
  std::shared_ptr<SessionTable> sessions = std::make_shared<SessionTable>();
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  RunningSlot slot;
  StartOptions options;
  std::uint16_t port = 0;
  std::string token;
};

}  // namespace velmora::velmora_mcp::testing
