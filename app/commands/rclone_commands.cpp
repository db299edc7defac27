// The rclone engine's four commands: the status read at once; install, start and stop answer
// null and report their outcome through the rclone_status event.
#include "velmora/app/app.hpp"
#include "velmora/app/command_registry.hpp"
#include "velmora/app/event_emitter.hpp"
#include "velmora/app/states.hpp"
#include "velmora/command-api/rclone_ops.hpp"

namespace velmora::app {

namespace {

// Captures a copy of the handle, because the status may be reported after the command that made
// this callback has returned.
command_api::RcloneEmit emitter(const AppHandle& app) {
  return [app](const RcloneStatus& status) { emit_rclone_status(*app, status); };
}

// Hands a task to the application's runtime, so that the work does not hold up the reply. The
// handle is copied here too.
command_api::SpawnTask background(const AppHandle& app) {
  return [app](std::function<void()> task) { app->runtime().spawn(std::move(task)); };
}

}  // namespace

void register_rclone_commands(CommandRegistry& registry) {
  // The one command here that carries its result in the reply.
  registry.add("rclone_get_status", [](CommandContext& ctx) -> CommandResult {
    return rclone_status_payload(command_api::rclone_get_status(ctx.app().state<RcloneState>()));
  });
  registry.add("rclone_install", [](CommandContext& ctx) -> CommandResult {
    // Nothing is returned to check here, so the null below says only that the request was handed
    // over. Start and stop follow the same pattern.
    command_api::rclone_install(ctx.app().state<RcloneState>(), emitter(ctx.handle()), background(ctx.handle()));
    return Json(nullptr);
  });
  registry.add("rclone_start", [](CommandContext& ctx) -> CommandResult {
    command_api::rclone_start(ctx.app().state<RcloneState>(), emitter(ctx.handle()), background(ctx.handle()));
    return Json(nullptr);
  });
  registry.add("rclone_stop", [](CommandContext& ctx) -> CommandResult {
    command_api::rclone_stop(ctx.app().state<RcloneState>(), emitter(ctx.handle()), background(ctx.handle()));
    return Json(nullptr);
  });
}

}  // namespace velmora::app
