// The six comment commands: each takes the open project's root from the snapshot state and
// works on the document's comment store.
#include <string>

#include "velmora/app/app.hpp"
#include "velmora/app/command_registry.hpp"
#include "velmora/app/states.hpp"
#include "velmora/command-api/json_bridge.hpp"
#include "velmora/command-api/comments.hpp"

namespace velmora::app {

namespace {

// Used by the commands that leave a comment behind to show: create, reply and resolve all answer
// with the resulting comment, so the interface can redraw it without listing again.
CommandResult comment_reply(std::expected<command_api::Comment, CommandError> result) {
  if (!result) return std::unexpected(Rejection(std::move(result.error())));
  return command_api::comment_to_json(*result);
}

// For the changes whose outcome is not sent back: success is null, and a failure carries the same
// kind of Rejection as above.
CommandResult null_reply(std::expected<void, CommandError> result) {
  if (!result) return std::unexpected(Rejection(std::move(result.error())));
  return Json(nullptr);
}

}  // namespace

void register_comment_commands(CommandRegistry& registry) {
  // All six arguments are strings, so the compiler would not notice two of them being swapped. The
  // type list, the lambda's parameters and the callers must agree on the order by hand.
  registry.add<std::string, std::string, std::string, std::string, std::string, std::string>(
      "create_comment_cmd", [](CommandContext& ctx, std::string node_ulid, std::string comment_id, std::string quote,
                               std::string text, std::string author, std::string at) -> CommandResult {
        return comment_reply(command_api::create_comment(
            ctx.app().state<BinderState>(),
            command_api::NewComment{std::move(node_ulid), std::move(comment_id), std::move(quote), std::move(text),
                                    std::move(author), std::move(at)}));
      });

  registry.add<std::string>("list_comments_cmd", [](CommandContext& ctx, std::string node_ulid) -> CommandResult {
    // Despite its name, this call takes the node's ulid and gives back that document's comment
    // store, from which the reply uses the comments.
    auto store = command_api::with_project_root(ctx.app().state<BinderState>(), node_ulid);
    if (!store) return std::unexpected(Rejection(std::move(store.error())));
    return command_api::comments_to_json(store->comments);
  });

  registry.add<std::string, std::string, std::string, std::string, std::string>(
      "add_comment_reply_cmd", [](CommandContext& ctx, std::string node_ulid, std::string comment_id, std::string text,
                                  std::string author, std::string at) -> CommandResult {
        // The two ids only serve to find the comment and are passed as they are; text, author and
        // time are moved, since they are handed over for the reply.
        return comment_reply(command_api::add_comment_reply(ctx.app().state<BinderState>(), node_ulid, comment_id,
                                                            std::move(text), std::move(author), std::move(at)));
      });

  // The flag is the wanted state and not a toggle: sending true twice asks for the same thing
  // twice, and false asks for the opposite.
  registry.add<std::string, std::string, bool>(
      "resolve_comment_cmd",
      [](CommandContext& ctx, std::string node_ulid, std::string comment_id, bool resolved) -> CommandResult {
        return comment_reply(
            command_api::resolve_comment(ctx.app().state<BinderState>(), node_ulid, comment_id, resolved));
      });

  registry.add<std::string, std::string, bool>(
      "set_comment_orphaned_cmd",
      [](CommandContext& ctx, std::string node_ulid, std::string comment_id, bool orphaned) -> CommandResult {
        // Built like resolving, with a wanted state as its flag, but answered with null, so a
        // caller that needs the changed comment has to list again.
        return null_reply(
            command_api::set_comment_orphaned(ctx.app().state<BinderState>(), node_ulid, comment_id, orphaned));
      });

  registry.add<std::string, std::string>(
      "delete_comment_cmd", [](CommandContext& ctx, std::string node_ulid, std::string comment_id) -> CommandResult {
        return null_reply(command_api::delete_comment(ctx.app().state<BinderState>(), node_ulid, comment_id));
      });
}

}  // namespace velmora::app
