#include "velmora/rclone/lifecycle.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "velmora/language-pack/http_call.hpp"
#include "velmora/util-io/atomic_write.hpp"
#include "velmora/util-io/file_read.hpp"
#include "velmora/util-io/log.hpp"
#include "velmora/util-io/loopback_port.hpp"
#include "velmora/util-io/poll_until.hpp"
#include "velmora/util-io/process_table.hpp"

namespace velmora::rclone {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr std::string_view kTarget = "rclone::lifecycle";

std::string os_error(int err) { return std::strerror(err); }

std::string random_token() {
  unsigned char bytes[16];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    got += static_cast<std::size_t>(n);
  }
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out += hex[b >> 4];
    out += hex[b & 15];
  }
  return out;
}

language_pack::HttpCall rc_post(std::uint16_t port, std::string_view endpoint, const RcCredentials& creds,
                                std::chrono::milliseconds timeout) {
  language_pack::HttpCall call;
  call.method = "POST";
  call.url = "http://127.0.0.1:" + std::to_string(port) + "/" + std::string(endpoint);
  call.user = creds.user;
  call.password = creds.password;
  call.timeout = timeout;
  return call;
}

// The daemon is tied to this process: setpriv (util-linux, always there on Debian) asks the
// kernel to kill it when its parent ends, so a crashed application leaves no daemon running.
// The kernel's parent is the thread that spawned it, not the process, so every spawn runs on one
// thread that lasts as long as the process does.
std::expected<util_io::ChildProcess, std::string> spawn_tied_to_us(util_io::ChildOptions options) {
  static constexpr const char* kSetpriv = "/usr/bin/setpriv";
  if (::access(kSetpriv, X_OK) == 0) options.argv.insert(options.argv.begin(), {kSetpriv, "--pdeathsig", "KILL", "--"});
  struct Spawner {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> jobs;
  };
  static Spawner* const spawner = [] {
    auto* s = new Spawner;  // never freed: its thread runs until the process ends
    std::thread([s] {
      while (true) {
        std::function<void()> job;
        {
          std::unique_lock lock(s->mutex);
          s->wake.wait(lock, [s] { return !s->jobs.empty(); });
          job = std::move(s->jobs.front());
          s->jobs.pop_front();
        }
        job();
      }
    }).detach();
    return s;
  }();
  std::promise<std::expected<util_io::ChildProcess, std::string>> spawned;
  auto result = spawned.get_future();
  {
    std::lock_guard lock(spawner->mutex);
    spawner->jobs.emplace_back([&] { spawned.set_value(util_io::ChildProcess::spawn(options)); });
  }
  spawner->wake.notify_one();
  return result.get();
}

// Every process (other than ours) running `rclone rcd` with this installation's configuration
// file is ended; other rclone daemons are left alone.
void reap_strays(const std::string& config_file) {
  auto strays = util_io::processes_where([&](const std::vector<std::string>& args) {
    if (args.empty() || !fs::path(args[0]).filename().string().starts_with("rclone")) return false;
    bool rcd = false, ours = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
      const std::string& a = args[i];
      if (a == "rcd") rcd = true;
      if ((a == "--config" && i + 1 < args.size() && args[i + 1] == config_file) || a == "--config=" + config_file) {
        ours = true;
      }
    }
    return rcd && ours;
  });
  for (int pid : strays) {
    util_io::log_info(kTarget, "Reaping stray rclone rcd daemon (pid {})", pid);
    ::kill(pid, SIGTERM);
  }
}

void end_previous_session(const RcloneConfig& config, const std::function<bool()>& cancelled) {
  const Path pid_file = pid_file_path(config);
  auto text = util_io::read_file_bytes(pid_file);
  if (!text) return;
  auto pid = util_io::parse_pid(*text);
  if (!pid) return;
  const std::string exe = executable_path(config).string();
  auto running_ours = [&] {
    auto running = util_io::process_executable(*pid);
    return running && util_io::same_executable(*running, exe);
  };
  if (*pid != static_cast<int>(::getpid()) && running_ours()) {
    util_io::log_info(kTarget, "Stopping rclone daemon left by an earlier session (pid {})", *pid);
    ::kill(*pid, SIGTERM);
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < deadline && !cancelled() && running_ours()) std::this_thread::sleep_for(50ms);
  }
  std::error_code ec;
  fs::remove(pid_file, ec);
}

