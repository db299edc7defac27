/*
 * Starts the project statistics: it resolves the open project's root and a usable tagging engine,
 * then hands the counting to a blocking task that reports through `done`.
 */
#include "velmora/command-api/state_access.hpp"
#include "velmora/command-api/statistics.hpp"

namespace velmora::command_api {

void compute_project_statistics(std::string_view lang, const StatsScope& scope, BinderState& binder,
                                std::shared_ptr<const PosEngine> english, std::shared_ptr<const PosEngine> spanish,
                                const SpawnBlocking& spawn, TaskDone<ProjectStatistics> done) {
  auto root = open_binder_root(binder);
  if (!root) {
    // With no usable root, `done` runs right here on the calling thread and nothing is spawned.
    done(std::unexpected(std::move(root.error())));
    return;
  }
  std::shared_ptr<const PosEngine> engine = engine_for_lang(lang, english, spanish).value_or(nullptr);
  // An engine that is not ready is dropped, so the other figures are still computed, without
  // part-of-speech counts.
  if (engine && pos_status(*engine).kind != PosStatus::Kind::ready) engine = nullptr;
  const bool scope_is_selection = scope.documents;
  run_blocking_task<ProjectStatistics>(
      spawn,
      [root = std::move(*root), scope, engine = std::move(engine), scope_is_selection] {
        return project_statistics_task(root, scope, engine, scope_is_selection);
      },
      std::move(done));
}

}  // namespace velmora::command_api
