// Start-up of the window application under Xvfb: time from process start to the page's first
// paint and to its first answered command (the page logs both marks), median of several
// launches with a fresh application-data folder each (target: under 1 s); and the resident
// memory of the idle application with its main window, beside a bare GTK window with a blank
// WebKitWebView (the floor). Memory counts the whole process tree (WebKit's web and network
// processes included).
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::system_clock;
using namespace std::chrono_literals;

constexpr int kLaunches = 7;

// Starts `args` with its output discarded (the application logs to its console too).
pid_t spawn(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, argv[0], &quiet, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&quiet);
  if (rc != 0) {
    std::fprintf(stderr, "could not start %s\n", args[0].c_str());
    std::exit(1);
  }
  return pid;
}

void stop(pid_t pid) {
  ::kill(pid, SIGTERM);
  for (int i = 0; i < 250; ++i) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) return;
    std::this_thread::sleep_for(20ms);
  }
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
}

// "2026-12-29T01:54:32.439476Z" at the start of a log line.
std::optional<Clock::time_point> line_time(const std::string& line) {
  std::tm tm{};
  int micros = 0;
  if (std::sscanf(line.c_str(), "%d-%d-%dT%d:%d:%d.%dZ", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour, &tm.tm_min,
                  &tm.tm_sec, &micros) != 7) {
    return std::nullopt;
  }
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  return Clock::from_time_t(timegm(&tm)) + std::chrono::microseconds(micros);
}

// The time of the first log line containing `mark`, waiting up to 20 s.
std::optional<Clock::time_point> wait_for_mark(const fs::path& logs, const std::string& mark) {
  auto deadline = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < deadline) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(logs, ec)) {
      std::ifstream in(entry.path());
      std::string line;
      while (std::getline(in, line)) {
        if (line.find(mark) != std::string::npos) return line_time(line);
      }
    }
    std::this_thread::sleep_for(10ms);
  }
  return std::nullopt;
}

// Resident set of `root` and all its descendants, in KiB.
long tree_rss_kib(pid_t root) {
  std::map<pid_t, pid_t> parent;
  std::map<pid_t, long> rss;
  DIR* proc = ::opendir("/proc");
  while (dirent* e = ::readdir(proc)) {
    pid_t pid = std::atoi(e->d_name);
    if (pid <= 0) continue;
    std::ifstream status(std::string("/proc/") + e->d_name + "/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.starts_with("PPid:")) parent[pid] = std::atoi(line.c_str() + 5);
      if (line.starts_with("VmRSS:")) rss[pid] = std::atol(line.c_str() + 6);
    }
  }
  ::closedir(proc);
  long total = 0;
  for (auto [pid, kib] : rss) {
    for (pid_t p = pid; p > 1; p = parent.count(p) ? parent[p] : 0) {
      if (p == root) {
        total += kib;
        break;
      }
    }
  }
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  // Single instance goes through the session bus: give the runs a bus of their own.
  if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) {
    std::vector<char*> again = {const_cast<char*>("dbus-run-session"), const_cast<char*>("--")};
    for (int i = 0; i < argc; ++i) again.push_back(argv[i]);
    again.push_back(nullptr);
    ::execvp("dbus-run-session", again.data());
  }
  fs::path bin = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "app";
  fs::path velmora = bin / "velmora";
  fs::path floor = bin / "velmora-webview-floor";

  int fds[2];
  if (::pipe(fds) != 0) return 1;
  pid_t xvfb = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1920x1200x24", "-nolisten", "tcp"});
  ::close(fds[1]);
  std::string display = ":";
  char c = 0;
  pollfd p{fds[0], POLLIN, 0};
  while (::poll(&p, 1, 15'000) == 1 && ::read(fds[0], &c, 1) == 1 && c != '\n') display.push_back(c);
  ::close(fds[0]);
  ::setenv("DISPLAY", display.c_str(), 1);
  ::setenv("GDK_BACKEND", "x11", 1);
  ::setenv("NO_AT_BRIDGE", "1", 1);
  // Only for this benchmark's runs: WebKit's sandbox cannot start as root in a container.
  ::setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", 1);

  velmora::bench_support::ScratchFolder scratch_folder("shell-startup");
  const fs::path& scratch = scratch_folder.path();
  std::vector<double> paint_ms, reply_ms;
  long app_rss = 0;
  for (int i = 0; i < kLaunches; ++i) {
    fs::path data = scratch / ("run" + std::to_string(i));
    ::setenv("VELMORA_DATA_DIR", data.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (scratch / "xdg").c_str(), 1);
    auto started = Clock::now();
    pid_t app = spawn({velmora.string()});
    auto paint = wait_for_mark(data / "logs", "first paint");
    auto reply = wait_for_mark(data / "logs", "first reply");
    if (!paint || !reply) {
      std::fprintf(stderr, "launch %d: the page never reported its start-up marks\n", i);
      stop(app);
      continue;
    }
    paint_ms.push_back(std::chrono::duration<double, std::milli>(*paint - started).count());
    reply_ms.push_back(std::chrono::duration<double, std::milli>(*reply - started).count());
    if (i == kLaunches - 1) {
      std::this_thread::sleep_for(3s);
      app_rss = tree_rss_kib(app);
    }
    stop(app);
  }
  long floor_rss = 0;
  if (fs::exists(floor)) {
    pid_t f = spawn({floor.string()});
    std::this_thread::sleep_for(4s);
    floor_rss = tree_rss_kib(f);
    stop(f);
  }
  stop(xvfb);
  if (paint_ms.empty()) return 1;

  using velmora::bench_support::median;
  using velmora::bench_support::report;
  using velmora::bench_support::Target;
  std::string launches = "median of " + std::to_string(paint_ms.size()) + " launches";
  report("shell start-up to first paint", median(paint_ms), "ms", Target{1000}, launches);
  report("shell start-up to first answered command", median(reply_ms), "ms", Target{1000}, launches);
  report("shell idle resident memory (process tree)", app_rss / 1024.0, "MiB", std::nullopt);
  report("bare webview window resident memory (floor)", floor_rss / 1024.0, "MiB", std::nullopt);
  if (floor_rss > 0) report("shell idle memory / floor", static_cast<double>(app_rss) / floor_rss, "x", std::nullopt);
  return 0;
}
