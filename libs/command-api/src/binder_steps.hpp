// Tree-level steps of the binder node operations, shared by their files: rollback of a tree
// change, child-list surgery, and the bodies that run while the binder lock is held. Internal
// to command-api; every function expects the caller to hold the binder state's lock.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <unordered_set>
#include <vector>

#include "velmora/binder-model/binder_tree.hpp"
#include "velmora/command-api/binder_operations.hpp"
#include "velmora/command-api/binder_records.hpp"
#include "velmora/command-api/command_error.hpp"
#include "velmora/command-api/document_locks.hpp"
#include "velmora/command-api/error_conversions.hpp"
#include "velmora/command-api/state_access.hpp"
#include "velmora/command-api/project_states.hpp"

namespace velmora::command_api::binder_steps {

namespace bm = binder_model;

// The binder state locked with an open project in it.
class LockedTree {
 public:
  explicit LockedTree(util_io::Guarded<std::optional<OpenBinder>>::Lock lock) : lock_(std::move(lock)) {}
  bm::BinderTree& tree() const { return **lock_; }

 private:
  util_io::Guarded<std::optional<OpenBinder>>::Lock lock_;
};

// lock_state on the binder state: "internal state lock poisoned", or "No project open".
inline std::expected<LockedTree, CommandError> lock_tree(BinderState& binder) {
  auto held = lock_state(binder.project);
  if (!held) return std::unexpected(held.error());
  if (!held->operator*().has_value()) return std::unexpected(no_project_open());
  return LockedTree(std::move(*held));
}

// The document-lock keys of every document file at or below the node.
std::vector<std::filesystem::path> document_file_keys(const bm::BinderTree& tree, const std::string& ulid);

// The binder state locked with an open project, and the document locks of every document file
// at or below the node, so that no save of those documents runs while their files move or go.
// Never waits for a document while holding the binder (document_locks.hpp).
struct LockedNode {
  LockedTree locked;
  DocumentLockHold files;
  bm::BinderTree& tree() const { return locked.tree(); }
};
inline std::expected<LockedNode, CommandError> lock_tree_and_files(BinderState& binder, const std::string& ulid) {
  for (;;) {
    std::vector<std::filesystem::path> keys;
    {
      auto locked = lock_tree(binder);
      if (!locked) return std::unexpected(locked.error());
      keys = document_file_keys(locked->tree(), ulid);
      if (auto files = document_locks().try_lock_all(keys)) return LockedNode{std::move(*locked), std::move(*files)};
    }
    document_locks().wait_until_free(keys);
  }
}

// Runs `f(IndexDb&)` under the search state's lock when an index is open. A poisoned lock or a
// project without index skips it; answers whether `f` ran.
template <typename F>
bool with_index(SearchState& search, F&& f) {
  auto held = search.lock_index();
  if (!held) return false;
  std::optional<db_index::IndexDb>& index = **held;
  if (!index) return false;
  f(*index);
  return true;
}

// Copies of the child lists and nodes that an operation is about to change, put back when a
// later step fails, so that a refused disk step leaves the tree as it was.
class TreeCheckpoint {
 public:
  void keep_list(const bm::BinderTree& tree, const bm::ParentKey& key);
  void keep_node(const bm::BinderTree& tree, const std::string& ulid);
  // The list and every node standing in it.
  void keep_list_and_members(const bm::BinderTree& tree, const bm::ParentKey& key);
  void restore(bm::BinderTree& tree) const;

