// The product tour's demonstration project: its path and its guarded removal. Both run inline and
// fail with plain texts.
#include <filesystem>
#include <string>

#include "velmora/app/app.hpp"
#include "velmora/app/command_registry.hpp"
#include "velmora/app/text.hpp"
#include "velmora/app/tour_demo.hpp"

namespace velmora::app {

void register_tour_commands(CommandRegistry& registry) {
  registry.add<>("tour_demo_project_path", [](CommandContext& ctx) -> CommandResult {
    auto path = tour_demo_project_path(ctx.app().folders());
    if (!path) return std::unexpected(Rejection(path.error()));
    return Json(path_text(*path));
  });
  registry.add<std::string>("delete_tour_demo_project", [](CommandContext& ctx, const std::string& path) -> CommandResult {
    auto deleted = delete_tour_demo_project(ctx.app().folders(), std::filesystem::path(path));
    if (!deleted) return std::unexpected(Rejection(deleted.error()));
    return Json(nullptr);
  });
}

}  // namespace velmora::app
