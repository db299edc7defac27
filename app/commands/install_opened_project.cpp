// The open and create commands hand their project to the command layer's open routine.
#include "velmora/app/commands/install_opened_project.hpp"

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

}  // namespace

void install_opened_project(App& app, project_manager::OpenedProject project,
                         const std::optional<std::filesystem::path>& cache_dir) {
  command_api::CoreServices services = core_services(app);
  if (!services.start_watch_reactions) services.start_watch_reactions = default_watch_reactions(app, services);
  command_api::open_project_folder(services, project_states(app), std::move(project), cache_dir);
}

}  // namespace velmora::app
