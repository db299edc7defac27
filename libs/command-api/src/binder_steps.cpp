/*
 * Changes the binder tree and the disk together, so that a failed step can be taken back. An
 * operation first copies the lists and nodes it will touch into a TreeCheckpoint, then edits the
 * tree, then calls follow_and_save, which moves the file to the path the tree now gives and saves
 * the structure. When the move fails the tree is restored; when the save fails the file goes back
 * first and the tree after it. The remaining functions renumber siblings, measure depth and find
 * the documents below a node.
 */
#include "binder_steps.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "velmora/binder-model/rel_path.hpp"
#include "velmora/command-api/binder_paths.hpp"
#include "velmora/command-api/layout_save.hpp"
#include "velmora/project-manager/paths.hpp"
#include "velmora/util-io/log.hpp"

namespace velmora::command_api::binder_steps {

namespace fs = std::filesystem;

void TreeCheckpoint::keep_list(const bm::BinderTree& tree, const bm::ParentKey& key) {
  const bm::ChildList* list = bm::find_child_list(tree, key);
  // Must run before the change, since it copies what stands there now. An absent list is kept as
  // nullopt, which tells restore to erase a list that the operation added.
  lists_.emplace_back(key, list ? std::optional<bm::ChildList>(*list) : std::nullopt);
}

void TreeCheckpoint::keep_node(const bm::BinderTree& tree, const std::string& ulid) {
  const bm::BinderNode* node = bm::find_node(tree, ulid);
  // Nullopt marks an id that had no node yet, so that restore removes the node if the operation
  // created it.
  nodes_.emplace_back(ulid, node ? std::optional<bm::BinderNode>(*node) : std::nullopt);
}

void TreeCheckpoint::keep_list_and_members(const bm::BinderTree& tree, const bm::ParentKey& key) {
  keep_list(tree, key);
  if (const bm::ChildList* list = bm::find_child_list(tree, key)) {
    // The members are needed as well as the list, because renumbering siblings rewrites the order
    // field in each node.
    for (const std::string& ulid : *list) keep_node(tree, ulid);
  }
}

void TreeCheckpoint::restore(bm::BinderTree& tree) const {
  // Newest first, so that the oldest copy of anything kept twice wins.
  for (auto it = nodes_.rbegin(); it != nodes_.rend(); ++it) {
    // A node kept first with order 2 and again later with order 0 is written back as 0 and then as
    // 2, its value before the operation.
    if (it->second) {
      tree.nodes.insert_or_assign(it->first, *it->second);
    } else {
      tree.nodes.erase(it->first);
    }
  }
  for (auto it = lists_.rbegin(); it != lists_.rend(); ++it) {
    if (it->second) {
      tree.children.insert_or_assign(it->first, *it->second);
    } else {
      tree.children.erase(it->first);
    }
  }
}

void renumber(bm::BinderTree& tree, const bm::ParentKey& key) {
  const bm::ChildList* list = bm::find_child_list(tree, key);
  if (list == nullptr) return;
  std::uint64_t position = 0;
  for (const std::string& id : *list) {
    // The position advances even for an id without a node, so each order matches the place in the
    // list: for a, an unknown id and c, a gets 0 and c gets 2.
    if (bm::BinderNode* node = bm::find_node(tree, id)) node->order = position;
    ++position;
  }
}

std::size_t level_below(const bm::BinderTree& tree, const bm::ParentKey& parent) {
  // No parent gives 1, a top-level parent 2, a parent one level further down 3. An unknown parent
  // ends the climb at the level reached. A circle of parent links is cut off once the level
  // exceeds the node count, which a sound chain cannot do.
  std::size_t level = 1;
  for (auto at = parent; at; ++level) {
    const bm::BinderNode* node = bm::find_node(tree, *at);
    if (node == nullptr || level > tree.nodes.size()) break;
    at = node->parent_ulid;
  }
  return level;
}

std::size_t subtree_levels(const bm::BinderTree& tree, const std::string& ulid) {
  // Breadth first, one level at a time; bounded by the node count against a cycle.
  std::size_t levels = 0;
  // The id itself is the first level, so a folder holding one document gives 2. The id is not
  // checked against the tree: an unknown one without children also gives 1.
  std::vector<std::string> level{ulid};
  while (!level.empty() && levels <= tree.nodes.size()) {
    ++levels;
    std::vector<std::string> next;
    for (const std::string& at : level) {
      if (const bm::ChildList* children = bm::find_child_list(tree, at)) next.insert(next.end(), children->begin(), children->end());
    }
    level = std::move(next);
  }
  return levels;
}

void unlink_and_renumber(bm::BinderTree& tree, const bm::ParentKey& key, const std::string& ulid) {
  // A key without a list is left as it is, with nothing to remove or renumber.
  if (bm::find_child_list(tree, key) == nullptr) return;
  std::erase(bm::child_list(tree, key), ulid);
  renumber(tree, key);
}

std::vector<fs::path> document_file_keys(const bm::BinderTree& tree, const std::string& ulid) {
  std::vector<fs::path> keys;
  std::vector<std::string> pending{ulid};
  // Children are appended while the list is walked, hence the loop by index; the bound stops it if
  // child lists form a circle. Nodes of other kinds add no key, but their children are still
  // visited, so documents deep in folders are found. An unknown ulid gives no keys.
  for (std::size_t i = 0; i < pending.size() && i < tree.nodes.size() + 1; ++i) {
    const bm::BinderNode* node = bm::find_node(tree, pending[i]);
    if (node == nullptr) continue;
    if (node->kind == bm::NodeKind::document) {
      if (auto rel = bm::node_disk_path(tree, node->ulid)) keys.push_back(document_lock_key(tree.root / *rel));
    }
    if (const bm::ChildList* children = bm::find_child_list(tree, node->ulid)) {
      pending.insert(pending.end(), children->begin(), children->end());
    }
  }
  return keys;
}

std::string rel_text(const fs::path& rel) { return bm::normalize_rel_path({}, rel); }

CommandError tree_failure(bm::TreeError error) { return tree_error_to_command_error(std::move(error)); }

std::expected<DuplicateSource, CommandError> duplicate_source(const bm::BinderTree& tree, const std::string& src_ulid) {
  const bm::BinderNode* node = bm::find_node(tree, src_ulid);
  if (node == nullptr) return std::unexpected(CommandError::invalid_input(fmt::format("source node {} not found", src_ulid)));
  auto rel = bm::node_disk_path(tree, src_ulid);
  if (!rel) return std::unexpected(tree_failure(std::move(rel.error())));
  // The node pointer leads into the tree itself, so it may be used only while the binder lock is
  // held and the node stays in the tree.
  return DuplicateSource{node, std::move(*rel)};
}

std::expected<fs::path, CommandError> follow_on_disk(bm::BinderTree& tree, const std::string& ulid,
                                                     const fs::path& old_rel, ClashPolicy policy,
                                                     std::string_view failure_word) {
  // The tree has already been changed, so this gives the target, while old_rel is where the file
  // still lies.
  auto new_rel = bm::node_disk_path(tree, ulid);
  if (!new_rel) return std::unexpected(tree_failure(std::move(new_rel.error())));
  const fs::path old_abs = tree.root / old_rel;
  if (!paths_differ(old_abs, tree.root / *new_rel)) return *new_rel;

  // A target that is taken must never be replaced, and a node must not silently adopt
  // another file either: its next save would overwrite that file.
  const std::unordered_set<std::string> held = node_paths(tree, ulid);
  // Checks the paths held by the tree first, since a node may claim a name with no file there yet,
  // and then the disk. The same file seen under both names is no clash: on a disk that ignores
  // case, draft.md renamed to Draft.md finds itself. If equivalent fails, the name counts as
  // taken.
  const auto taken = [&](const fs::path& rel) {
    if (held.contains(rel_text(rel))) return true;
    const fs::path abs = tree.root / rel;
    if (!path_exists(abs)) return false;
    std::error_code ec;
    return !(path_exists(old_abs) && fs::equivalent(old_abs, abs, ec) && !ec);
  };
  // The second round exists for pick_trash_name, which tries once more under a free name. With
  // refuse, the first clash ends the loop and is answered as already existing.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!taken(*new_rel)) {
      auto moved = move_node_on_disk(old_abs, tree.root / *new_rel);
      // An error from the disk ends the operation at once; only a taken name leads to another try.
      if (!moved) {
        return std::unexpected(CommandError::io(
            fmt::format("{} on disk failed: {}", failure_word, moved.error().error.message())));
      }
      // target_taken here means an outside program took the name after the check.
      if (*moved != MoveOutcome::target_taken) return *new_rel;
    }
    if (policy == ClashPolicy::refuse) break;
    bm::BinderNode* node = bm::find_node(tree, ulid);
    // The new name goes into the node, so that node_disk_path builds the next target from it.
    // Should the operation fail later, the caller's checkpoint takes this name back too.
    node->disk_name = free_trash_disk_name(project_manager::trash_dir(tree.root), *node, held);
    new_rel = bm::node_disk_path(tree, ulid);
    if (!new_rel) return std::unexpected(tree_failure(std::move(new_rel.error())));
  }
  return std::unexpected(tree_failure(bm::TreeError::already_exists(rel_text(*new_rel))));
}

