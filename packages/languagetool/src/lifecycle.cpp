#include "velmora/languagetool/lifecycle.hpp"

#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>

#include "port_owner.hpp"
#include "velmora/language-pack/http_call.hpp"
#include "velmora/util-io/atomic_write.hpp"
#include "velmora/util-io/file_read.hpp"
#include "velmora/util-io/log.hpp"
#include "velmora/util-io/loopback_port.hpp"
#include "velmora/util-io/poll_until.hpp"
#include "velmora/util-io/process_table.hpp"

namespace velmora::languagetool {

namespace {

constexpr std::string_view kTarget = "languagetool::lifecycle";
constexpr std::string_view kServerClass = "org.languagetool.server.HTTPServer";

// A server running this installation's jar (as its class path); others are not ours.
bool is_installation_server(const std::vector<std::string>& args, const std::string& jar) {
  bool server = false, ours = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == kServerClass) server = true;
    if ((args[i] == "-cp" || args[i] == "-classpath") && i + 1 < args.size() && args[i + 1] == jar) ours = true;
  }
  return server && ours;
}

// SIGTERM to `pid` only while it is still a server of `jar` (started at `started`, when given):
// the check and the signal reach one and the same process through its pidfd, even when the id
// is reused in between.
bool terminate_if_ours(int pid, const std::string& jar, std::optional<std::uint64_t> started = std::nullopt) {
  const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  auto ours = [&] {
    if (started && util_io::process_started(pid) != started) return false;
    auto args = util_io::process_arguments(pid);
    return args && is_installation_server(*args, jar);
  };
  if (fd < 0) return errno == ENOSYS && ours() && ::kill(pid, SIGTERM) == 0;
  const bool sent = ours() && ::syscall(SYS_pidfd_send_signal, fd, SIGTERM, nullptr, 0) == 0;
  ::close(fd);
  return sent;
}

// Servers running this installation's jar are ended; others are not ours.
void reap_strays(const std::string& jar) {
  auto strays = util_io::processes_where([&](const std::vector<std::string>& args) { return is_installation_server(args, jar); });
  for (int pid : strays) {
    util_io::log_info(kTarget, "Reaping stray LanguageTool server (pid {})", pid);
    (void)terminate_if_ours(pid, jar);
  }
}

// "server.pid" in the install folder: the running server and the process that started it, each
// as its id and start time, so that a start-up after that process was killed outright can tell
// the server it left from a live application's and from a process that took a reused id.
struct ServerRecord {
  int server = 0;
  std::uint64_t server_started = 0;
  int owner = 0;
  std::uint64_t owner_started = 0;
};

Path record_path(const Path& install_dir) { return install_dir / "server.pid"; }

void write_server_record(const Path& install_dir, int server) {
  const int self = static_cast<int>(::getpid());
  auto server_started = util_io::process_started(server);
  auto owner_started = util_io::process_started(self);
  if (!server_started || !owner_started) return;
  const std::string text = std::to_string(server) + " " + std::to_string(*server_started) + " " + std::to_string(self) + " " +
                           std::to_string(*owner_started) + "\n";
  if (auto written = util_io::write_atomic(record_path(install_dir), text); !written) {
    util_io::log_warn(kTarget, "could not record the LT server (pid {}): {}", server, written.error().message());
  }
}

std::optional<ServerRecord> read_server_record(const Path& install_dir) {
  auto text = util_io::read_file_head(record_path(install_dir), 256);
  if (!text) return std::nullopt;
  std::istringstream in(*text);
  ServerRecord r;
  if (!(in >> r.server >> r.server_started >> r.owner >> r.owner_started) || r.server <= 0 || r.owner <= 0) return std::nullopt;
  return r;
}

// The record goes with the server it names; one a later start wrote stays.
void forget_server_record(const Path& install_dir, int server) {
  if (auto r = read_server_record(install_dir); r && r->server == server) {
    std::error_code ec;
    std::filesystem::remove(record_path(install_dir), ec);
  }
}

int pid_of(const ServerHandle& handle) {
  std::lock_guard held(handle.child->mutex);
  return handle.child->child ? handle.child->child->pid() : -1;
}

