/*
 * Ties the comment operations to the open project. Each function asks for the project's root,
 * answers the error at once if there is none, and otherwise hands the root to the function that
 * does the work on the node's comments. No root is kept between calls, so each call works on the
 * project open at that time.
 */
#include "velmora/command-api/comments.hpp"
#include "velmora/command-api/state_access.hpp"

namespace velmora::command_api {

std::expected<CommentStore, CommandError> with_project_root(BinderState& binder, std::string_view node_ulid) {
  auto root = open_binder_root(binder);
  if (!root) return std::unexpected(std::move(root.error()));
  // The only function here that answers the whole store. Loading fails with a comment error, which
  // has to be converted; the functions below return the result of their step as it is.
  auto store = load_comment_store(*root, node_ulid);
  if (!store) return std::unexpected(comment_error_to_command_error(std::move(store.error())));
  return std::move(*store);
}

std::expected<Comment, CommandError> add_comment_reply(BinderState& binder, std::string_view node_ulid,
                                                       std::string_view comment_id, std::string text,
                                                       std::string author, std::string at) {
  auto root = open_binder_root(binder);
  if (!root) return std::unexpected(std::move(root.error()));
  // ThreadEntry takes the author before the text, the reverse of this function's parameters. Both
  // are strings, so a swap would compile without notice.
  return add_comment_reply_at(*root, node_ulid, comment_id,
                              ThreadEntry{std::move(author), std::move(text), std::move(at)});
}

std::expected<Comment, CommandError> create_comment(BinderState& binder, const NewComment& args) {
  auto root = open_binder_root(binder);
  if (!root) return std::unexpected(std::move(root.error()));
  return create_comment_at(*root, args);
}

std::expected<Comment, CommandError> resolve_comment(BinderState& binder, std::string_view node_ulid,
                                                     std::string_view comment_id, bool resolved) {
  auto root = open_binder_root(binder);
  if (!root) return std::unexpected(std::move(root.error()));
  // The flag is passed on as given, so true and false take the same route.
  return resolve_comment_at(*root, node_ulid, comment_id, resolved);
}

std::expected<void, CommandError> set_comment_orphaned(BinderState& binder, std::string_view node_ulid,
                                                       std::string_view comment_id, bool orphaned) {
  auto root = open_binder_root(binder);
  if (!root) return std::unexpected(std::move(root.error()));
  // Answers only success or an error, not the changed comment as resolve_comment does.
  return set_comment_orphaned_at(*root, node_ulid, comment_id, orphaned);
}

std::expected<void, CommandError> delete_comment(BinderState& binder, std::string_view node_ulid,
                                                 std::string_view comment_id) {
  auto root = open_binder_root(binder);
  if (!root) return std::unexpected(std::move(root.error()));
  return delete_comment_at(*root, node_ulid, comment_id);
}

}  // namespace velmora::command_api
