/*
 * Reacts to events in the life of the application: files opened by URI, focus on the main window,
 * and exit. An opened file is parked in shared state and announced by an event. Focus may start
 * one cloud synchronisation, guarded by an atomic flag that passes from on_main_focus() to whoever
 * runs the request. Exit stops the MCP endpoint first, then LanguageTool, then rclone.
 */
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
#include "velmora/command-api/state_access.hpp"
#include "velmora/languagetool/lifecycle.hpp"
#include "velmora/rclone/lifecycle.hpp"
#include "velmora/shell/asset_scope.hpp"
#include "velmora/shell/http_client.hpp"
#include "velmora/util-io/log.hpp"

namespace velmora::shell {

namespace {

constexpr std::string_view kTarget = "velmora_shell::run_events";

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
      // Stored before the event is emitted, so a listener that looks here finds the path, and
      // unlocked by then so that it can take the lock. The slot holds one path, and each further
      // file overwrites it.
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
    // Must be cleared when the work ends; while it is true, on_main_focus() starts nothing.
    request.in_progress->store(false);
  });
}

bool on_main_focus(const app::AppHandle& app, const StartSync& start) {
  auto& cloud = app->state<app::CloudSyncState>();
  std::string remote_name;
  std::optional<std::string> remote_base;
  {
    // Copied out in a short scope so the lock is not held while the rest runs.
    auto connection = cloud.connection->lock_ignoring_poison();
    remote_name = connection->remote_name;
    remote_base = connection->remote_base;
  }
  if (remote_name.empty()) return false;
  bool expected = false;
  // Tests and sets the flag in one step, so of two simultaneous calls only one proceeds. From here
  // on each way out must clear it or hand it on to start().
  if (!cloud.sync_in_progress->compare_exchange_strong(expected, true)) return false;
  auto root = command_api::open_binder_root(app->state<app::BinderState>());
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
  languagetool::LtTimings t;
  t.quit_timeout = timings.lt_quit_limit;
  t.grace = timings.lt_grace;
  languagetool::stop(lt, t);
}

void stop_rclone(app::RcloneState& rclone) { rclone::stop(rclone); }

void exit_task(app::LanguageToolState lt, app::RcloneState rclone, const ShutdownTimings& timings) {
  stop_language_tool(lt, timings);
  stop_rclone(rclone);
}

void on_exit_requested(const app::AppHandle& app, const ShutdownTimings& timings) {
  auto data_dir = app->folders().data_dir();
  // Qualified because the McpState argument also brings app::stop_mcp_endpoint into the lookup,
  // which could make a plain call ambiguous.
  shell::stop_mcp_endpoint(app->state<app::McpState>(),
                    data_dir ? std::optional<std::filesystem::path>(*data_dir) : std::nullopt);
  // Shared handles: a copy of each state's record of handles.
  exit_task(app->state<app::LanguageToolState>(), app->state<app::RcloneState>(), timings);
}

}  // namespace velmora::shell