void stop_stored(const LanguageToolState& state, const LtTimings& timings) {
  std::lock_guard slot(state.server->mutex);
  auto handle = std::exchange(state.server->server, std::nullopt);
  if (!handle) return;
  const int pid = pid_of(*handle);
  stop_server(*handle, timings);
  forget_server_record(lt_config(state).install_dir, pid);
}

std::expected<void, LtError> start_locked(const LanguageToolState& state, const LtTimings& timings, std::uint64_t stops_seen) {
  const LtConfig config = lt_config(state);
  if (!lt_runtime(state).java_path) {
    if (auto v = read_version_file(config.install_dir)) set_java(state, v->java_path, v->using_system_java);
  }
  set_lt_status(state, LtStatus::of(LtStatus::Kind::starting));
  const std::string jar = server_jar_path(config.install_dir, config.version).string();
  reap_strays(jar);

  auto fail = [&](LtError e) -> std::expected<void, LtError> {
    set_lt_status(state, LtStatus::failed(e.text()));
    return std::unexpected(std::move(e));
  };
  auto port = util_io::free_loopback_port();
  if (!port) return fail(LtError::io(port.error()));
  auto java = lt_runtime(state).java_path;
  if (!java) return fail(LtError::provision("java path not set; call provision() first"));

  util_io::log_info(kTarget, "Spawning LT server on 127.0.0.1:{} via {}", *port, *java);
  util_io::ChildOptions options;
  options.argv = {*java, "-cp", jar, std::string(kServerClass), "--port", std::to_string(*port)};
  auto child = util_io::ChildProcess::spawn(options);
  if (!child) return fail(LtError::io(child.error()));
  write_server_record(config.install_dir, child->pid());
  state.runtime->lock_ignoring_poison()->port = *port;
  std::shared_ptr<util_io::ChildSlot> ours;
  {
    std::lock_guard slot(state.server->mutex);
    ServerHandle handle;
    handle.port = *port;
    handle.child->child.emplace(std::move(*child));
    ours = handle.child;
    state.server->server = std::move(handle);  // one already there is dropped, which kills it
  }
  // The port was free a moment ago only: another program may hold it now, and its answers are
  // not our server's. An answer counts when our server listens there; our server ending first
  // ends the wait.
  auto our_pid = [&] {
    std::lock_guard held(ours->mutex);
    return ours->child ? ours->child->pid() : -1;
  };
  auto our_exit = [&]() -> std::optional<util_io::ChildExit> {
    std::lock_guard held(ours->mutex);
    return ours->child ? ours->child->try_wait() : std::nullopt;
  };
  std::optional<util_io::ChildExit> ended;

  language_pack::HttpCall probe;
  probe.url = "http://127.0.0.1:" + std::to_string(*port) + "/v2/languages";
  probe.timeout = timings.probe_timeout;
  const auto deadline = std::chrono::steady_clock::now() + config.start_timeout;
  set_lt_status(state, LtStatus::of(LtStatus::Kind::starting));
  const auto answered = util_io::poll_until(
      deadline, timings.probe_pause,
      [&] {
        auto reply = language_pack::http_call(probe);
        if (reply && reply->status >= 200 && reply->status <= 299) {
          if (listens_on(our_pid(), *port)) return true;
          util_io::log_debug(kTarget, "LT server not ready yet: port {} is answered by another program", *port);
        } else {
          util_io::log_debug(kTarget, "LT server not ready yet: {}", reply ? "HTTP " + std::to_string(reply->status) : reply.error());
        }
        ended = our_exit();
        return ended.has_value();
      },
      // A stop asked for while this start waits ends the server, not this wait.
      [&] { return state.stops->load() != stops_seen; });
  if (answered == util_io::PollEnd::timed_out) {
    auto e = LtError::start_timeout(static_cast<std::uint64_t>(config.start_timeout.count()));
    set_lt_status(state, LtStatus::failed(e.text()));
    stop_stored(state, timings);
    return std::unexpected(e);
  }
  if (answered == util_io::PollEnd::cancelled) {
    auto e = LtError::provision("start cancelled by a stop");
    set_lt_status(state, LtStatus::failed(e.text()));
    return std::unexpected(e);
  }
  if (ended) {
    auto e = LtError::io("LanguageTool server exited before it was ready (" +
                         (ended->signal != 0 ? "signal " + std::to_string(ended->signal)
                                             : "exit code " + std::to_string(ended->code)) + ")");
    set_lt_status(state, LtStatus::failed(e.text()));
    // Reaped already; the port's quit request would reach whoever holds it now.
    std::lock_guard slot(state.server->mutex);
    if (state.server->server) forget_server_record(config.install_dir, pid_of(*state.server->server));
    state.server->server.reset();
    return std::unexpected(e);
  }
  util_io::log_info(kTarget, "LT server ready on port {}", *port);
  set_lt_status(state, LtStatus::of(LtStatus::Kind::ready));
  util_io::log_info("languagetool", "LT engine ready on port {}", *port);
  return {};
}

}  // namespace

