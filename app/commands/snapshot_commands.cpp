// The seven snapshot commands: list, take, read, compare (two snapshots, or one with the current
// text), restore and delete the snapshots of a document.
#include <optional>
#include <string>

#include "velmora/app/app.hpp"
#include "velmora/app/command_registry.hpp"
#include "velmora/app/commands/core_services.hpp"
#include "velmora/app/states.hpp"
#include "velmora/command-api/json_bridge.hpp"
#include "velmora/command-api/document_ops.hpp"
#include "velmora/command-api/snapshot_ops.hpp"

namespace velmora::app {

namespace {

// Shared ending of the snapshot commands that answer with a value. The encoder runs only on
// success, so it need not handle errors; it may be a named function of the command layer or a
// lambda, as long as its result converts to a CommandResult.
template <typename T, typename Encode>
CommandResult reply(std::expected<T, CommandError> result, Encode encode) {
  if (!result) return std::unexpected(Rejection(std::move(result.error())));
  return encode(*result);
}

}  // namespace

void register_snapshot_commands(CommandRegistry& registry) {
  // The label is optional and is handed on as an optional, so the command layer can tell an absent
  // label from an empty one.
  registry.add<std::string, std::optional<std::string>>(
      "create_snapshot_cmd", [](CommandContext& ctx, std::string ulid, std::optional<std::string> label) -> CommandResult {
        App& app = ctx.app();
        // The services stay in a local because the call borrows a raw pointer from their events
        // member; the local must live until the call has returned.
        const command_api::CoreServices services = core_services(app);
        return reply(command_api::create_snapshot(services.events.get(), ulid, label, app.state<BinderState>(),
                                                  app.state<SearchState>()),
                     command_api::snapshot_info_to_json);
      });

  registry.add<std::string>("list_snapshots_cmd", [](CommandContext& ctx, std::string ulid) -> CommandResult {
    return reply(command_api::list_snapshots(ulid, ctx.app().state<BinderState>()),
                 command_api::snapshot_infos_to_json);
  });

  // Looked up by snapshot id alone, without the document's ulid. The text is answered as a plain
  // JSON string, not wrapped in an object.
  registry.add<std::string>("get_snapshot_cmd", [](CommandContext& ctx, std::string snapshot_id) -> CommandResult {
    App& app = ctx.app();
    return reply(command_api::load_snapshot_text(core_services(app), snapshot_id, app.state<BinderState>()),
                 [](const std::string& text) { return Json(text); });
  });

  // There is no value to encode here, so the command skips the shared helper and answers null on
  // success.
  registry.add<std::string>("delete_snapshot_cmd", [](CommandContext& ctx, std::string snapshot_id) -> CommandResult {
    auto deleted = command_api::delete_snapshot(snapshot_id, ctx.app().state<BinderState>(),
                                                ctx.app().state<SearchState>());
    if (!deleted) return std::unexpected(Rejection(std::move(deleted.error())));
    return Json(nullptr);
  });

  // Both arguments are strings, so the compiler would not notice a swap: the snapshot id comes
  // first and the document's ulid second, here and in the call below.
  registry.add<std::string, std::string>(
      "restore_snapshot_cmd", [](CommandContext& ctx, std::string snapshot_id, std::string ulid) -> CommandResult {
        App& app = ctx.app();
        const command_api::CoreServices services = core_services(app);
        // Restoring takes the hash registry as well as the binder and search states, and the hash
        // it returns is the command's whole answer.
        return reply(command_api::restore_snapshot(snapshot_id, ulid, app.state<BinderState>(),
                                                   app.state<HashRegistryState>(),
                                                   app.state<SearchState>(), services.events.get()),
                     [](const std::string& hash) { return Json(hash); });
      });

  // The two ids are passed on in the order given, which matters because a difference has a
  // direction.
  registry.add<std::string, std::string>(
      "diff_snapshots_cmd", [](CommandContext& ctx, std::string id_a, std::string id_b) -> CommandResult {
        return reply(command_api::diff_snapshots(id_a, id_b, ctx.app().state<BinderState>()),
                     command_api::text_diff_to_json);
      });

  registry.add<std::string, std::string>(
      "compare_snapshot_to_current_cmd",
      [](CommandContext& ctx, std::string snapshot_id, std::string ulid) -> CommandResult {
        // Uses the same encoder as the comparison of two snapshots, so the interface receives one
        // shape from both and can show them alike.
        return reply(command_api::compare_snapshot_to_current(snapshot_id, ulid, ctx.app().state<BinderState>()),
                     command_api::text_diff_to_json);
      });
}

}  // namespace velmora::app
