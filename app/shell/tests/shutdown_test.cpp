// The exit order against real processes: a stand-in LanguageTool server on loopback that
// answers GET /v2/quit, a real child process in its slot, and Debian's `rclone rcd` started and
// stopped by the rclone engine (core/quit).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <thread>

#include "velmora/languagetool/lifecycle.hpp"
#include "velmora/rclone/lifecycle.hpp"
#include "velmora/util-io/child_process.hpp"
#include "velmora/shell/http_client.hpp"
#include "velmora/shell/run_events.hpp"
#include "velmora/util-io/testing/temp_dir.hpp"

extern char** environ;

namespace velmora::shell {
namespace {

using namespace std::chrono_literals;

bool gone(int pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

// One connection on a loopback port: records the request line, runs `on_request`, then answers
// 200 unless `silent`.
class QuitServer {
 public:
  explicit QuitServer(bool silent = false) : silent_(silent) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    ::listen(fd_, 4);
    thread_ = std::thread([this] { serve(); });
  }
  ~QuitServer() {
    thread_.join();
    ::close(fd_);
  }
  std::uint16_t port() const { return port_; }
  std::function<void()> on_request;
  std::string request_line;

 private:
  void serve() {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 10'000) != 1) return;
    int c = ::accept(fd_, nullptr, nullptr);
    if (c < 0) return;
    std::string data;
    char buf[1024];
    while (data.find("\r\n\r\n") == std::string::npos) {
      pollfd q{c, POLLIN, 0};
      if (::poll(&q, 1, 5'000) != 1) break;
      ssize_t n = ::read(c, buf, sizeof buf);
      if (n <= 0) break;
      data.append(buf, static_cast<std::size_t>(n));
    }
    request_line = data.substr(0, data.find("\r\n"));
    if (on_request) on_request();
    if (!silent_) {
      std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
      (void)::write(c, answer.data(), answer.size());
    } else {
      pollfd q{c, POLLIN, 0};
      ::poll(&q, 1, 3'000);  // until the client gives up
    }
    ::close(c);
  }

  bool silent_;
  int fd_ = -1;
  std::uint16_t port_ = 0;
  std::thread thread_;
};

std::uint16_t free_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

app::LanguageToolState lt_state() {
  auto state = languagetool::make_languagetool_state({});
  languagetool::set_lt_status(state, languagetool::LtStatus::ready(false));
  return state;
}

// Our own child in the server slot, listening (as far as the test cares) on `port`.
void hold_server(app::LanguageToolState& lt, std::vector<std::string> argv, std::uint16_t port) {
  languagetool::ServerHandle handle;
  handle.port = port;
  handle.child->child.emplace(util_io::ChildProcess::spawn(util_io::ChildOptions{std::move(argv)}).value());
  std::lock_guard slot(lt.server->mutex);
  lt.server->server = std::move(handle);
}

int held_pid(app::LanguageToolState& lt) {
  std::lock_guard slot(lt.server->mutex);
  return lt.server->server->child->child->pid();
}

// The real engine over an install folder whose bin/rclone is Debian's.
app::RcloneState rclone_state(const std::filesystem::path& install_dir) {
  rclone::RcloneConfig config{install_dir, "v1.60.1", "", "", 15s};
  std::filesystem::create_directories(install_dir / "bin");
  std::filesystem::create_symlink(RCLONE_PATH, rclone::executable_path(config));
  util_io::testing::write_file(rclone::version_json_path(config), rclone::write_version_json({"v1.60.1", ""}));
  return rclone::make_rclone_state(config);
}

TEST(Shutdown, LanguageToolIsAskedToQuitAndKilledBeforeRcloneIsStoppedThroughCoreQuit) {
  util_io::testing::TempDir dir;
  auto rclone = rclone_state(dir / "rclone");
  ASSERT_TRUE(rclone::start(rclone).has_value()) << "rclone rcd did not come up";
  int rclone_pid = 0;
  {
    std::lock_guard slot(rclone.daemon->mutex);
    rclone_pid = rclone.daemon->daemon->child->child->pid();
  }

  QuitServer lt_server;
  std::atomic<bool> rclone_alive_at_lt_quit{false};
  lt_server.on_request = [&] { rclone_alive_at_lt_quit = !gone(rclone_pid); };
  auto lt = lt_state();
  hold_server(lt, {"/bin/sleep", "60"}, lt_server.port());
  int lt_pid = held_pid(lt);

  auto began = std::chrono::steady_clock::now();
  exit_task(lt, rclone);
  auto took = std::chrono::steady_clock::now() - began;

  EXPECT_EQ(lt_server.request_line, "GET /v2/quit HTTP/1.1");
  EXPECT_TRUE(rclone_alive_at_lt_quit) << "rclone was stopped before LanguageTool";
  EXPECT_TRUE(gone(lt_pid)) << "the LanguageTool child was killed and reaped";
  EXPECT_TRUE(gone(rclone_pid)) << "rclone ended and was reaped";
  EXPECT_GE(took, 800ms) << "the grace wait after the quit request";
  EXPECT_LT(took, 4500ms) << "rclone ended through core/quit, not after the kill wait";
  EXPECT_FALSE(lt.server->server.has_value());
  EXPECT_FALSE(rclone.daemon->daemon.has_value());
  EXPECT_EQ(lt.status->lock_ignoring_poison()->kind, app::LanguageToolStatus::Kind::stopped);
  EXPECT_EQ(rclone.status->lock_ignoring_poison()->kind, app::RcloneStatus::Kind::stopped);

  // A later exit request finds nothing running and still ends.
  exit_task(lt, rclone);
}

TEST(Shutdown, ASilentServerCostsTheQuitLimitAndTheGraceThenItsProcessIsKilled) {
  QuitServer silent(true);
  auto lt = lt_state();
  hold_server(lt, {"/bin/sleep", "60"}, silent.port());
  int lt_pid = held_pid(lt);
  ShutdownTimings timings;
  timings.lt_quit_limit = 300ms;
  timings.lt_grace = 100ms;
  auto began = std::chrono::steady_clock::now();
  stop_language_tool(lt, timings);
  auto took = std::chrono::steady_clock::now() - began;
  EXPECT_GE(took, 400ms);
  EXPECT_LT(took, 2500ms);
  EXPECT_TRUE(gone(lt_pid));
}

// The slot holds only a child handle of this process, so a pid of someone else can never be
// signalled; a server that already ended is collected without a signal.
TEST(Shutdown, AServerThatAlreadyEndedIsCollectedWithoutASignal) {
  auto lt = lt_state();
  hold_server(lt, {"/bin/sh", "-c", "exit 3"}, free_port());
  int pid = held_pid(lt);
  std::this_thread::sleep_for(200ms);
  ShutdownTimings timings;
  timings.lt_quit_limit = 200ms;
  timings.lt_grace = 10ms;
  stop_language_tool(lt, timings);
  EXPECT_TRUE(gone(pid));
  EXPECT_FALSE(lt.server->server.has_value());
  EXPECT_EQ(lt.status->lock_ignoring_poison()->kind, app::LanguageToolStatus::Kind::stopped);
}

TEST(Shutdown, TheEndpointStopRemovesItsFile) {
  util_io::testing::TempDir dir;
  util_io::testing::write_file(dir / "mcp/endpoint.json", "{}");
  app::McpState mcp;
  auto run = std::make_shared<velmora_mcp::StopSignal>();
  *mcp.running.lock_ignoring_poison() = run;
  shell::stop_mcp_endpoint(mcp, dir.path());
  EXPECT_FALSE(std::filesystem::exists(dir / "mcp/endpoint.json"));
  EXPECT_TRUE(run->fired());
  EXPECT_FALSE(velmora_mcp::endpoint_running(mcp.running));
  shell::stop_mcp_endpoint(mcp, std::nullopt);
}

}  // namespace
}  // namespace velmora::shell
