// The binder commands of the interface: create, rename, move, trash, restore, delete for good,
// section types, duplication and the two listings, each a thin body over the command layer's
// binder operations. None emits an event: the reply is the only report of the change (the
// agents hear of a node made, whose file the watcher takes for our own).
#include <cstdint>
#include <optional>
#include <string>

#include "velmora/app/app.hpp"
#include "velmora/app/arguments.hpp"
#include "velmora/app/command_registry.hpp"
#include "velmora/app/event_emitter.hpp"
#include "velmora/app/states.hpp"
#include "velmora/command-api/json_bridge.hpp"
#include "velmora/command-api/binder_listing.hpp"
#include "velmora/command-api/binder_operations.hpp"
#include "velmora/command-api/duplicate.hpp"

namespace velmora::app {

namespace {

using command_api::CreateNodeArgs;

// Shared reply for operations that return one thing or nothing. It takes the result by value, so a
// handler that still needs something from the result must read it before moving it in.
template <typename T>
CommandResult answer(std::expected<T, CommandError> result) {
  if (!result) return std::unexpected(Rejection(std::move(result.error())));
  // This has to be a compile-time branch: for void there is no value to dereference, and the other
  // branch would not compile.
  if constexpr (std::is_void_v<T>) {
    return Json(nullptr);
  } else {
    return Json(command_api::to_json(*result));
  }
}

// The list form of the reply above. Items are converted one at a time in the order the command
// layer gave them; an empty list becomes [] because the output starts as an array.
template <typename T>
CommandResult answer_list(std::expected<std::vector<T>, CommandError> result) {
  if (!result) return std::unexpected(Rejection(std::move(result.error())));
  Json out = Json::array();
  for (const T& item : *result) out.push_back(command_api::to_json(item));
  return out;
}

}  // namespace

// The specialisation sits outside the unnamed namespace, since it must be declared where the
// primary template belongs, and ahead of the registration below, which is what first instantiates
// it.
template <>
struct ArgDecoder<CreateNodeArgs> {
  // Fields are read in a fixed order and the first failure ends the decoding, so an object with
  // several faults reports one. Just four keys are looked up; others pass unnoticed. Unlike
  // RestoreArgs, an array is refused.
  static std::expected<CreateNodeArgs, std::string> decode(const Json& v) {
    if (!v.is_object()) return std::unexpected(invalid_type(v, "struct CreateNodeArgs"));
    CreateNodeArgs args;
    auto parent = optional_text_member(v, "parent_ulid");
    if (!parent) return std::unexpected(std::move(parent.error()));
    // There are two layers here: the outer expected says whether decoding worked, the inner
    // optional whether a parent was given. The dereference removes the outer one and leaves an
    // empty optional intact.
    args.parent_ulid = std::move(*parent);
    auto kind = text_member(v, "kind");
    if (!kind) return std::unexpected(std::move(kind.error()));
    args.kind = std::move(*kind);
    auto title = text_member(v, "title");
    if (!title) return std::unexpected(std::move(title.error()));
    args.title = std::move(*title);
    auto canvas_kind = optional_text_member(v, "canvas_kind");
    if (!canvas_kind) return std::unexpected(std::move(canvas_kind.error()));
    args.canvas_kind = std::move(*canvas_kind);
    return args;
  }
};

void register_binder_commands(CommandRegistry& registry) {
  registry.add<CreateNodeArgs>("create_node", [](CommandContext& ctx, CreateNodeArgs args) -> CommandResult {
    App& app = ctx.app();
    auto made = command_api::create_binder_node(app.state<BinderState>(), args, app.state<HashRegistryState>().registry.get());
    // The notice comes before the reply because answer takes the result over, and disk_path with
    // it. Creation is the one command here that passes a path along with its notice.
    if (made) queue_binder_notices(app, made->disk_path);
    return answer(std::move(made));
  });

  registry.add<std::string, std::string>(
      "rename_node", [](CommandContext& ctx, std::string ulid, std::string new_title) -> CommandResult {
        App& app = ctx.app();
        auto renamed = command_api::rename_binder_node(app.state<BinderState>(), app.state<SearchState>(), ulid,
                                                       new_title, app.state<HashRegistryState>().registry.get());
        // Notices are queued after success alone, so a refused rename leaves nothing for others to
        // act on. Move, trash and restore follow the same pattern.
        if (renamed) queue_binder_notices(app);
        return answer(std::move(renamed));
      });

  // The parent may be none, and it is handed on that way: what a missing parent means, and which
  // orders are acceptable, is decided in the command layer. The order is unsigned.
  registry.add<std::string, std::optional<std::string>, std::uint64_t>(
      "move_node",
      [](CommandContext& ctx, std::string ulid, std::optional<std::string> parent, std::uint64_t order) -> CommandResult {
        App& app = ctx.app();
        auto moved = command_api::move_binder_node(app.state<BinderState>(), app.state<SearchState>(), ulid, parent,
                                                   order, app.state<HashRegistryState>().registry.get());
        if (moved) queue_binder_notices(app);
        return answer(std::move(moved));
      });

  // Trashing keeps the way back through restore_node, which takes the same ulid; both are given
  // the hash registry, as rename and move are.
  registry.add<std::string>("trash_node", [](CommandContext& ctx, std::string ulid) -> CommandResult {
    App& app = ctx.app();
    auto trashed = command_api::move_to_trash(app.state<BinderState>(), app.state<SearchState>(), ulid,
                                              app.state<HashRegistryState>().registry.get());
    if (trashed) queue_binder_notices(app);
    return answer(std::move(trashed));
  });

  registry.add<std::string>("restore_node", [](CommandContext& ctx, std::string ulid) -> CommandResult {
    App& app = ctx.app();
    auto restored = command_api::restore_from_trash(app.state<BinderState>(), app.state<SearchState>(), ulid,
                                                    app.state<HashRegistryState>().registry.get());
    if (restored) queue_binder_notices(app);
    return answer(std::move(restored));
  });

  // Takes neither the hash registry nor queues a notice, unlike trashing. The result goes straight
  // into the reply.
  registry.add<std::string>("delete_node_permanent", [](CommandContext& ctx, std::string ulid) -> CommandResult {
    App& app = ctx.app();
    return answer(command_api::delete_node_permanently(app.state<BinderState>(), app.state<SearchState>(), ulid));
  });

  registry.add<std::string, std::optional<std::string>>(
      "set_section_type_cmd",
      [](CommandContext& ctx, std::string ulid, std::optional<std::string> section_type) -> CommandResult {
        App& app = ctx.app();
        // An empty optional is passed through unchanged, so the command layer can tell "no section
        // type" from an empty text. No notice is queued for this change.
        return answer(command_api::set_section_type(app.state<BinderState>(), app.state<SearchState>(), ulid,
                                                    section_type));
      });

  registry.add<std::string, std::optional<std::string>, std::string>(
      "duplicate_node_cmd",
      [](CommandContext& ctx, std::string src, std::optional<std::string> target, std::string locale) -> CommandResult {
        App& app = ctx.app();
        auto copied = command_api::duplicate_node(app.state<BinderState>(), app.state<SearchState>(), src, target,
                                                  locale, app.state<HashRegistryState>().registry.get());
        // The shared answer is not used because the result goes into Json directly, without
        // to_json. The early return also keeps a failed copy from queueing a notice.
        if (!copied) return std::unexpected(Rejection(std::move(copied.error())));
        queue_binder_notices(app);
        return Json(std::move(*copied));
      });

  registry.add<>("list_binder", [](CommandContext& ctx) -> CommandResult {
    return answer_list(command_api::list_binder_nodes(ctx.app().state<BinderState>()));
  });

  registry.add<>("list_binder_meta", [](CommandContext& ctx) -> CommandResult {
    App& app = ctx.app();
    // Needs the search state as well as the binder state, which the plain listing does without;
    // the reply has the same array shape.
    return answer_list(command_api::list_binder_nodes_meta(app.state<BinderState>(), app.state<SearchState>()));
  });
}

}  // namespace velmora::app
