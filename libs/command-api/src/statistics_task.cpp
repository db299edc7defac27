/*
 * Joins the two halves of the statistics work, loading the manuscript texts and counting them; a
 * load error is passed on and nothing is counted.
 */
#include "velmora/command-api/statistics.hpp"
#include "statistics_manuscript.hpp"

namespace velmora::command_api {

std::expected<ProjectStatistics, CommandError> project_statistics_task(
    const std::filesystem::path& root, const StatsScope& scope, std::shared_ptr<const PosEngine> engine,
    bool scope_is_selection) {
  auto texts = manuscript_texts(root, scope);
  if (!texts) return std::unexpected(std::move(texts.error()));
  return statistics_of_items(*texts, engine.get(), scope_is_selection);
}

}  // namespace velmora::command_api
