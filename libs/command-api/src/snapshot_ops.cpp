/*
 * Carries out the snapshot commands of the open project: create, list, diff, compare, restore and
 * delete. Each command first resolves the binder's root and gives up with that error if it cannot;
 * the work on stored versions is then left to the snapshot store. The index is only a follower:
 * the store or document is changed first, and a failed index write does not fail the command.
 * Creating and restoring queue their rows with the index generation, while deleting writes to the
 * index directly under its lock. Restoring also holds the document's write lock from the last path
 * check until its rows are queued.
 */
#include "velmora/command-api/snapshot_ops.hpp"

#include <utility>

#include "velmora/binder-model/binder_tree.hpp"
#include "velmora/binder-model/rel_path.hpp"
#include "velmora/command-api/document_locks.hpp"
#include "velmora/command-api/error_conversions.hpp"
#include "velmora/command-api/index_write_queue.hpp"
#include "velmora/command-api/state_access.hpp"
#include "velmora/fs-watcher/own_write_registry.hpp"
#include "velmora/project-manager/rebuild.hpp"
#include "velmora/snapshot-service/restore.hpp"
#include "velmora/snapshot-service/snapshot.hpp"
#include "velmora/util-io/file_read.hpp"
#include "velmora/util-io/log.hpp"

namespace velmora::command_api {

namespace fs = std::filesystem;
namespace ss = snapshot_service;
namespace sj = util_io::json;

namespace {

// Writing the same snapshot twice leaves one row: a known id has its label, kind, word count and
// hash replaced, while node, creation time and file path stay as first inserted.
constexpr std::string_view kUpsertSnapshotRow =
    "INSERT INTO snapshot (id, node_ulid, created_at, label, file_path, kind, word_count, content_hash)\n"
    "            VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)\n"
    "            ON CONFLICT(id) DO UPDATE SET\n"
    "                label = excluded.label,\n"
    "                kind = excluded.kind,\n"
    "                word_count = excluded.word_count,\n"
    "                content_hash = excluded.content_hash";

std::expected<std::string, CommandError> read_document_text(const fs::path& path) {
  auto text = util_io::read_file_bytes(path);
  if (!text) return std::unexpected(CommandError::io(text.error().message()));
  return std::move(*text);
}

// The generation of the open binder's index, for index writes meant for it alone.
std::uint64_t index_generation_of(BinderState& binder) {
  // A poisoned binder lock still yields the number, so a finished snapshot can have its row
  // queued. With no project open the result is 0.
  auto project = binder.project.lock_ignoring_poison();
  return project->has_value() ? (*project)->index_generation : 0;
}

// The restored file's node row, searchable body and tags, queued like a save's rows (same key,
// so a later save of the document supersedes them in order), in the queue's transaction: an
// index another connection holds keeps them waiting instead of losing them.
void queue_restored_index_rows(SearchState& search, std::uint64_t generation, const fs::path& root,
                               const fs::path& file, const std::string& node_ulid) {
  // The lambda owns copies of the paths and the id because the queue may run it after the caller
  // has returned. A failure inside it can only be logged, since nobody is waiting for the result.
  search.queue_index_write(
      node_ulid,
      IndexWriteQueue::Write::in_transaction([root, file, node_ulid](db_index::IndexDb& db) {
        // The map holds just this one file, under its path relative to the root, which is all that
        // indexing a single document needs.
        const project_manager::LayoutPathMap path_map{{binder_model::normalize_rel_path(root, file), node_ulid}};
        if (auto done = project_manager::index_file(db, root, file, path_map); !done) {
          util_io::log_warn(ss::kLogTarget, "index of restored {} failed: {}", node_ulid, done.error().message());
        }
      }),
      generation);
}

// A snapshot's row, by the same road (keyed by the snapshot, never by a document).
void queue_snapshot_row(SearchState& search, std::uint64_t generation, const ss::SnapshotEntry& entry) {
  // The prefix keeps this key apart from the bare node id that document rows use, so a snapshot's
  // row and a document's rows do not supersede each other.
  search.queue_index_write(
      "snapshot:" + entry.id,
      IndexWriteQueue::Write::in_transaction([entry](db_index::IndexDb& db) {
        const std::string kind(ss::kind_display_name(entry.kind));
        if (auto done = db.execute(kUpsertSnapshotRow, {entry.id, entry.node_ulid, entry.taken_at, entry.label,
                                                        entry.file_path, kind,
                                                        static_cast<std::int64_t>(entry.word_count),
                                                        entry.content_hash});
            !done) {
          util_io::log_warn(ss::kLogTarget, "index of snapshot {} failed: {}", entry.id, done.error().message());
        }
      }),
      generation);
}

}  // namespace

// The store's error kind is dropped here: a snapshot that was not found reaches the caller as an
// io error too, told apart only by its message.
CommandError store_error_to_command_error(const ss::SnapshotError& error) { return CommandError::io(error.message()); }

// The binder is locked only for the lookup, so the file may move as soon as this returns. A caller
// that needs the path to hold must check it again under the document lock, as restore_snapshot
// does.
std::expected<fs::path, CommandError> node_document_path(BinderState& binder, std::string_view node_ulid) {
  auto project = lock_state(binder.project);
  if (!project) return std::unexpected(std::move(project.error()));
  if (!(*project)->has_value()) return std::unexpected(no_project_open());
  auto path = binder_model::node_abs_path(***project, node_ulid);
  if (!path) return std::unexpected(tree_error_to_command_error(path.error()));
  return std::move(*path);
}

// Snapshots the text that is on disk, not a text passed in by the caller. Once the store has taken
// it the command succeeds, whatever becomes of the queued index row. A null events pointer just
// means no event is sent.
std::expected<ss::SnapshotEntry, CommandError> create_snapshot(EventEmitter* events, std::string_view node_ulid,
                                                               const std::optional<std::string>& label,
                                                               BinderState& binder,
                                                               SearchState& search) {
  auto root = open_binder_root(binder);
  if (!root) return std::unexpected(std::move(root.error()));
  auto path = node_document_path(binder, node_ulid);
  if (!path) return std::unexpected(std::move(path.error()));
  auto text = read_document_text(*path);
  if (!text) return std::unexpected(std::move(text.error()));
  auto taken = ss::take_snapshot(*root, std::string(node_ulid), *text, ss::SnapshotKind::manual, label);
  if (!taken) return std::unexpected(store_error_to_command_error(taken.error()));
  queue_snapshot_row(search, index_generation_of(binder), *taken);
  if (events) {
    auto payload = sj::Value::object({{"kind", {}, sj::Value::string("snapshot_saved")}, {"payload", {}, sj::Value::null()}});
    events->emit_app_event(kMascotTriggerEvent, std::move(payload));
  }
  return std::move(*taken);
}

// Writes the row at once instead of queueing it; lock_index applies the waiting writes first. A
// poisoned lock, a missing index or a failed statement is passed over silently.
void index_snapshot(SearchState& search, const ss::SnapshotEntry& entry) {
  auto index = search.lock_index();
  if (!index || !(*index)->has_value()) return;
  const std::string kind(ss::kind_display_name(entry.kind));
  (void)(**index)->execute(kUpsertSnapshotRow,
                           {entry.id, entry.node_ulid, entry.taken_at, entry.label, entry.file_path, kind,
                            static_cast<std::int64_t>(entry.word_count), entry.content_hash});
}

// An unavailable root is the only error reported here, because the store's listing returns a plain
// list.
std::expected<std::vector<ss::SnapshotEntry>, CommandError> list_snapshots(std::string_view node_ulid,
                                                                           BinderState& binder) {
  auto root = open_binder_root(binder);
  if (!root) return std::unexpected(std::move(root.error()));
  return ss::list_node_snapshots(*root, node_ulid);
}

// The order of the ids gives the direction of the diff: id_a is the first side and id_b the
// second.
std::expected<ss::TextDiff, CommandError> diff_snapshots(std::string_view id_a, std::string_view id_b,
                                                         BinderState& binder) {
  auto root = open_binder_root(binder);
  if (!root) return std::unexpected(std::move(root.error()));
  auto a = ss::read_snapshot(*root, id_a);
  if (!a) return std::unexpected(store_error_to_command_error(a.error()));
  auto b = ss::read_snapshot(*root, id_b);
  if (!b) return std::unexpected(store_error_to_command_error(b.error()));
  return ss::diff_texts(*a, *b);
}

// The snapshot is the first side of the diff and the file on disk the second, so the result reads
// from the old version to the present one.
std::expected<ss::TextDiff, CommandError> compare_snapshot_to_current(std::string_view id, std::string_view node_ulid,
                                                                      BinderState& binder) {
  auto root = open_binder_root(binder);
  if (!root) return std::unexpected(std::move(root.error()));
  auto old_text = ss::read_snapshot(*root, id);
  if (!old_text) return std::unexpected(store_error_to_command_error(old_text.error()));
  auto path = node_document_path(binder, node_ulid);
  if (!path) return std::unexpected(std::move(path.error()));
  auto current = read_document_text(*path);
  if (!current) return std::unexpected(std::move(current.error()));
  return ss::diff_texts(*old_text, *current);
}

std::expected<std::string, CommandError> restore_snapshot(std::string_view id, std::string_view node_ulid,
                                                          BinderState& binder,
                                                          HashRegistryState& registry, SearchState& search,
                                                          EventEmitter* events) {
  auto root = open_binder_root(binder);
  if (!root) return std::unexpected(std::move(root.error()));
  // The restore reads the current document (for its pre-rollback snapshot) and writes the old
  // version under the document's write lock, so no save of it runs in between. The lock is taken
  // without the binder held; a file moved meanwhile is looked up again.
  auto path = node_document_path(binder, node_ulid);
  if (!path) return std::unexpected(std::move(path.error()));
  DocumentLockHold hold = document_locks().lock(document_lock_key(*path));
  // Waiting for the lock takes time, so the path is looked up again once it is held, and the loop
  // ends only when lock and path agree. Attempts 0 to 7 may each switch to a new path; a ninth
  // mismatch, at attempt 8, gives up with a conflict before anything is written.
  for (int attempt = 0;; ++attempt) {
    auto now = node_document_path(binder, node_ulid);
    if (!now) return std::unexpected(std::move(now.error()));
    if (*now == *path) break;
    if (attempt == 8) return std::unexpected(CommandError::conflict("Document was moved while it was being restored"));
    // The old lock is let go before the new one is awaited, so this thread never holds two
    // document locks and two restores cannot block each other.
    hold.release();
    path = std::move(now);
    hold = document_locks().lock(document_lock_key(*path));
  }
  auto restored = ss::restore_snapshot_document(*root, id, node_ulid, *path);
  if (!restored) return std::unexpected(store_error_to_command_error(restored.error()));
  // Recorded with the hash of the restored text, under the path that was just confirmed. Without a
  // registry the step is skipped.
  if (registry.registry) fs_watcher::record_own_write(*registry.registry, *path, restored->new_hash);
  // Queued under the document's lock, as a save queues its rows, so search finds the restored text.
  const std::uint64_t generation = index_generation_of(binder);
  queue_restored_index_rows(search, generation, *root, *path, std::string(node_ulid));
  hold.release();
  // The entry of the pre-rollback snapshot is not taken from the restore's result, so all of the
  // node's pre-rollback entries are queued again. Those already indexed are merely updated by the
  // upsert. This needs no document lock, hence the release above.
  for (const ss::SnapshotEntry& entry : ss::list_node_snapshots(*root, node_ulid)) {
    if (entry.kind == ss::SnapshotKind::pre_rollback) queue_snapshot_row(search, generation, entry);
  }
  // Must come before the return, which moves the hash out of the result.
  if (events) emit_string_event(*events, kSnapshotRestoredEvent, restored->new_hash);
  return std::move(restored->new_hash);
}

// The stored snapshot goes first: if that fails, the index row stays and the error is returned.
// After that the command succeeds even when the row could not be removed.
std::expected<void, CommandError> delete_snapshot(std::string_view id, BinderState& binder, SearchState& search) {
  auto root = open_binder_root(binder);
  if (!root) return std::unexpected(std::move(root.error()));
  if (auto deleted = ss::delete_snapshot(*root, id); !deleted) {
    return std::unexpected(store_error_to_command_error(deleted.error()));
  }
  // Locking hands the queued writes to the index first, so an upsert of this snapshot that is
  // still waiting is tried before the DELETE and not after it.
  auto index = search.lock_index();
  if (index && (*index)->has_value()) (void)(**index)->execute("DELETE FROM snapshot WHERE id = ?1", {std::string(id)});
  return {};
}

}  // namespace velmora::command_api
