// The agent endpoint's settings commands that are built so far: the endpoint status.
#include "velmora/app/app.hpp"
#include "velmora/app/command_registry.hpp"
#include "velmora/app/mcp_endpoint.hpp"

namespace velmora::app {

void register_mcp_commands(CommandRegistry& registry) {
  // Not a command error when the data folder cannot be resolved: the status says so.
  registry.add<>("mcp_get_status",
                 [](CommandContext& ctx) -> CommandResult { return mcp_status_payload(current_mcp_status(ctx.app())); });
}

}  // namespace velmora::app
