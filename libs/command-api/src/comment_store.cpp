/*
 * Keeps each node's comments in a JSON file of their own under the project root. Loading goes from
 * path check to file bytes to parse_comment_store; saving goes back through render_comment_store
 * and an atomic write. An empty list and a missing file mean the same thing, so saving no comments
 * deletes the file. change_comment_store joins load, change and save under a lock shared by the
 * process for that file, and changes must go through it, since load and save take no lock
 * themselves.
 */
#include <map>
#include <memory>
#include <mutex>
#include <system_error>

#include "velmora/command-api/comments.hpp"
#include "velmora/project-manager/paths.hpp"
#include "velmora/util-io/atomic_write.hpp"
#include "velmora/util-io/file_read.hpp"

namespace velmora::command_api {

namespace json = util_io::json;
namespace fs = std::filesystem;

namespace {

CommentError io_error(const std::error_code& ec) { return CommentError{CommentError::Kind::Io, ec.message()}; }
CommentError json_error(const json::Error& e) { return CommentError{CommentError::Kind::Json, e.message()}; }

// The callbacks fill the local entry field by field while read_object walks the value. On an error
// the half-filled entry is dropped and only the error is returned.
json::Result<ThreadEntry> read_entry(const json::Value& v) {
  ThreadEntry entry;
  auto done = json::read_object(
      v, "struct ThreadEntry",
      {json::required("author", [&](const json::Value& x) { return json::assign(entry.author, json::get_string(x)); }),
       json::required("text", [&](const json::Value& x) { return json::assign(entry.text, json::get_string(x)); }),
       json::required("at", [&](const json::Value& x) { return json::assign(entry.at, json::get_string(x)); })});
  if (!done) return std::unexpected(done.error());
  return entry;
}

// Works as read_entry does, with read_entry itself reading the items of the thread. The required
// keys must match those render_comment_store writes, or a saved store could not be loaded again.
json::Result<Comment> read_comment(const json::Value& v) {
  Comment c;
  auto done = json::read_object(
      v, "struct Comment",
      {json::required("id", [&](const json::Value& x) { return json::assign(c.id, json::get_string(x)); }),
       json::required("node_ulid", [&](const json::Value& x) { return json::assign(c.node_ulid, json::get_string(x)); }),
       json::required("quote", [&](const json::Value& x) { return json::assign(c.quote, json::get_string(x)); }),
       json::required("resolved", [&](const json::Value& x) { return json::assign(c.resolved, json::get_bool(x)); }),
       json::required("orphaned", [&](const json::Value& x) { return json::assign(c.orphaned, json::get_bool(x)); }),
       json::required("thread", [&](const json::Value& x) { return json::assign(c.thread, json::get_list(x, read_entry)); })});
  if (!done) return std::unexpected(done.error());
  return c;
}

// One lock per store file for the whole process; entries go away with their last user.
std::shared_ptr<std::mutex> store_lock(const fs::path& file) {
  // Guards the map alone and is released on return. The caller locks the file's own mutex
  // afterwards, so waiting for one store does not hold up lookups for others.
  static std::mutex registry_mutex;
  static std::map<std::string, std::weak_ptr<std::mutex>> registry;
  std::lock_guard guard(registry_mutex);
  // Expired entries are swept only when the map holds more than 64, and before the slot reference
  // below is taken, so that reference cannot be erased under it.
  if (registry.size() > 64) std::erase_if(registry, [](const auto& entry) { return entry.second.expired(); });
  // Normalised so that "a/./b" and "a/b" find the same mutex. This works on the text only:
  // symbolic links are not followed.
  auto& slot = registry[file.lexically_normal().string()];
  auto lock = slot.lock();
  if (!lock) {
    lock = std::make_shared<std::mutex>();
    // The registry keeps only a weak pointer, so the mutex lives as long as some caller holds it.
    // A later caller who finds it expired makes a new one, which is sound because nobody can still
    // be holding the old one.
    slot = lock;
  }
  return lock;
}

// Loading, saving and changing all get their path here, so an id that fails the check is answered
// as InvalidNodeId before a path is built from it.
std::expected<fs::path, CommentError> store_path(const fs::path& root, std::string_view node_ulid) {
  if (!is_valid_comment_node_id(node_ulid)) {
    return std::unexpected(CommentError{CommentError::Kind::InvalidNodeId, std::string(node_ulid)});
  }
  return project_manager::comment_store_path(root, node_ulid);
}

}  // namespace

CommandError comment_error_to_command_error(CommentError error) {
  switch (error.kind) {
    case CommentError::Kind::NotFound: return CommandError::not_found("Comment not found: " + error.detail);
    case CommentError::Kind::Json: return CommandError::io("JSON error: " + error.detail);
    case CommentError::Kind::Io: return CommandError::io("I/O error: " + error.detail);
    case CommentError::Kind::InvalidNodeId:
      return CommandError::invalid_input("Invalid node id for comments: " + error.detail);
  }
  // Reached only for a kind outside the cases above; the detail is then passed on without a
  // prefix.
  return CommandError::io(error.detail);
}

// The id becomes part of a file path, so it must not be empty, start with a dot or contain a
// slash, backslash or NUL. "..", ".x" and "a/b" are refused, while "a.b" passes. The explicit
// length 3 is needed because a plain literal would end at the NUL.
bool is_valid_comment_node_id(std::string_view node_ulid) {
  return !node_ulid.empty() && node_ulid.front() != '.' &&
         node_ulid.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

json::Result<CommentStore> parse_comment_store(std::string_view bytes) {
  auto value = json::parse(bytes);
  if (!value) return std::unexpected(value.error());
  CommentStore store;
  auto done = json::read_object(*value, "struct CommentStore",
                                {json::required("comments", [&](const json::Value& x) {
                                  return json::assign(store.comments, json::get_list(x, read_comment));
                                })});
  if (!done) return std::unexpected(done.error());
  return store;
}

// Writes the comments and their threads in the order given, so the order survives a save and a
// load.
json::Result<std::string> render_comment_store(const std::vector<Comment>& comments) {
  std::string out;
  json::Writer w(out, json::Style::indented);
  w.begin_object();
  w.key("comments");
  w.begin_array();
  for (const Comment& c : comments) {
    w.begin_object();
    w.key("id");
    w.string(c.id);
    w.key("node_ulid");
    w.string(c.node_ulid);
    w.key("quote");
    w.string(c.quote);
    w.key("resolved");
    w.boolean(c.resolved);
    w.key("orphaned");
    w.boolean(c.orphaned);
    w.key("thread");
    w.begin_array();
    for (const ThreadEntry& e : c.thread) {
      w.begin_object();
      w.key("author");
      w.string(e.author);
      w.key("text");
      w.string(e.text);
      w.key("at");
      w.string(e.at);
      w.end_object();
    }
    w.end_array();
    w.end_object();
  }
  w.end_array();
  w.end_object();
  // The writer's failure is asked for once, at the end; until then the text in out may be
  // incomplete.
  if (auto done = w.finish(); !done) return std::unexpected(done.error());
  return out;
}

std::expected<CommentStore, CommentError> load_comment_store(const fs::path& root, std::string_view node_ulid) {
  auto path = store_path(root, node_ulid);
  if (!path) return std::unexpected(std::move(path.error()));
  std::error_code ec;
  const auto status = fs::status(*path, ec);
  // A node that never had a comment has no file, which is the normal empty case.
  if (ec || !fs::exists(status)) return CommentStore{};
  auto bytes = util_io::read_file_bytes(*path);
  if (!bytes) return std::unexpected(io_error(bytes.error()));
  auto store = parse_comment_store(*bytes);
  if (!store) return std::unexpected(json_error(store.error()));
  return std::move(*store);
}

std::expected<void, CommentError> save_comment_store(const fs::path& root, std::string_view node_ulid,
                                                     const std::vector<Comment>& comments) {
  auto path = store_path(root, node_ulid);
  if (!path) return std::unexpected(std::move(path.error()));
  std::error_code ec;
  if (comments.empty()) {
    const auto status = fs::status(*path, ec);
    if (ec || !fs::exists(status)) return {};
    // remove also returns false, with no error set, when the file vanished after the status check.
    // That is the wanted end state, so only a real error is reported.
    if (!fs::remove(*path, ec) && ec) return std::unexpected(io_error(ec));
    return {};
  }
  fs::create_directories(project_manager::comments_dir(root), ec);
  if (ec) return std::unexpected(io_error(ec));
  // Rendered in full before the file is touched, so a rendering failure leaves the saved store in
  // place.
  auto bytes = render_comment_store(comments);
  if (!bytes) return std::unexpected(json_error(bytes.error()));
  auto written = util_io::write_atomic(*path, *bytes);
  if (!written) return std::unexpected(io_error(written.error().error));
  return {};
}

std::expected<void, CommentError> change_comment_store(const fs::path& root, std::string_view node_ulid,
                                                       const CommentChange& change) {
  auto path = store_path(root, node_ulid);
  if (!path) return std::unexpected(std::move(path.error()));
  // The shared pointer is declared before the guard and therefore destroyed after it, which keeps
  // the mutex alive until it has been unlocked.
  const auto lock = store_lock(*path);
  std::lock_guard held(*lock);
  // Loaded only once the lock is held; a copy read earlier could miss another thread's change and
  // overwrite it on saving. The mutex is not recursive, so the change function must not call
  // change_comment_store for the same node.
  auto store = load_comment_store(root, node_ulid);
  if (!store) return std::unexpected(std::move(store.error()));
  if (auto changed = change(store->comments); !changed) return changed;
  return save_comment_store(root, node_ulid, store->comments);
}

}  // namespace velmora::command_api
