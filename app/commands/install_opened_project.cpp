// The open and create commands hand their project to the command layer's open routine.
#include "velmora/app/commands/install_opened_project.hpp"

#include <mutex>

#include "velmora/app/commands/core_services.hpp"
#include "velmora/command-api/project_open.hpp"
#include "velmora/command-api/watcher_react.hpp"

namespace velmora::app {

namespace {

// The reactions to the watcher, unless another starter was installed. Without the cloud-sync
// subsystem there is no conflict list yet: a copy that needs a decision stays on disk, logged.
command_api::WatchReactionStarter default_watch_reactions(App& app, const command_api::CoreServices& services) {
  command_api::WatcherReactionDeps deps;
  deps.binder = app.states().shared<command_api::BinderState>();
  deps.search = app.states().shared<command_api::SearchState>();
  deps.events = services.events;
  deps.snapshots = services.snapshots;
  deps.cache_dir = services.cache_dir;
  return command_api::watch_reaction_starter(std::move(deps));
}

// The open and the creation install from the command queue, one at a time, but the import
// installs from the blocking pool: two installs must never interleave, or one project's binder
// could stand beside the other's index and watcher.
std::mutex& install_mutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

void install_opened_project(App& app, project_manager::OpenedProject project,
                         const std::optional<std::filesystem::path>& cache_dir) {
  std::lock_guard installing(install_mutex());
  command_api::CoreServices services = core_services(app);
  if (!services.start_watch_reactions) services.start_watch_reactions = default_watch_reactions(app, services);
  command_api::open_project_folder(services, project_states(app), std::move(project), cache_dir);
}

}  // namespace velmora::app