std::expected<NodePathChangeDto, CommandError> follow_and_save(bm::BinderTree& tree, const std::string& ulid,
                                                               const fs::path& old_rel,
                                                               const TreeCheckpoint& checkpoint,
                                                               ClashPolicy policy,
                                                               std::string_view failure_word) {
  auto new_rel = follow_on_disk(tree, ulid, old_rel, policy, failure_word);
  if (!new_rel) {
    // Nothing has moved on disk at this point, so restoring the tree is enough.
    checkpoint.restore(tree);
    return std::unexpected(new_rel.error());
  }
  // Built from the path follow_on_disk answered, which can differ from the first target when a
  // trash name was picked.
  NodePathChangeDto change{ulid, rel_text(old_rel), rel_text(*new_rel)};
  if (auto saved = save_binder_structure(tree); !saved) {
    undo_path_change(tree, old_rel, *new_rel, checkpoint);
    return std::unexpected(saved.error());
  }
  return change;
}

void undo_path_change(bm::BinderTree& tree, const fs::path& old_rel, const fs::path& new_rel,
                      const TreeCheckpoint& checkpoint) {
  const fs::path old_abs = tree.root / old_rel;
  const fs::path new_abs = tree.root / new_rel;
  if (paths_differ(old_abs, new_abs)) {
    // The file goes back before the tree is restored, because only a successful move makes the old
    // paths true again. Restoring after a failed one would leave the tree naming a place where the
    // file no longer lies.
    auto back = move_node_on_disk(new_abs, old_abs);
    if (!back || *back == MoveOutcome::target_taken) {
      util_io::log_error(kBinderTreeLogTarget, "could not move {} back to {} after a failed structure save: {}",
                         new_abs.string(), old_abs.string(),
                         back ? std::string("the name is taken") : back.error().error.message());
      return;
    }
  }
  checkpoint.restore(tree);
}

}  // namespace velmora::command_api::binder_steps
