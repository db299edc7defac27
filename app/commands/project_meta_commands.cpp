// The project settings screens' view of the project: labels, statuses, preferences, identity
// and compile options, read from the model files of the open project.
#include "velmora/app/app.hpp"
#include "velmora/app/command_registry.hpp"
#include "velmora/command-api/json_bridge.hpp"
#include "velmora/app/states.hpp"
#include "velmora/command-api/project_meta.hpp"

namespace velmora::app {

void register_project_meta_commands(CommandRegistry& registry) {
  registry.add<>("get_project_meta", [](CommandContext& ctx) -> CommandResult {
    auto meta = command_api::read_project_meta(ctx.app().state<BinderState>());
    if (!meta) return std::unexpected(Rejection(std::move(meta.error())));
    Json out = command_api::project_meta_json(*meta);
    out["typography"]["font_scale"] = command_api::f32_json(meta->typography.font_scale);
    return out;
  });
}

}  // namespace velmora::app
