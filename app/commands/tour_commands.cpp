// The product tour's demonstration project: its path (inline) and its guarded removal (on the
// command queue, after an open asked before it). Both fail with plain texts.
#include <filesystem>
#include <string>
#include <system_error>

#include "velmora/app/app.hpp"
#include "velmora/app/command_registry.hpp"
#include "velmora/app/commands/core_services.hpp"
#include "velmora/app/text.hpp"
#include "velmora/app/tour_demo.hpp"

namespace velmora::app {

namespace {

namespace fs = std::filesystem;

// The open project inside a folder about to be removed stops being the open project: otherwise
// later commands, saves and its watcher would work on the deleted folder, and a save could write
// parts of it back. The states are emptied as at start-up, the binder's lock held around the
// records derived from it as the open does.
void let_go_of_open_project_in(App& app, const fs::path& folder) {
  command_api::ProjectStates states = project_states(app);
  {
    auto held = states.binder.project.lock_ignoring_poison();
    if (!held->has_value()) return;
    std::error_code ec;
    const fs::path root = fs::canonical((*held)->root, ec);
    if (!path_within(ec ? (*held)->root : root, folder)) return;
    held->reset();
    states.backup.config.lock_ignoring_poison()->reset();
    states.snapshot.record.lock_ignoring_poison()->last_auto_snapshot.clear();
    if (states.spellcheck.record) states.spellcheck.record->lock_ignoring_poison()->user_words.clear();
  }
  states.search.install_index(std::nullopt, states.search.next_generation());
  states.watcher.watcher.lock_ignoring_poison()->reset();
}

}  // namespace

void register_tour_commands(CommandRegistry& registry) {
  registry.add<>("tour_demo_project_path", [](CommandContext& ctx) -> CommandResult {
    auto path = tour_demo_project_path(ctx.app().folders());
    if (!path) return std::unexpected(Rejection(path.error()));
    return Json(path_text(*path));
  });
  registry.add<std::string>("delete_tour_demo_project", [](CommandContext& ctx, const std::string& path) -> CommandResult {
    App& app = ctx.app();
    auto deleted = delete_tour_demo_project(app.folders(), fs::path(path),
                                            [&app](const fs::path& folder) { let_go_of_open_project_in(app, folder); });
    if (!deleted) return std::unexpected(Rejection(deleted.error()));
    return Json(nullptr);
  });
}

}  // namespace velmora::app
