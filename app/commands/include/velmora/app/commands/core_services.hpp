// The command layer's services as this application provides them: events through
// emit_app_event, the per-machine cache folder, the application settings, the cloud-sync state,
// stand-ins for snapshots until that subsystem exists, and the folder-watcher reactions once
// they are installed. Built per call (cheap); callable from any thread.
#pragma once

#include <functional>

#include "velmora/app/app.hpp"
#include "velmora/command-api/project_open.hpp"
#include "velmora/command-api/services.hpp"

namespace velmora::app {

command_api::CoreServices core_services(App& app);

// The per-project states of the command layer, as registered in the application.
command_api::ProjectStates project_states(App& app);

// What starts the reactions to a project's watcher; installed once at start-up by the feature
// that owns them. Until then a project's watcher runs and its events are dropped.
using WatchReactionsFactory = std::function<command_api::WatchReactionStarter(App& app)>;
void install_watch_reactions(WatchReactionsFactory factory);

}  // namespace velmora::app
