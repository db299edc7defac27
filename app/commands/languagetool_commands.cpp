// The grammar service's commands: lt_get_status and check_grammar answer; lt_install, lt_start
// and lt_stop answer null and report their outcome through the "lt_status" event.
#include <string>

#include "velmora/app/app.hpp"
#include "velmora/app/command_registry.hpp"
#include "velmora/app/event_emitter.hpp"
#include "velmora/app/states.hpp"
#include "velmora/command-api/json_bridge.hpp"
#include "velmora/command-api/languagetool_ops.hpp"

namespace velmora::app {

namespace {

// The closure holds its own copy of the handle, so a status can still be emitted after the command
// that created it has answered. The event carries the same JSON shape as the answer of
// lt_get_status.
command_api::LtEmit emitter(const AppHandle& app) {
  return [app](const LanguageToolStatus& status) { emit_app_event(*app, "lt_status", command_api::lt_status_to_json(status)); };
}

// Work goes to the runtime's spawn, not to spawn_blocking as blocking_pool does. The handle is
// captured by value for the same reason as in emitter.
command_api::SpawnTask background(const AppHandle& app) {
  return [app](std::function<void()> task) { app->runtime().spawn(std::move(task)); };
}

}  // namespace

void register_languagetool_commands(CommandRegistry& registry) {
  registry.add("lt_get_status", [](CommandContext& ctx) -> CommandResult {
    return command_api::lt_status_to_json(command_api::lt_get_status(ctx.app().state<LanguageToolState>()));
  });
  registry.add("lt_install", [](CommandContext& ctx) -> CommandResult {
    command_api::lt_install(ctx.app().state<LanguageToolState>(), emitter(ctx.handle()), background(ctx.handle()));
    return Json(nullptr);
  });
  registry.add("lt_start", [](CommandContext& ctx) -> CommandResult {
    command_api::lt_start(ctx.app().state<LanguageToolState>(), emitter(ctx.handle()), background(ctx.handle()));
    return Json(nullptr);
  });
  registry.add("lt_stop", [](CommandContext& ctx) -> CommandResult {
    command_api::lt_stop(ctx.app().state<LanguageToolState>(), emitter(ctx.handle()), background(ctx.handle()));
    return Json(nullptr);
  });
  // A check is handed the same emitter and spawner as install, start and stop, so it too can
  // report a status while it answers. Its own failure goes back as a rejection, unlike those
  // three, which answer null.
  registry.add<std::string, std::string>("check_grammar", [](CommandContext& ctx, std::string text, std::string lang) -> CommandResult {
    auto issues = command_api::check_grammar(ctx.app().state<LanguageToolState>(), text, lang, emitter(ctx.handle()), background(ctx.handle()));
    if (!issues) return std::unexpected(Rejection(std::move(issues.error())));
    return command_api::grammar_issues_to_json(*issues);
  });
}

}  // namespace velmora::app