// rclone.conf carries the remotes' tokens: the owner's alone, in a folder that is too.
std::expected<void, RcloneError> guard_config_file(const RcloneConfig& config) {
  std::error_code ec;
  fs::create_directories(config.install_dir, ec);
  if (ec) return std::unexpected(RcloneError::io(ec.message()));
  if (::chmod(config.install_dir.c_str(), 0700) != 0) return std::unexpected(RcloneError::io(os_error(errno)));
  const Path conf = config_file_path(config);
  int fd = ::open(conf.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return std::unexpected(RcloneError::io(conf.string() + ": " + os_error(errno)));
  int rc = ::fchmod(fd, 0600);
  int err = errno;
  ::close(fd);
  if (rc != 0) return std::unexpected(RcloneError::io(conf.string() + ": " + os_error(err)));
  return {};
}

const RcloneError kStopped = RcloneError::provision("stopped before rclone rcd answered");

// Drops the pid file if it still names `pid` (a later start may have written its own).
void remove_pid_file_of(const Path& pid_file, int pid) {
  if (auto text = util_io::read_file_bytes(pid_file); text && *text == std::to_string(pid)) {
    std::error_code ec;
    fs::remove(pid_file, ec);
  }
}

// How the child ended, once it has; none while it runs (or while a stop holds it).
std::optional<util_io::ChildExit> exited(ChildSlot& slot) {
  std::unique_lock held(slot.mutex, std::try_to_lock);
  if (!held.owns_lock() || !slot.child) return std::nullopt;
  return slot.child->try_wait();
}

// Drops the record of a daemon that ended by itself, if it is still the stored one, and its pid
// file if that still names it.
void forget(const RcloneState& state, const std::shared_ptr<ChildSlot>& child, int pid) {
  std::optional<RcloneDaemon> record;
  {
    std::lock_guard slot(state.daemon->mutex);
    if (state.daemon->daemon && state.daemon->daemon->child == child) record = std::exchange(state.daemon->daemon, std::nullopt);
  }
  remove_pid_file_of(pid_file_path(rclone_config(state)), pid);
}

// Looks at a ready daemon until its record leaves the slot, so that its own end is noticed (and
// its on_exit told) without anyone asking. Holds the state only weakly: a dropped state ends it.
void watch_daemon(const RcloneState& state, const std::shared_ptr<ChildSlot>& child, std::chrono::milliseconds pause) {
  std::weak_ptr<util_io::Guarded<RcloneConfig>> config = state.config;
  std::weak_ptr<util_io::Guarded<RcloneStatus>> status = state.status;
  std::weak_ptr<DaemonSlot> daemon = state.daemon;
  std::weak_ptr<ChildSlot> watched = child;
  std::thread([=] {
    for (;;) {
      std::this_thread::sleep_for(pause);
      RcloneState now;
      now.config = config.lock();
      now.status = status.lock();
      now.daemon = daemon.lock();
      auto ours = watched.lock();
      if (!now.config || !now.status || !now.daemon || !ours) return;
      {
        std::unique_lock slot(now.daemon->mutex, std::try_to_lock);
        if (slot.owns_lock() && (!now.daemon->daemon || now.daemon->daemon->child != ours)) return;
      }
      notice_daemon_exit(now);
    }
  }).detach();
}

void stop_stored(const RcloneState& state) {
  std::optional<RcloneDaemon> record;
  {
    std::lock_guard slot(state.daemon->mutex);
    record = std::exchange(state.daemon->daemon, std::nullopt);
    if (record) stop_daemon(*record);
  }
}

std::expected<void, RcloneError> start_locked(const RcloneState& state, const StartTimings& timings,
                                              std::uint64_t stops_before, const StatusListener& on_exit) {
  const auto stopped = [&] { return state.stops->load() != stops_before; };
  // A stop that came before anything ran: its "stopped" is already the status.
  if (stopped()) return std::unexpected(kStopped);
  const RcloneConfig config = rclone_config(state);
  set_rclone_status(state, RcloneStatus::of(RcloneStatus::Kind::starting));
  // The stop may have set "stopped" before the line above: it is set again.
  auto end_stopped = [&]() -> std::expected<void, RcloneError> {
    set_rclone_status(state, RcloneStatus::of(RcloneStatus::Kind::stopped));
    return std::unexpected(kStopped);
  };
  const std::string conf = config_file_path(config).string();
  reap_strays(conf);
  end_previous_session(config, stopped);
  if (stopped()) return end_stopped();

  auto fail = [&](RcloneError e) -> std::expected<void, RcloneError> {
    set_rclone_status(state, RcloneStatus::failed(e.text()));
    return std::unexpected(std::move(e));
  };
  if (auto guarded = guard_config_file(config); !guarded) return fail(guarded.error());
  // The port is free when chosen, but another process may bind it before rclone does; rclone then
  // exits at once and a fresh port is tried. A daemon that keeps exiting is reported as such.
  constexpr int kSpawns = 3;
  for (int attempt = 1;; ++attempt) {
    if (stopped()) return end_stopped();
    auto port = util_io::free_loopback_port();
    if (!port) return fail(RcloneError::io(port.error()));

    util_io::log_info(kTarget, "Spawning rclone rcd on 127.0.0.1:{}", *port);
    RcCredentials creds{"velmora-" + random_token(), random_token()};
    util_io::ChildOptions options;
    options.argv = {executable_path(config).string(), "rcd", "--rc-addr", "127.0.0.1:" + std::to_string(*port), "--config", conf};
    options.env = {{"RCLONE_RC_USER", creds.user}, {"RCLONE_RC_PASS", creds.password}};
    auto child = spawn_tied_to_us(std::move(options));
    if (!child) return fail(RcloneError::io(child.error()));
    const int pid = child->pid();
    (void)util_io::write_atomic(pid_file_path(config), std::to_string(pid));

    auto child_slot = std::make_shared<ChildSlot>();
    child_slot->child.emplace(std::move(*child));
    bool stored = false;
    {
      std::lock_guard slot(state.daemon->mutex);
      // Checked under the slot: a stop counted after this finds the record and ends the daemon.
      if (!stopped()) {
        // A record already there is dropped: its child is killed.
        state.daemon->daemon = RcloneDaemon{pid_file_path(config), child_slot, *port, creds, on_exit};
        stored = true;
      }
    }
    if (!stored) {
      child_slot->child->kill();
      remove_pid_file_of(pid_file_path(config), pid);
      return end_stopped();
    }

    const auto deadline = std::chrono::steady_clock::now() + config.startup_timeout;
    set_rclone_status(state, RcloneStatus::of(RcloneStatus::Kind::starting));
    std::optional<util_io::ChildExit> ended;
    const auto answered = util_io::poll_until(
        deadline, timings.probe_pause,
        [&] {
          auto reply = language_pack::http_call(rc_post(*port, "rc/noop", creds, timings.probe_timeout));
          if (reply && reply->status >= 200 && reply->status <= 299) return true;
          util_io::log_debug(kTarget, "rcd not ready yet: {}", reply ? "HTTP " + std::to_string(reply->status) : reply.error());
          return false;
        },
        [&] {
          if (stopped()) return true;
          ended = exited(*child_slot);
          return ended.has_value();
        });
    const auto still_ours = [&] { return state.daemon->daemon && state.daemon->daemon->child == child_slot; };
    if (answered == util_io::PollEnd::done) {
      util_io::log_info(kTarget, "rclone rcd ready on port {}", *port);
      {
        // Under the slot: a stop that has taken the daemon out must not see "ready" set after its
        // own "stopped".
        std::lock_guard slot(state.daemon->mutex);
        if (still_ours()) set_rclone_status(state, RcloneStatus::of(RcloneStatus::Kind::ready));
        else stored = false;
      }
      if (!stored) return end_stopped();
      util_io::log_info("rclone", "rclone engine ready on port {}", *port);
      if (on_exit) watch_daemon(state, child_slot, timings.watch_pause);
      return {};
    }
    if (stopped()) {
      // Waits for a stop that holds the slot; takes the daemon out itself when the stop has not
      // reached it yet (the stop then finds the slot empty).
      std::lock_guard slot(state.daemon->mutex);
      if (still_ours()) {
        auto record = std::exchange(state.daemon->daemon, std::nullopt);
        stop_daemon(*record);
      }
      return end_stopped();
    }
    if (answered == util_io::PollEnd::timed_out) break;
    forget(state, child_slot, pid);
    const std::string why = daemon_exit_text(*ended);
    if (attempt == kSpawns) return fail(RcloneError::io(why));
    util_io::log_info(kTarget, "{} before answering; trying another port", why);
  }
  auto timeout = RcloneError::startup_timeout(static_cast<std::uint64_t>(config.startup_timeout.count()));
  set_rclone_status(state, RcloneStatus::failed(timeout.text()));
  stop_stored(state);
  return std::unexpected(timeout);
}

}  // namespace

