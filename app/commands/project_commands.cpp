// Opening an existing project folder: its per-machine cache, the project store's open, the
// interface's file access, the per-project states, and one synchronisation in the background
// when a cloud remote is connected. Runs on the command queue: a first open builds the index,
// which the window's thread must not wait for.
#include <atomic>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "velmora/app/app.hpp"
#include "velmora/app/command_registry.hpp"
#include "velmora/app/commands/install_opened_project.hpp"
#include "velmora/app/configure_services_engines.hpp"
#include "velmora/app/project_cache_in_app_data.hpp"
#include "velmora/app/states.hpp"
#include "velmora/app/text.hpp"
#include "velmora/project-manager/lifecycle.hpp"
#include "velmora/project-manager/migrate.hpp"
#include "velmora/util-io/log.hpp"

namespace velmora::app {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kProjectCommandsLogTarget = "velmora_app::commands::project";

// Starts one synchronisation of the opened project when a remote is connected and no run that
// holds the in-progress flag is going; the task clears the flag whatever happens in it.
void start_sync_on_open(const AppHandle& handle, const fs::path& root, const std::string& name) {
  auto& cloud = handle->state<CloudSyncState>();
  SyncRequest request;
  {
    auto connection = cloud.connection->lock_ignoring_poison();
    if (connection->remote_name.empty()) return;
    request.remote_name = connection->remote_name;
    request.remote_base = connection->remote_base;
  }
  bool idle = false;
  if (!cloud.sync_in_progress->compare_exchange_strong(idle, true)) return;
  request.trigger = "open";
  request.root = root;
  request.display_name = name;
  handle->runtime().spawn([handle, request = std::move(request), flag = cloud.sync_in_progress,
                           services = shared_engine_services(*handle)] {
    try {
      services->background_sync(handle, request);
    } catch (const std::exception& e) {
      util_io::log_warn(kProjectCommandsLogTarget, "cloud-sync: synchronisation on open failed: {}", e.what());
    }
    flag->store(false);
  });
}

CommandResult open_project_cmd(CommandContext& ctx, const std::string& path) {
  // The folder's one path (no trailing slash, ".." or symbolic link on the way): the interface
  // keeps its recent list by the reply's root, one entry per folder. A path that does not
  // resolve is opened as given, for the store to say what is wrong with it.
  std::error_code resolve_ec;
  fs::path root = fs::canonical(fs::path(path), resolve_ec);
  if (resolve_ec) root = fs::path(path);
  const std::optional<fs::path> cache = project_cache_in_app_data(ctx.app(), root);
  if (cache) {
    (void)project_manager::migrate_project_cache(root, *cache);
  }
  auto opened = project_manager::open_project(root, cache);
  if (!opened) {
    return std::unexpected(CommandError::io(opened.error().message()));
  }
  Json reply = Json::object();
  reply["root"] = path_text(opened->root);
  reply["name"] = opened->settings.name;
  const fs::path opened_root = opened->root;
  const std::string name = opened->settings.name;

  ctx.app().allow_in_fs_scope(root);
  install_opened_project(ctx.app(), std::move(*opened), cache);
  start_sync_on_open(ctx.handle(), opened_root, name);
  return reply;
}

}  // namespace

void register_project_commands(CommandRegistry& registry) {
  registry.add<std::string>("open_project_cmd", open_project_cmd);
}

}  // namespace velmora::app
