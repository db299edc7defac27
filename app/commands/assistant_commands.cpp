// The assistant's management commands: decode, call the command layer, encode. Install and
// model pull answer null at once; the run reports through "assistant_status" events.
#include <string>
#include <utility>
#include <vector>

#include "velmora/app/app.hpp"
#include "velmora/app/command_registry.hpp"
#include "velmora/app/event_emitter.hpp"
#include "velmora/command-api/json_bridge.hpp"
#include "velmora/app/states.hpp"
#include "velmora/command-api/assistant_ops.hpp"

namespace velmora::app {

namespace {

// The lambda captures the handle by value, since install and pull go on reporting through the sink
// after the command has returned and its context is out of use.
language_pack::StatusSink status_sink(const AppHandle& app) {
  return language_pack::StatusSink([app](std::string_view event, const util_io::json::Value& payload) {
    emit_app_event(*app, event, command_api::to_json(payload));
  });
}

// Provisioning blocks for as long as its downloads take: it runs on the blocking pool, so the
// command workers stay free.
command_api::SpawnTask background(const AppHandle& app) {
  // The returned closure takes the task by value and moves it on to the runtime, so whatever the
  // task captured travels with it to the pool thread.
  return [app](std::function<void()> task) { app->runtime().spawn_blocking(std::move(task)); };
}

// Cancelling gets nothing but these handles, so they are its one link to a pull started by an
// earlier command; handing out a fresh set here would cut that link.
const assistant::EngineHandles& engine(CommandContext& ctx) { return ctx.app().state<AssistantEngineState>(); }

// For operations with nothing to return: success becomes JSON null, and a CommandError is moved
// into the Rejection that the registry expects.
CommandResult null_or(std::expected<void, CommandError> done) {
  if (!done) return std::unexpected(Rejection(std::move(done.error())));
  return Json(nullptr);
}

// The command layer speaks util_io's JSON value and the registry speaks Json, so a successful
// value is converted on its way out.
CommandResult value_or(std::expected<util_io::json::Value, CommandError> value) {
  if (!value) return std::unexpected(Rejection(std::move(value.error())));
  return command_api::to_json(*value);
}

}  // namespace

void register_assistant_commands(CommandRegistry& registry) {
  registry.add("assistant_get_status",
               [](CommandContext& ctx) -> CommandResult { return value_or(command_api::assistant_get_status(engine(ctx))); });

  registry.add("assistant_install", [](CommandContext& ctx) -> CommandResult {
    return null_or(command_api::assistant_install(engine(ctx), status_sink(ctx.handle()), background(ctx.handle())));
  });

  registry.add<std::string>("assistant_pull_model", [](CommandContext& ctx, std::string model_id) -> CommandResult {
    // The id is moved because the pull outlives this handler; a reference to the local string
    // would dangle once the handler returns.
    return null_or(command_api::assistant_pull_model(engine(ctx), std::move(model_id), status_sink(ctx.handle()),
                                                     background(ctx.handle())));
  });

  registry.add("assistant_cancel_pull", [](CommandContext& ctx) -> CommandResult {
    // No result is read here, so the null reply does not tell whether a pull was running.
    command_api::assistant_cancel_pull(engine(ctx));
    return Json(nullptr);
  });

  registry.add("assistant_list_local_models", [](CommandContext& ctx) -> CommandResult {
    auto names = command_api::assistant_list_local_models(engine(ctx));
    if (!names) return std::unexpected(Rejection(std::move(names.error())));
    return Json(*names);
  });

  // Unlike install and pull, this takes no sink and no spawner: the reply carries the outcome of
  // the deletion itself.
  registry.add<std::string>("assistant_delete_model", [](CommandContext& ctx, std::string model_id) -> CommandResult {
    return null_or(command_api::assistant_delete_model(engine(ctx), model_id));
  });

  // The context is unused: the catalog is asked for without the engine handles, as is the device
  // information below.
  registry.add("assistant_model_catalog",
               [](CommandContext&) -> CommandResult { return command_api::to_json(command_api::assistant_model_catalog()); });

  registry.add("assistant_model_info",
               [](CommandContext& ctx) -> CommandResult { return value_or(command_api::assistant_model_info(engine(ctx))); });

  registry.add("assistant_device_info",
               [](CommandContext&) -> CommandResult { return command_api::to_json(command_api::assistant_device_info()); });
}

}  // namespace velmora::app
