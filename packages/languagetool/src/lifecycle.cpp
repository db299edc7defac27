#include "velmora/languagetool/lifecycle.hpp"

#include <signal.h>

#include "port_owner.hpp"
#include "velmora/language-pack/http_call.hpp"
#include "velmora/util-io/log.hpp"
#include "velmora/util-io/loopback_port.hpp"
#include "velmora/util-io/poll_until.hpp"
#include "velmora/util-io/process_table.hpp"

namespace velmora::languagetool {

namespace {

constexpr std::string_view kTarget = "languagetool::lifecycle";
constexpr std::string_view kServerClass = "org.languagetool.server.HTTPServer";

// Servers running this installation's jar (as their class path) are ended; others are not ours.
void reap_strays(const std::string& jar) {
  auto strays = util_io::processes_where([&](const std::vector<std::string>& args) {
    bool server = false, ours = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
      if (args[i] == kServerClass) server = true;
      if ((args[i] == "-cp" || args[i] == "-classpath") && i + 1 < args.size() && args[i + 1] == jar) ours = true;
    }
    return server && ours;
  });
  for (int pid : strays) {
    util_io::log_info(kTarget, "Reaping stray LanguageTool server (pid {})", pid);
    ::kill(pid, SIGTERM);
  }
}

void stop_stored(const LanguageToolState& state, const LtTimings& timings) {
  std::lock_guard slot(state.server->mutex);
  auto handle = std::exchange(state.server->server, std::nullopt);
  if (handle) stop_server(*handle, timings);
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