std::expected<void, LtError> start(const LanguageToolState& state, const LtTimings& timings) {
  if (!is_lt_installed(lt_config(state))) return std::unexpected(LtError::provision("call provision() before start()"));
  const std::uint64_t stops_seen = state.stops->load();
  std::lock_guard one_at_a_time(*state.lifecycle);
  if (state.stops->load() != stops_seen) return std::unexpected(LtError::provision("start cancelled by a stop"));
  return start_locked(state, timings, stops_seen);
}

std::optional<int> reap_abandoned_server(const LtConfig& config) {
  auto record = read_server_record(config.install_dir);
  if (!record) return std::nullopt;
  // This process has started no server yet; one that names it came from an image it replaced.
  const bool owner_alive = record->owner != static_cast<int>(::getpid()) &&
                           util_io::process_started(record->owner) == record->owner_started;
  if (owner_alive) return std::nullopt;
  const std::string jar = server_jar_path(config.install_dir, config.version).string();
  std::optional<int> reaped;
  if (terminate_if_ours(record->server, jar, record->server_started)) {
    util_io::log_info(kTarget, "Reaping LanguageTool server left by an ended application (pid {})", record->server);
    reaped = record->server;
  }
  std::error_code ec;
  std::filesystem::remove(record_path(config.install_dir), ec);
  return reaped;
}

std::optional<LtError> notice_server_exit(const LanguageToolState& state) {
  std::unique_lock slot(state.server->mutex, std::try_to_lock);
  if (!slot.owns_lock() || !state.server->server || lt_status(state).kind != LtStatus::Kind::ready) return std::nullopt;
  ChildSlot& child = *state.server->server->child;
  std::optional<util_io::ChildExit> ended;
  int pid = -1;
  {
    std::lock_guard held(child.mutex);
    if (child.child) {
      pid = child.child->pid();
      // A dying server closes its port a moment before its exit can be collected.
      ended = child.child->wait_for(std::chrono::milliseconds(100));
    }
  }
  if (!ended) return std::nullopt;
  auto e = LtError::io("LanguageTool server exited unexpectedly (" +
                       (ended->signal != 0 ? "signal " + std::to_string(ended->signal) : "exit code " + std::to_string(ended->code)) +
                       ")");
  util_io::log_warn(kTarget, "{}", e.text());
  // Reaped already: no quit request, whoever holds its port now is not ours.
  forget_server_record(lt_config(state).install_dir, pid);
  state.server->server.reset();
  set_lt_status(state, LtStatus::failed(e.text()));
  return e;
}

void stop(const LanguageToolState& state, const LtTimings& timings) {
  state.stops->fetch_add(1);
  std::lock_guard one_at_a_time(*state.lifecycle);
  stop_stored(state, timings);
  set_lt_status(state, LtStatus::of(LtStatus::Kind::stopped));
}

void stop_server(ServerHandle& handle, const LtTimings& timings) {
  (void)util_io::stop_child(*handle.child, [&] {
    util_io::log_info(kTarget, "Stopping LT server (port {})", handle.port);
    language_pack::HttpCall quit;
    quit.url = "http://127.0.0.1:" + std::to_string(handle.port) + "/v2/quit";
    quit.timeout = timings.quit_timeout;
    (void)language_pack::http_call(quit);
  }, timings.grace);
}

}  // namespace velmora::languagetool
