// Fills the parts of the per-project states the shell itself reads (the binder's root and name,
// the snapshot root); the command layer's open routine, which also builds the binder tree,
// connects search, settles backups and starts the watcher, takes this function's place.
#include "velmora/app/commands/project_open.hpp"

#include "velmora/app/states.hpp"

namespace velmora::app {

void open_project_folder(App& app, project_manager::OpenedProject project,
                         const std::optional<std::filesystem::path>& /*cache_dir*/) {
  {
    auto binder = app.state<BinderState>().project.lock_ignoring_poison();
    *binder = OpenBinder{project.root, project.settings.name, nullptr};
  }
  {
    auto snapshots = app.state<SnapshotState>().record.lock_ignoring_poison();
    snapshots->root = project.root;
    snapshots->last_auto_snapshot.clear();
  }
}

}  // namespace velmora::app
