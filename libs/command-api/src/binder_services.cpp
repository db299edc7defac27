// The binder node services: each locks the binder state for its tree, disk and project.json
// work, then, with the lock released, lets the index follow.
#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "binder_steps.hpp"
#include "velmora/command-api/binder_operations.hpp"
#include "velmora/db-index/node_rows.hpp"
#include "velmora/util-io/content_hash.hpp"
#include "velmora/util-io/file_read.hpp"
#include "velmora/util-io/log.hpp"
#include "velmora/util-io/ulid.hpp"

namespace velmora::command_api {

namespace bm = binder_model;
namespace fs = std::filesystem;
using binder_steps::lock_tree;

namespace {

// A node's file that a path change took to `rel_path`: its arrival there is the application's
// own when it holds what the index last knew of it (the index lock first applies the rows our
// saves queued). A file another program changed before the move is not recorded, so that its
// change is still announced. A folder needs nothing: its arrival carries no text.
void record_arrived_file(SearchState& search, fs_watcher::OwnWriteRegistry* own_writes, const fs::path& root,
                         const std::string& ulid, const std::string& rel_path) {
  if (own_writes == nullptr) return;
  const fs::path file = root / rel_path;
  // The error_code overload keeps a missing or unreachable file from throwing; it is passed over
  // just as a folder is.
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return;
  auto bytes = util_io::read_file_bytes(file);
  if (!bytes) return;
  // Reading and hashing come before with_index, so the index lock is not held during the file
  // read.
  const std::string hash = util_io::content_hash(*bytes);
  binder_steps::with_index(search, [&](db_index::IndexDb& db) {
    auto row = db_index::node_by_ulid(db, ulid);
    // With no row, or a row whose hash is empty, there is nothing to compare with and the arrival
    // stays unrecorded. If the row holds hash A and the file now hashes to B, the file changed
    // outside what the index knows, and it is left unrecorded too.
    if (row && !row->content_hash.empty() && row->content_hash == hash) {
      fs_watcher::record_own_write(*own_writes, file, hash);
    }
  });
}

}  // namespace

std::expected<BinderNodeDto, CommandError> create_binder_node(BinderState& binder, const CreateNodeArgs& args,
                                                              fs_watcher::OwnWriteRegistry* own_writes) {
  // The id needs nothing from the tree, so it is made before the lock is taken. This service
  // receives no search state, and so has no index step after the lock as the ones below do;
  // own_writes is handed on to the step that creates the file.
  const std::string ulid = util_io::new_ulid();
  auto locked = lock_tree(binder);
  if (!locked) return std::unexpected(locked.error());
  return binder_steps::create_in_tree(locked->tree(), args, ulid, own_writes);
}

std::expected<BinderNodeDto, CommandError> rename_binder_node(BinderState& binder, SearchState& search,
                                                              const std::string& ulid,
                                                              const std::string& new_title,
                                                              fs_watcher::OwnWriteRegistry* own_writes) {
  // Declared outside the block because both outlive the lock: the block ends the hold on binder
  // and documents, and the index work after it uses only these two values.
  std::expected<BinderNodeDto, CommandError> renamed;
  fs::path root;
  {
    // Also holds the document locks of the node and what lies below it until the block ends, so no
    // save can write to an old path while the rename is under way.
    auto locked = binder_steps::lock_tree_and_files(binder, ulid);
    if (!locked) return std::unexpected(locked.error());
    // Copied, not referenced: the tree may change or be closed by another thread as soon as the
    // lock is gone.
    root = locked->tree().root;
    renamed = binder_steps::rename_in_tree(locked->tree(), ulid, new_title);
  }
  if (renamed) {
    // Runs before the row is synced, so that the file's hash is compared with the row as it stood
    // before this path change.
    record_arrived_file(search, own_writes, root, ulid, renamed->disk_path);
    // Path and title both come from the record the tree step answered, not from new_title, so the
    // index follows the tree and not the request.
    sync_node_index_row(search, ulid, renamed->disk_path, renamed->title);
  }
  return renamed;
}

std::expected<NodePathChangeDto, CommandError> move_binder_node(BinderState& binder, SearchState& search,
                                                                const std::string& ulid,
                                                                const std::optional<std::string>& new_parent,
                                                                std::uint64_t new_order,
                                                                fs_watcher::OwnWriteRegistry* own_writes) {
  std::expected<NodePathChangeDto, CommandError> moved;
  fs::path root;
  {
    auto locked = binder_steps::lock_tree_and_files(binder, ulid);
    if (!locked) return std::unexpected(locked.error());
    root = locked->tree().root;
    moved = binder_steps::move_in_tree(locked->tree(), ulid, new_parent, new_order);
  }
  // A refused move skips the own-write record, the log line and the index alike, and its error
  // goes to the caller unchanged.
  if (moved) {
    record_arrived_file(search, own_writes, root, ulid, moved->new_disk_path);
    util_io::log_info(kBinderCommandsLogTarget, "move_node {} : {} -> {}", ulid, moved->old_disk_path,
                      moved->new_disk_path);
    // No title goes along, unlike in a rename: the answer of a move names the id and the old and
    // new paths only.
    sync_node_index_row(search, ulid, moved->new_disk_path, std::nullopt);
  }
  return moved;
}

std::expected<NodePathChangeDto, CommandError> move_to_trash(BinderState& binder, SearchState& search,
                                                             const std::string& ulid,
                                                             fs_watcher::OwnWriteRegistry* own_writes) {
  std::expected<NodePathChangeDto, CommandError> trashed;
  fs::path root;
  {
    auto locked = binder_steps::lock_tree_and_files(binder, ulid);
    if (!locked) return std::unexpected(locked.error());
    root = locked->tree().root;
    trashed = binder_steps::trash_in_tree(locked->tree(), ulid);
  }
  if (trashed) {
    // The path is taken from the answer because the node's final place is known only after the
    // disk step, which can give it another name when the one in the trash is taken.
    record_arrived_file(search, own_writes, root, ulid, trashed->new_disk_path);
    sync_node_index_row(search, ulid, trashed->new_disk_path, std::nullopt);
  }
  return trashed;
}

std::expected<NodePathChangeDto, CommandError> restore_from_trash(BinderState& binder, SearchState& search,
                                                                  const std::string& ulid,
                                                                  fs_watcher::OwnWriteRegistry* own_writes) {
  std::expected<NodePathChangeDto, CommandError> restored;
  fs::path root;
  {
    auto locked = binder_steps::lock_tree_and_files(binder, ulid);
    if (!locked) return std::unexpected(locked.error());
    root = locked->tree().root;
    restored = binder_steps::restore_in_tree(locked->tree(), ulid);
  }
  if (restored) {
    // Uses the path the node came back to, with the same order as the other path changes: first
    // the own-write check against the old row, then the sync.
    record_arrived_file(search, own_writes, root, ulid, restored->new_disk_path);
    sync_node_index_row(search, ulid, restored->new_disk_path, std::nullopt);
  }
  return restored;
}

std::expected<void, CommandError> delete_node_permanently(BinderState& binder, SearchState& search,
                                                          const std::string& ulid) {
  // Carries the result out of the locked block together with the ids to purge. The index work
  // below goes by the purge list and not by the result, which is only answered at the end.
  binder_steps::DeleteInTree deleted;
  {
    auto locked = binder_steps::lock_tree_and_files(binder, ulid);
    if (!locked) return std::unexpected(locked.error());
    deleted = binder_steps::delete_in_tree(locked->tree(), ulid);
  }
  // Rows below the purged nodes by their parent links that no node holds: what lay in a trashed
  // folder rebuilt at open and claims no id of its own (a picture, a folder without its file).
  binder_steps::with_index(search, [&](db_index::IndexDb& db) {
    // The list grows while it is walked, so this counts by index and asks for the size each round;
    // push_back would invalidate the iterators of a range loop. With A purged, row B under A and
    // row C under B, round 0 appends B, round 1 appends C and round 2 finds nothing more.
    for (std::size_t i = 0; i < deleted.purge.size(); ++i) {
      auto below = db_index::query_rows(db, "SELECT ulid FROM node WHERE parent_ulid = ?1", {deleted.purge[i]},
                                        [](const db_index::Row& row) { return row.text(0); });
      // A failed query gives up only the rows below this one parent; the other parents are still
      // searched.
      if (!below) continue;
      for (std::string& child : *below) {
        // A row whose id the tree held belongs to that node, even if its parent link in the index
        // points here, so it must not be swept up. The search of the purge list keeps out ids
        // already listed, which also ends the walk when parent links form a circle.
        if (deleted.held.contains(child) ||
            std::find(deleted.purge.begin(), deleted.purge.end(), child) != deleted.purge.end()) {
          continue;
        }
        deleted.purge.push_back(std::move(child));
      }
    }
  });
  // Each row is deleted under its own hold of the index lock, so other index users can get in
  // between. A failed delete is only logged: it neither stops the remaining rows nor changes the
  // result. Without an open index nothing runs.
  for (const std::string& id : deleted.purge) {
    binder_steps::with_index(search, [&](db_index::IndexDb& db) {
      auto purged = db.execute("DELETE FROM node WHERE ulid = ?1", {id});
      if (purged) {
        util_io::log_info(kBinderCommandsLogTarget, "index purged: {} removed from node index", id);
      } else {
        util_io::log_warn(kBinderCommandsLogTarget, "index purge failed for {}: {}", id, purged.error().message());
      }
    });
  }
  return deleted.result;
}

std::expected<void, CommandError> set_section_type(BinderState& binder, SearchState& search,
                                                   const std::string& ulid,
                                                   const std::optional<std::string>& section_type) {
  {
    // Takes the binder lock without document locks: those guard files that move or go, and this
    // changes a field of the node.
    auto locked = lock_tree(binder);
    if (!locked) return std::unexpected(locked.error());
    if (auto set = binder_steps::set_section_type_in_tree(locked->tree(), ulid, section_type); !set) {
      // Leaves before the index step, so the index never shows a section type that the tree
      // refused.
      return set;
    }
  }
  binder_steps::with_index(search, [&](db_index::IndexDb& db) {
    auto row = db_index::node_by_ulid(db, ulid);
    // A node without a row is not given one here. For an existing row, an absent section_type is
    // written as well and clears the old value.
    if (!row) return;
    row->section_type = section_type;
    (void)db_index::upsert_node(db, *row);
  });
  // Success depends on the tree step alone. A closed index, a missing row or a failed upsert does
  // not turn an accepted change into an error.
  return {};
}

}  // namespace velmora::command_api
