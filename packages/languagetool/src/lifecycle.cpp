#include "velmora/languagetool/lifecycle.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <thread>

#include "velmora/language-pack/http_call.hpp"
#include "velmora/util-io/file_read.hpp"
#include "velmora/util-io/log.hpp"

namespace velmora::languagetool {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTarget = "languagetool::lifecycle";
constexpr std::string_view kServerClass = "org.languagetool.server.HTTPServer";

std::optional<int> parse_pid(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  std::uint32_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc{} || end != text.data() + text.size() || value == 0 || value > INT32_MAX) return std::nullopt;
  return static_cast<int>(value);
}

std::optional<std::vector<std::string>> arguments_of(int pid) {
  auto bytes = util_io::read_file_head("/proc/" + std::to_string(pid) + "/cmdline", 1 << 16);
  if (!bytes || bytes->empty()) return std::nullopt;
  std::vector<std::string> args;
  std::string_view rest(*bytes);
  while (!rest.empty()) {
    auto nul = rest.find('\0');
    args.emplace_back(rest.substr(0, nul));
    if (nul == std::string_view::npos) break;
    rest.remove_prefix(nul + 1);
  }
  return args;
}

// Servers running this installation's jar (as their class path) are ended; others are not ours.
void reap_strays(const std::string& jar) {
  std::error_code ec;
  const int self = static_cast<int>(::getpid());
  for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    auto pid = parse_pid(it->path().filename().string());
    if (!pid || *pid == self) continue;
    auto args = arguments_of(*pid);
    if (!args) continue;
    bool server = false, ours = false;
    for (std::size_t i = 0; i < args->size(); ++i) {
      if ((*args)[i] == kServerClass) server = true;
      if (((*args)[i] == "-cp" || (*args)[i] == "-classpath") && i + 1 < args->size() && (*args)[i + 1] == jar) ours = true;
    }
    if (!server || !ours) continue;
    util_io::log_info(kTarget, "Reaping stray LanguageTool server (pid {})", *pid);
    ::kill(*pid, SIGTERM);
  }
}

std::expected<std::uint16_t, LtError> free_loopback_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::unexpected(LtError::io(std::strerror(errno)));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    int err = errno;
    ::close(fd);
    return std::unexpected(LtError::io(std::strerror(err)));
  }
  ::close(fd);
  return ntohs(addr.sin_port);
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
  auto port = free_loopback_port();
  if (!port) return fail(port.error());
  auto java = lt_runtime(state).java_path;
  if (!java) return fail(LtError::provision("java path not set; call provision() first"));

  util_io::log_info(kTarget, "Spawning LT server on 127.0.0.1:{} via {}", *port, *java);
  util_io::ChildOptions options;
  options.argv = {*java, "-cp", jar, std::string(kServerClass), "--port", std::to_string(*port)};
  auto child = util_io::ChildProcess::spawn(options);
  if (!child) return fail(LtError::io(child.error()));
  state.runtime->lock_ignoring_poison()->port = *port;
  {
    std::lock_guard slot(state.server->mutex);
    ServerHandle handle;
    handle.port = *port;
    handle.child->child.emplace(std::move(*child));
    state.server->server = std::move(handle);  // one already there is dropped, which kills it
  }

  language_pack::HttpCall probe;
  probe.url = "http://127.0.0.1:" + std::to_string(*port) + "/v2/languages";
  probe.timeout = timings.probe_timeout;
  const auto deadline = std::chrono::steady_clock::now() + config.start_timeout;
  set_lt_status(state, LtStatus::of(LtStatus::Kind::starting));
  while (true) {
    if (std::chrono::steady_clock::now() >= deadline) {
      auto e = LtError::start_timeout(static_cast<std::uint64_t>(config.start_timeout.count()));
      set_lt_status(state, LtStatus::failed(e.text()));
      stop_stored(state, timings);
      return std::unexpected(e);
    }
    if (state.stops->load() != stops_seen) {
      // A stop was asked for while this start waited: it ends the server, not this wait.
      auto e = LtError::provision("start cancelled by a stop");
      set_lt_status(state, LtStatus::failed(e.text()));
      return std::unexpected(e);
    }
    auto reply = language_pack::http_call(probe);
    if (reply && reply->status >= 200 && reply->status <= 299) {
      util_io::log_info(kTarget, "LT server ready on port {}", *port);
      set_lt_status(state, LtStatus::of(LtStatus::Kind::ready));
      util_io::log_info("languagetool", "LT engine ready on port {}", *port);
      return {};
    }
    if (reply) {
      util_io::log_debug(kTarget, "LT server not ready yet: HTTP {}", reply->status);
    } else {
      util_io::log_debug(kTarget, "LT server not ready yet: {}", reply.error());
    }
    std::this_thread::sleep_for(timings.probe_pause);
  }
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
  std::lock_guard guard(handle.child->mutex);
  if (!handle.child->child) return;
  util_io::ChildProcess child = std::move(*handle.child->child);
  handle.child->child.reset();
  util_io::log_info(kTarget, "Stopping LT server (port {})", handle.port);
  language_pack::HttpCall quit;
  quit.url = "http://127.0.0.1:" + std::to_string(handle.port) + "/v2/quit";
  quit.timeout = timings.quit_timeout;
  (void)language_pack::http_call(quit);
  (void)child.wait_for(timings.grace);
  (void)child.kill();
}

}  // namespace velmora::languagetool
