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

#include "velmora/rclone/lifecycle.hpp"
#include "velmora/shell/http_client.hpp"
#include "velmora/shell/run_events.hpp"
#include "velmora/util-io/testing/temp_dir.hpp"

extern char** environ;

namespace velmora::shell {
namespace {

using namespace std::chrono_literals;

int spawn(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  EXPECT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0) << args[0];
  return pid;
}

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
  return {std::make_shared<util_io::Guarded<app::LanguageToolConfig>>(),
          std::make_shared<util_io::Guarded<app::LanguageToolStatus>>(app::LanguageToolStatus{
              app::LanguageToolStatus::Kind::ready, {}, false, {}}),
          std::make_shared<util_io::Guarded<std::optional<app::RunningService>>>()};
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
  int lt_pid = spawn({"/bin/sleep", "60"});

  auto lt = lt_state();
  *lt.server->lock_ignoring_poison() = app::RunningService{lt_pid, lt_server.port()};

  auto began = std::chrono::steady_clock::now();
  exit_task(lt, rclone);
  auto took = std::chrono::steady_clock::now() - began;

  EXPECT_EQ(lt_server.request_line, "GET /v2/quit HTTP/1.1");
  EXPECT_TRUE(rclone_alive_at_lt_quit) << "rclone was stopped before LanguageTool";
  EXPECT_TRUE(gone(lt_pid)) << "the LanguageTool child was killed and reaped";
  EXPECT_TRUE(gone(rclone_pid)) << "rclone ended and was reaped";
  EXPECT_GE(took, 800ms) << "the grace wait after the quit request";
  EXPECT_LT(took, 4500ms) << "rclone ended through core/quit, not after the kill wait";
  EXPECT_FALSE(lt.server->lock_ignoring_poison()->has_value());
  EXPECT_FALSE(rclone.daemon->daemon.has_value());
  EXPECT_EQ(lt.status->lock_ignoring_poison()->kind, app::LanguageToolStatus::Kind::stopped);
  EXPECT_EQ(rclone.status->lock_ignoring_poison()->kind, app::RcloneStatus::Kind::stopped);

  // A later exit request finds nothing running and still ends.
  exit_task(lt, rclone);
}

TEST(Shutdown, ASilentServerCostsTheQuitLimitAndTheGraceThenItsProcessIsKilled) {
  QuitServer silent(true);
  int lt_pid = spawn({"/bin/sleep", "60"});
  auto lt = lt_state();
  *lt.server->lock_ignoring_poison() = app::RunningService{lt_pid, silent.port()};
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

TEST(Shutdown, AProcessThatIsNotOurChildIsNeverSignalled) {
  // A stale record: the pid belongs to a process another process started.
  FILE* out = ::popen("sleep 30 >/dev/null 2>&1 & echo $!", "r");
  ASSERT_NE(out, nullptr);
  int stranger = 0;
  ASSERT_EQ(std::fscanf(out, "%d", &stranger), 1);
  ::pclose(out);
  ASSERT_FALSE(gone(stranger));

  auto lt = lt_state();
  *lt.server->lock_ignoring_poison() = app::RunningService{stranger, free_port()};
  ShutdownTimings timings;
  timings.lt_quit_limit = 200ms;
  timings.lt_grace = 10ms;
  stop_language_tool(lt, timings);
  EXPECT_FALSE(gone(stranger)) << "a process of someone else was signalled";
  EXPECT_EQ(lt.status->lock_ignoring_poison()->kind, app::LanguageToolStatus::Kind::stopped);
  ::kill(stranger, SIGKILL);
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