 private:
  std::vector<std::pair<bm::ParentKey, std::optional<bm::ChildList>>> lists_;
  std::vector<std::pair<std::string, std::optional<bm::BinderNode>>> nodes_;
};

// Removes every occurrence of `ulid` from the list of `key`, then numbers the rest 0, 1, 2 ….
void unlink_and_renumber(bm::BinderTree& tree, const bm::ParentKey& key, const std::string& ulid);
// Sets each listed node's `order` to its position.
void renumber(bm::BinderTree& tree, const bm::ParentKey& key);

std::string rel_text(const std::filesystem::path& rel);

// The binder level a new child of `parent` would stand at (1 at the top level).
std::size_t level_below(const bm::BinderTree& tree, const bm::ParentKey& parent);
// How many levels `ulid` and what lies below it span (1 for a node without children).
std::size_t subtree_levels(const bm::BinderTree& tree, const std::string& ulid);

CommandError tree_failure(bm::TreeError error);

// What a manuscript or story-bible duplicate refuses to cross.
inline constexpr std::string_view kAcrossTheBoundary = "Cannot paste a node across the manuscript/story-bible boundary";

// The node a duplicate copies and its project-relative path: "source node {} not found" when
// `tree` has no such node.
struct DuplicateSource {
  const bm::BinderNode* node;
  std::filesystem::path rel;
};
std::expected<DuplicateSource, CommandError> duplicate_source(const bm::BinderTree& tree, const std::string& src_ulid);

// How a path change of one node meets the disk.
enum class ClashPolicy {
  refuse,          // something else at the target: invalid_input "Already exists: {}"
  pick_trash_name  // something else in the trash under that name: the node gets a free one
};

// Makes the disk follow a node whose relative path changes from `old_rel` (already changed in
// the tree). Answers the node's final relative path (changed only by pick_trash_name). On
// failure the caller rolls the tree back; `failure_prefix` words a failed rename
// ("rename on disk failed: {}").
std::expected<std::filesystem::path, CommandError> follow_on_disk(
    bm::BinderTree& tree, const std::string& ulid, const std::filesystem::path& old_rel,
    ClashPolicy policy, std::string_view failure_word);

// Undoes follow_on_disk after a later step failed: the file goes back from `new_rel` to
// `old_rel` and the tree to `checkpoint`, so that the error the operation answers means nothing
// changed. Should the file not go back (an outside program took its old name meanwhile), the
// tree keeps following the disk and the failure is logged.
void undo_path_change(bm::BinderTree& tree, const std::filesystem::path& old_rel,
                      const std::filesystem::path& new_rel, const TreeCheckpoint& checkpoint);

// The last steps of a move-like operation whose tree change is done: the disk follows (the tree
// goes back to `checkpoint` when it cannot), then project.json is saved (when that fails, disk
// and tree go back). Answers the old and new relative paths.
std::expected<NodePathChangeDto, CommandError> follow_and_save(bm::BinderTree& tree, const std::string& ulid,
                                                               const std::filesystem::path& old_rel,
                                                               const TreeCheckpoint& checkpoint,
                                                               ClashPolicy policy,
                                                               std::string_view failure_word);

// The bodies of the services while the binder lock is held (tree, disk, project.json).
// `own_writes`: where the new file is recorded as the application's own write (none: nowhere).
std::expected<BinderNodeDto, CommandError> create_in_tree(bm::BinderTree& tree,
                                                          const CreateNodeArgs& args,
                                                          const std::string& ulid,
                                                          fs_watcher::OwnWriteRegistry* own_writes = nullptr);
std::expected<BinderNodeDto, CommandError> rename_in_tree(bm::BinderTree& tree,
                                                          const std::string& ulid,
                                                          const std::string& new_title);
std::expected<NodePathChangeDto, CommandError> move_in_tree(
    bm::BinderTree& tree, const std::string& ulid, const std::optional<std::string>& new_parent,
    std::uint64_t new_order);
std::expected<NodePathChangeDto, CommandError> trash_in_tree(bm::BinderTree& tree,
                                                             const std::string& ulid);
std::expected<NodePathChangeDto, CommandError> restore_in_tree(bm::BinderTree& tree,
                                                               const std::string& ulid);

struct DeleteInTree {
  std::vector<std::string> purge;          // the node and its untrashed descendants, by level
  std::unordered_set<std::string> held;    // every node the tree held (their rows are theirs)
  std::expected<void, CommandError> result;
};
DeleteInTree delete_in_tree(bm::BinderTree& tree, const std::string& ulid);

std::expected<void, CommandError> set_section_type_in_tree(
    bm::BinderTree& tree, const std::string& ulid, const std::optional<std::string>& section_type);

}  // namespace velmora::command_api::binder_steps
