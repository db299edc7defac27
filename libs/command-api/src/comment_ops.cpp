/*
 * Carries out the comment commands for one node: creating, listing, replying, resolving, orphaning
 * and deleting. The changing commands hand a function to change_comment_store, which loads the
 * node's comments, runs it and saves only if it succeeds. Edits of one existing comment share
 * change_one, which adds the lookup and the not-found answer. Listing only loads and saves
 * nothing. Store failures arrive as CommentError and leave as CommandError.
 */
#include <algorithm>

#include "velmora/command-api/comments.hpp"

namespace velmora::command_api {

namespace fs = std::filesystem;

namespace {

CommentError not_found(std::string_view comment_id) {
  return CommentError{CommentError::Kind::NotFound, std::string(comment_id)};
}

// The first comment with exactly this id.
Comment* find_comment(std::vector<Comment>& comments, std::string_view comment_id) {
  const auto it = std::find_if(comments.begin(), comments.end(),
                               [&](const Comment& c) { return c.id == comment_id; });
  // The pointer leads into the vector, so it holds only until comments are added or removed.
  return it == comments.end() ? nullptr : &*it;
}

// Changes the first comment with `comment_id` under the store's lock; answers it as saved.
std::expected<Comment, CommandError> change_one(const fs::path& root, std::string_view node_ulid,
                                                std::string_view comment_id,
                                                const std::function<void(Comment&)>& edit) {
  Comment changed;
  auto done = change_comment_store(root, node_ulid, [&](std::vector<Comment>& comments)
                                                        -> std::expected<void, CommentError> {
    Comment* comment = find_comment(comments, comment_id);
    // Returning the error here makes change_comment_store stop before saving, so an unknown id
    // leaves the file as it was.
    if (comment == nullptr) return std::unexpected(not_found(comment_id));
    edit(*comment);
    // Copied inside the function, because the vector belongs to change_comment_store and is gone
    // once that call returns.
    changed = *comment;
    return {};
  });
  if (!done) return std::unexpected(comment_error_to_command_error(std::move(done.error())));
  return changed;
}

}  // namespace

std::expected<Comment, CommandError> create_comment_at(const fs::path& root, const NewComment& args) {
  // A new comment starts with both flags false and a thread of one entry, the author's own text.
  Comment comment{args.comment_id, args.node_ulid, args.quote, false, false,
                  {ThreadEntry{args.author, args.text, args.at}}};
  auto done = change_comment_store(root, args.node_ulid, [&](std::vector<Comment>& comments)
                                                             -> std::expected<void, CommentError> {
    // Ids are taken as given. Were two comments to share one, change_one would edit the first and
    // delete_comment_at would remove both.
    comments.push_back(comment);
    return {};
  });
  if (!done) return std::unexpected(comment_error_to_command_error(std::move(done.error())));
  return comment;
}

std::expected<std::vector<Comment>, CommandError> list_comments_at(const fs::path& root, std::string_view node_ulid) {
  auto store = load_comment_store(root, node_ulid);
  if (!store) return std::unexpected(comment_error_to_command_error(std::move(store.error())));
  // A node without a store file gives an empty list, not an error. The move is explicit because a
  // member of a local is not moved on return by itself.
  return std::move(store->comments);
}

std::expected<Comment, CommandError> add_comment_reply_at(const fs::path& root, std::string_view node_ulid,
                                                          std::string_view comment_id, ThreadEntry entry) {
  // The entry can be moved out because change_one runs the edit at most once.
  return change_one(root, node_ulid, comment_id,
                    [&](Comment& comment) { comment.thread.push_back(std::move(entry)); });
}

std::expected<Comment, CommandError> resolve_comment_at(const fs::path& root, std::string_view node_ulid,
                                                        std::string_view comment_id, bool resolved) {
  return change_one(root, node_ulid, comment_id, [&](Comment& comment) { comment.resolved = resolved; });
}

std::expected<void, CommandError> set_comment_orphaned_at(const fs::path& root, std::string_view node_ulid,
                                                          std::string_view comment_id, bool orphaned) {
  auto changed = change_one(root, node_ulid, comment_id, [&](Comment& comment) { comment.orphaned = orphaned; });
  if (!changed) return std::unexpected(std::move(changed.error()));
  return {};
}

std::expected<void, CommandError> delete_comment_at(const fs::path& root, std::string_view node_ulid,
                                                    std::string_view comment_id) {
  auto done = change_comment_store(root, node_ulid, [&](std::vector<Comment>& comments)
                                                        -> std::expected<void, CommentError> {
    const auto removed = std::erase_if(comments, [&](const Comment& c) { return c.id == comment_id; });
    // Erasing nothing counts as a failure, so deleting the same comment twice answers not found
    // the second time.
    if (removed == 0) return std::unexpected(not_found(comment_id));
    return {};
  });
  if (!done) return std::unexpected(comment_error_to_command_error(std::move(done.error())));
  return {};
}

}  // namespace velmora::command_api
