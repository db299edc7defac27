// The bridge program as outside clients start it: JSON-RPC lines on its standard input and
// output, with its own data folder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include "../../velmora-mcp/tests/endpoint_fixture.hpp"
#include "velmora/util-io/testing/temp_dir.hpp"

namespace velmora::velmora_mcp_bridge {
namespace {

using namespace std::chrono_literals;

class BridgeProgram {
 public:
  explicit BridgeProgram(const std::filesystem::path& data_dir) {
    int to_child[2], from_child[2];
    if (::pipe2(to_child, O_CLOEXEC) != 0 || ::pipe2(from_child, O_CLOEXEC) != 0) return;
    const std::string env = "VELMORA_DATA_DIR=" + data_dir.string();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(to_child[0], 0);
      ::dup2(from_child[1], 1);
      char* argv[] = {const_cast<char*>(VELMORA_MCP_BRIDGE), nullptr};
      // One malloc arena: the arenas that concurrent threads make stay mapped after they end,
      // and on a machine with many cores they would blur the count of thread stacks.
      char arenas[] = "MALLOC_ARENA_MAX=1";
      char* envp[] = {const_cast<char*>(env.c_str()), arenas, nullptr};
      ::execve(VELMORA_MCP_BRIDGE, argv, envp);
      ::_exit(127);
    }
    ::close(to_child[0]);
    ::close(from_child[1]);
    in_ = to_child[1];
    out_ = from_child[0];
  }
  ~BridgeProgram() {
    if (in_ >= 0) ::close(in_);
    if (pid_ > 0) {
      int status = 0;
      for (int i = 0; i < 500 && ::waitpid(pid_, &status, WNOHANG) == 0; ++i) std::this_thread::sleep_for(10ms);
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
    }
    if (out_ >= 0) ::close(out_);
  }
  int pid() const { return pid_; }
  // Whether the program ended by itself within the limit.
  bool exited_within(std::chrono::milliseconds limit) {
    int status = 0;
    for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return true;
      }
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
  // What a client does to end the session: close the program's standard input.
  void close_input() {
    if (in_ >= 0) ::close(std::exchange(in_, -1));
  }
  void send(const std::string& line) {
    const std::string bytes = line + "\n";
    ASSERT_EQ(::write(in_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // The next output line, or "" when none came within the limit.
  std::string line(std::chrono::milliseconds limit = 10s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
      if (auto nl = buffered_.find('\n'); nl != std::string::npos) {
        std::string out = buffered_.substr(0, nl);
        buffered_.erase(0, nl + 1);
        return out;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      pollfd p{out_, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return "";
      char chunk[4096];
      const ssize_t n = ::read(out_, chunk, sizeof chunk);
      if (n <= 0) return "";
      buffered_.append(chunk, static_cast<std::size_t>(n));
    }
  }

 private:
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  std::string buffered_;
};

// The number of threads the process runs now.
int thread_count(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("Threads:")) return std::stoi(line.substr(8));
  }
  return -1;
}

std::size_t mapping_count(pid_t pid) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::size_t count = 0;
  for (std::string line; std::getline(maps, line);) ++count;
  return count;
}

TEST(BridgeProgram, a_finished_tool_call_leaves_no_thread_behind) {
  util_io::testing::TempDir data;  // no endpoint file: every call answers at once, not running
  BridgeProgram bridge(data.path());
  ASSERT_GT(bridge.pid(), 0);
  int next_id = 0;
  const auto calls = [&](int count) {
    for (int i = 0; i < count; ++i) {
      bridge.send(R"({"jsonrpc":"2.0","id":)" + std::to_string(++next_id) +
                  R"(,"method":"tools/call","params":{"name":"list_binder","arguments":{}}})");
    }
    int answered = 0;
    while (answered < count && bridge.line().find(R"("isError":true)") != std::string::npos) ++answered;
    ASSERT_EQ(answered, count);
  };
  calls(20);
  const std::size_t before = mapping_count(bridge.pid());
  calls(300);
  calls(1);  // a call gives back the threads of the calls finished before it
  // Each thread kept until exit holds its stack: a long session would run out of them.
  EXPECT_LT(mapping_count(bridge.pid()), before + 60);
}

// Every request gets an answer the client can match to it; one left unanswered hangs the client.
TEST(BridgeProgram, messages_it_cannot_serve_get_an_invalid_request_error) {
  util_io::testing::TempDir data;
  BridgeProgram bridge(data.path());
  ASSERT_GT(bridge.pid(), 0);
  const std::string invalid = R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid Request)";
  struct Case {
    std::string line;
    std::string answer_begins;
  };
  const Case cases[] = {
      {R"([{"jsonrpc":"2.0","id":1,"method":"ping"}])", invalid},
      {"[]", invalid},
      {R"("ping")", invalid},
      {"5", invalid},
      {R"({"jsonrpc":"2.0","id":{"n":1},"method":"ping"})", invalid},
      {R"({"jsonrpc":"2.0","id":true,"method":"ping"})", invalid},
      // Beyond 64 bits the id would come back rounded, matching no request.
      {R"({"jsonrpc":"2.0","id":123456789012345678901234567890,"method":"ping"})", invalid},
      {R"({"jsonrpc":"2.0","id":18446744073709551615,"method":"ping"})",
       R"({"jsonrpc":"2.0","id":18446744073709551615,"result":{}})"},
      {R"({"jsonrpc":"2.0","id":-9223372036854775808,"method":"ping"})",
       R"({"jsonrpc":"2.0","id":-9223372036854775808,"result":{}})"},
      {R"({"jsonrpc":"2.0","id":"a","method":"nope"})",
       R"({"jsonrpc":"2.0","id":"a","error":{"code":-32601,"message":"Method not found: nope"}})"},
  };
  for (const auto& c : cases) {
    bridge.send(c.line);
    const std::string answer = bridge.line(5s);
    EXPECT_TRUE(answer.starts_with(c.answer_begins)) << c.line << " answered " << answer;
  }
}

// A line longer than the limit is answered with an error and dropped as it arrives (it is
// never held whole); the lines after it are served as usual.
TEST(BridgeProgram, a_message_above_the_line_limit_gets_an_error_and_the_next_is_served) {
  util_io::testing::TempDir data;
  BridgeProgram bridge(data.path());
  ASSERT_GT(bridge.pid(), 0);
  const std::string huge = R"({"jsonrpc":"2.0","id":1,"method":"ping","params":{"pad":")" + std::string(9u << 20, 'a') + R"("}})";
  std::thread writer([&] { bridge.send(huge); });
  const std::string answer = bridge.line(20s);
  writer.join();
  EXPECT_EQ(answer, R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid Request: a message may not be longer than 8 MiB"}})");
  bridge.send(R"({"jsonrpc":"2.0","id":2,"method":"ping"})");
  EXPECT_EQ(bridge.line(5s), R"({"jsonrpc":"2.0","id":2,"result":{}})");
}

using velmora_mcp::testing::Endpoint;
using velmora_mcp::testing::RecordingHost;

// Calls that wait long (for the writer) run a bounded number at a time; the others wait their
// turn and every one is answered in the end.
TEST_F(Endpoint, tool_calls_run_a_bounded_number_at_a_time_and_all_are_answered) {
  std::mutex m;
  bool releasing = false;
  std::vector<std::function<void(velmora_mcp::CallOutcome)>> held;
  host->answer = [&](const RecordingHost::Call&, std::function<void(velmora_mcp::CallOutcome)> done) {
    {
      std::lock_guard lock(m);
      if (!releasing) return held.push_back(std::move(done));
    }
    done(velmora_mcp::Value::object({}));
  };
  const auto release = [&] {
    std::vector<std::function<void(velmora_mcp::CallOutcome)>> now;
    {
      std::lock_guard lock(m);
      releasing = true;
      now.swap(held);
    }
    for (auto& done : now) done(velmora_mcp::Value::object({}));
  };
  start();
  BridgeProgram bridge(data.path());
  ASSERT_GT(bridge.pid(), 0);
  constexpr int kCalls = 40;
  for (int i = 1; i <= kCalls; ++i) {
    bridge.send(R"({"jsonrpc":"2.0","id":)" + std::to_string(i) +
                R"(,"method":"tools/call","params":{"name":"list_binder","arguments":{}}})");
  }
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (host->calls().size() < 16 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
  std::this_thread::sleep_for(300ms);  // room for more to arrive, were they not held back
  const std::size_t running = host->calls().size();
  const int threads = thread_count(bridge.pid());
  release();
  EXPECT_EQ(running, 16u);
  EXPECT_LE(threads, 20);
  std::set<std::string> answered;
  for (int i = 0; i < kCalls; ++i) {
    const std::string line = bridge.line(10s);
    if (line.empty()) break;
    EXPECT_NE(line.find(R"("isError":false)"), std::string::npos) << line;
    answered.insert(line.substr(0, line.find(',', line.find(R"("id":)"))));
  }
  EXPECT_EQ(answered.size(), static_cast<std::size_t>(kCalls));
}

TEST_F(Endpoint, a_client_that_closes_the_bridge_ends_its_session_at_once) {
  options.timings.long_poll = std::chrono::seconds(20);  // the real wait the bridge's poll sits in
  start();
  BridgeProgram bridge(data.path());
  ASSERT_GT(bridge.pid(), 0);
  bridge.send(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18",)"
              R"("capabilities":{},"clientInfo":{"name":"claude-code","version":"1"}}})");
  ASSERT_NE(bridge.line().find(R"("serverInfo")"), std::string::npos);
  bridge.send(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
  ASSERT_TRUE(host->wait_lists(1));
  ASSERT_EQ(host->lists()[0].size(), 1u);
  std::this_thread::sleep_for(200ms);  // the events request is waiting
  // Clients give a closed bridge a moment (the SDK two seconds) before they kill it: the
  // writer's agent indicator must not keep showing a client that has gone.
  bridge.close_input();
  ASSERT_TRUE(host->wait_lists(2, 2s)) << "no bye while the poll waits";
  EXPECT_TRUE(host->lists()[1].empty());
  // Its waiting poll learns at once that the session has ended, so the bridge can exit.
  EXPECT_TRUE(bridge.exited_within(3s));
}

}  // namespace
}  // namespace velmora::velmora_mcp_bridge
