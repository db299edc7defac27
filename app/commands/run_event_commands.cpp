// The interface's start signal and the archive the operating system handed over before the
// interface was listening.
#include <optional>
#include <string>
#include <utility>

#include "velmora/app/app.hpp"
#include "velmora/app/command_registry.hpp"
#include "velmora/app/states.hpp"

namespace velmora::app {

void register_run_event_commands(CommandRegistry& registry) {
  registry.add<>("take_pending_velm_file", [](CommandContext& ctx) -> CommandResult {
    // Taken also after a holder failed: the path must not be stranded.
    auto pending = ctx.app().state<PendingVelmFile>().path.lock_ignoring_poison();
    std::optional<std::string> path = std::exchange(*pending, std::nullopt);
    return path ? Json(*path) : Json(nullptr);
  });

  // Goes to the windows directly: no agent notice belongs to it.
  registry.add<>("app_ready", [](CommandContext& ctx) -> CommandResult {
    if (auto sent = ctx.app().events().emit("app_ready", Json(nullptr)); !sent) {
      return std::unexpected(Rejection(CommandError::internal(sent.error())));
    }
    return Json(nullptr);
  });
}

}  // namespace velmora::app
