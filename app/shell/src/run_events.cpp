#include "velmora/shell/run_events.hpp"

#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <system_error>
#include <thread>
#include <utility>

#include "velmora/app/event_emitter.hpp"
#include "velmora/app/mcp_endpoint.hpp"
#include "velmora/command-api/document_ops.hpp"
#include "velmora/rclone/lifecycle.hpp"
#include "velmora/shell/asset_scope.hpp"
#include "velmora/shell/http_client.hpp"
#include "velmora/util-io/log.hpp"

namespace velmora::shell {

namespace {

constexpr std::string_view kTarget = "velmora_shell::run_events";

enum class ChildState { running, ended, not_ours };

// Whether `pid` is a child of this process still running; an ended one is reaped here. A pid
// that is not our child is never signalled: its number may belong to another process by now.
ChildState child_state(int pid) {
  if (pid <= 0) return ChildState::not_ours;
  int status = 0;
  pid_t r = ::waitpid(pid, &status, WNOHANG);
  if (r == 0) return ChildState::running;
  if (r == pid) return ChildState::ended;
  return ChildState::not_ours;
}

void kill_and_reap(int pid) {
  if (child_state(pid) != ChildState::running) return;
  ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

// Waits up to `limit` for the child to end by itself.
bool wait_for_exit(int pid, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (true) {
    ChildState state = child_state(pid);
    if (state != ChildState::running) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace

std::optional<std::string> velm_path_from_uri(std::string_view uri) {
  constexpr std::string_view scheme = "file://";
  if (!uri.starts_with(scheme)) return std::nullopt;
  std::string_view rest = uri.substr(scheme.size());
  // "file:///path" or "file://localhost/path"; any other host is not a local file.
  if (rest.starts_with("localhost/")) rest.remove_prefix(std::string_view("localhost").size());
  if (!rest.starts_with('/')) return std::nullopt;
  if (rest.find_first_of("?#") != std::string_view::npos) return std::nullopt;
  bool ok = false;
  std::string path = percent_decode_or_empty(rest, ok);
  if (!ok) return std::nullopt;
  std::string name = std::filesystem::path(path).filename().string();
  auto dot = name.rfind('.');
  if (dot == std::string::npos || name.substr(dot + 1) != "velm") return std::nullopt;
  return path;
}

void open_urls(app::App& app, const std::vector<std::string>& uris) {
  for (const auto& uri : uris) {
    auto path = velm_path_from_uri(uri);
    if (!path) continue;
    {
      auto pending = app.state<app::PendingVelmFile>().path.lock_ignoring_poison();
      *pending = *path;
    }
    (void)app.events().emit("velm-file-opened", app::Json(*path));
  }
}

void stand_in_background_sync(const app::AppHandle& app, SyncRequest request) {
  app->runtime().spawn([request = std::move(request)] {
    util_io::log_info("velmora_shell::cloud_sync", "cloud-sync: {} synchronisation of {} is not available yet",
                      request.trigger, request.display_name);
    request.in_progress->store(false);
  });
}

bool on_main_focus(const app::AppHandle& app, const StartSync& start) {
  auto& cloud = app->state<app::CloudSyncState>();
  std::string remote_name;
  std::optional<std::string> remote_base;
  {
    auto connection = cloud.connection->lock_ignoring_poison();
    remote_name = connection->remote_name;
    remote_base = connection->remote_base;
  }
  if (remote_name.empty()) return false;
  bool expected = false;
  if (!cloud.sync_in_progress->compare_exchange_strong(expected, true)) return false;
  std::optional<std::filesystem::path> root;
  {
    auto record = app->state<app::SnapshotState>().record.lock_ignoring_poison();
    root = record->root;
  }
  if (!root) {
    cloud.sync_in_progress->store(false);
    return false;
  }
  SyncRequest request{*root, command_api::project_display_name(*root), remote_name, remote_base, "focus",
                      cloud.sync_in_progress};
  start(app, std::move(request));
  return true;
}

void start_mcp_endpoint(const app::AppHandle& app) { app::start_mcp_endpoint(*app); }

void stop_mcp_endpoint(app::McpState& mcp, const std::optional<std::filesystem::path>& data_dir) {
  app::stop_mcp_endpoint(mcp, data_dir);
}

void stop_language_tool(app::LanguageToolState& lt, const ShutdownTimings& timings) {
  std::optional<app::RunningService> server;
  if (lt.server) {
    auto slot = lt.server->lock_ignoring_poison();
    server = std::exchange(*slot, std::nullopt);
  }
  if (server) {
    util_io::log_info("velmora_shell::languagetool", "Stopping LT server (port {})", server->port);
    (void)http_request("GET", "http://127.0.0.1:" + std::to_string(server->port) + "/v2/quit", timings.lt_quit_limit);
    std::this_thread::sleep_for(timings.lt_grace);
    kill_and_reap(server->pid);
  }
  if (lt.status) {
    auto status = lt.status->lock_ignoring_poison();
    *status = app::LanguageToolStatus{app::LanguageToolStatus::Kind::stopped, {}, false, {}};
  }
}

void stop_rclone(app::RcloneState& rclone) { rclone::stop(rclone); }

void exit_task(app::LanguageToolState lt, app::RcloneState rclone, const ShutdownTimings& timings) {
  stop_language_tool(lt, timings);
  stop_rclone(rclone);
}

void on_exit_requested(const app::AppHandle& app, const ShutdownTimings& timings) {
  auto data_dir = app->folders().data_dir();
  shell::stop_mcp_endpoint(app->state<app::McpState>(),
                    data_dir ? std::optional<std::filesystem::path>(*data_dir) : std::nullopt);
  // Shared handles: a copy of each state's record of handles.
  exit_task(app->state<app::LanguageToolState>(), app->state<app::RcloneState>(), timings);
}

}  // namespace velmora::shell