void stop_daemon(RcloneDaemon& daemon) {
  const bool stopped = util_io::stop_child(*daemon.child, [&] {
    util_io::log_info(kTarget, "Stopping rclone rcd (port {})", daemon.port);
    (void)language_pack::http_call(rc_post(daemon.port, "core/quit", daemon.credentials, 3s));
  }, 500ms);
  if (!stopped) return;
  std::error_code ec;
  fs::remove(daemon.pid_file, ec);
}

std::expected<void, RcloneError> start(const RcloneState& state, const StartTimings& timings, StatusListener on_exit) {
  if (!is_rclone_installed(state)) return std::unexpected(RcloneError::provision("call provision() before start()"));
  // A stop from here on ends this start, also while it waits for an earlier one.
  const std::uint64_t stops_before = state.stops->load();
  // A second start waits for the first instead of reaping the daemon it is probing.
  std::lock_guard one_at_a_time(*state.starts);
  return start_locked(state, timings, stops_before, on_exit);
}

bool was_stopped(const RcloneError& error) { return error == kStopped; }

void stop(const RcloneState& state) {
  state.stops->fetch_add(1);
  std::lock_guard slot(state.daemon->mutex);
  auto record = std::exchange(state.daemon->daemon, std::nullopt);
  if (record) stop_daemon(*record);
  set_rclone_status(state, RcloneStatus::of(RcloneStatus::Kind::stopped));
}

}  // namespace velmora::rclone
