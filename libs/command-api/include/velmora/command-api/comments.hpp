// Comments on passages of a document: one store file per document,
// ".velmora/comments/<node id>.json", holding each comment's quoted passage, its thread of
// entries and two flags. The interface keeps the anchors in the text; nothing here reads or
// touches documents.
//
// Thread-safety: every change of a store (load, change, save) runs under that store's own
// process-wide lock and is written atomically, so concurrent replies to one document all
// survive and a crash leaves the old file or the new one. Reads take no lock: they see a
// complete file because writes replace it whole.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "velmora/command-api/command_error.hpp"
#include "velmora/command-api/project_states.hpp"
#include "velmora/util-io/json.hpp"

namespace velmora::command_api {

struct ThreadEntry {
  std::string author;
  std::string text;
  std::string at;  // as the caller gave it; never parsed
  bool operator==(const ThreadEntry&) const = default;
};

struct Comment {
  std::string id;
  std::string node_ulid;
  std::string quote;
  bool resolved = false;
  bool orphaned = false;
  std::vector<ThreadEntry> thread;
  bool operator==(const Comment&) const = default;
};

struct CommentStore {
  std::vector<Comment> comments;
  bool operator==(const CommentStore&) const = default;
};

struct CommentError {
  enum class Kind {
    NotFound,       // detail: the comment id looked for
    Io,             // detail: the operating system's message
    Json,           // detail: the reader's or writer's message
    InvalidNodeId,  // detail: the node id that would name a file outside the comments folder
  };
  Kind kind = Kind::Io;
  std::string detail;

  bool operator==(const CommentError&) const = default;
};

// not_found "Comment not found: {}", io "JSON error: {}", io "I/O error: {}",
// invalid_input "Invalid node id for comments: {}".
CommandError comment_error_to_command_error(CommentError error);

// Node ids come from layouts and front matter and may be any text; only those that could name
// a file outside the comments folder are refused: empty, a leading ".", or any "/", "\" or NUL.
bool is_valid_comment_node_id(std::string_view node_ulid);

// ---- the file -------------------------------------------------------------------------------

// Strict: every listed key required, a repeated key or a wrong type fails, unknown keys are
// skipped, nothing but white space after the object.
util_io::json::Result<CommentStore> parse_comment_store(std::string_view bytes);
// {"comments": [...]} indented by two blanks, every key written, no newline at the end.
util_io::json::Result<std::string> render_comment_store(const std::vector<Comment>& comments);

// A missing file (or one whose metadata cannot be read) is an empty store; nothing is created.
std::expected<CommentStore, CommentError> load_comment_store(const std::filesystem::path& root,
                                                             std::string_view node_ulid);
// An empty list removes the file (the folder stays); otherwise the folder is created as needed
// and the file replaced atomically. Callers that load first hold the store's lock
// (change_comment_store does).
std::expected<void, CommentError> save_comment_store(const std::filesystem::path& root,
                                                     std::string_view node_ulid,
                                                     const std::vector<Comment>& comments);

// Loads the store under its lock, lets `change` edit the list and, when it succeeds, saves the
// whole list before the lock is released. A failure before the save leaves the file untouched.
using CommentChange = std::function<std::expected<void, CommentError>(std::vector<Comment>&)>;
std::expected<void, CommentError> change_comment_store(const std::filesystem::path& root,
                                                       std::string_view node_ulid,
                                                       const CommentChange& change);

// ---- the operations behind the commands (the project root already resolved) -----------------

struct NewComment {
  std::string node_ulid;
  std::string comment_id;
  std::string quote;
  std::string text;
  std::string author;
  std::string at;
};

std::expected<Comment, CommandError> create_comment_at(const std::filesystem::path& root, const NewComment& args);
std::expected<std::vector<Comment>, CommandError> list_comments_at(const std::filesystem::path& root,
                                                                   std::string_view node_ulid);
std::expected<Comment, CommandError> add_comment_reply_at(const std::filesystem::path& root, std::string_view node_ulid,
                                                          std::string_view comment_id, ThreadEntry entry);
std::expected<Comment, CommandError> resolve_comment_at(const std::filesystem::path& root, std::string_view node_ulid,
                                                        std::string_view comment_id, bool resolved);
std::expected<void, CommandError> set_comment_orphaned_at(const std::filesystem::path& root,
                                                          std::string_view node_ulid, std::string_view comment_id,
                                                          bool orphaned);
std::expected<void, CommandError> delete_comment_at(const std::filesystem::path& root, std::string_view node_ulid,
                                                    std::string_view comment_id);

// ---- the operations on the open project (root from BinderState) -----------------------------

// The node's store, the root taken through open_binder_root (the agents' tools use it too).
std::expected<CommentStore, CommandError> with_project_root(BinderState& binder, std::string_view node_ulid);
std::expected<Comment, CommandError> add_comment_reply(BinderState& binder, std::string_view node_ulid,
                                                       std::string_view comment_id, std::string text,
                                                       std::string author, std::string at);
std::expected<Comment, CommandError> create_comment(BinderState& binder, const NewComment& args);
std::expected<Comment, CommandError> resolve_comment(BinderState& binder, std::string_view node_ulid,
                                                     std::string_view comment_id, bool resolved);
std::expected<void, CommandError> set_comment_orphaned(BinderState& binder, std::string_view node_ulid,
                                                       std::string_view comment_id, bool orphaned);
std::expected<void, CommandError> delete_comment(BinderState& binder, std::string_view node_ulid,
                                                 std::string_view comment_id);

// ---- replies --------------------------------------------------------------------------------

}  // namespace velmora::command_api
