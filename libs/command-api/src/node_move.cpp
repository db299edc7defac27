// Moving a binder node to another parent or position; the file follows, never over another.
#include <fmt/format.h>

#include <algorithm>

#include "binder_steps.hpp"
#include "velmora/command-api/binder_operations.hpp"
#include "velmora/project-model/layout.hpp"

namespace velmora::command_api::binder_steps {

std::expected<NodePathChangeDto, CommandError> move_in_tree(bm::BinderTree& tree, const std::string& ulid,
                                                            const std::optional<std::string>& new_parent,
                                                            std::uint64_t new_order) {
  if (new_parent) {
    const bm::BinderNode* parent = bm::find_node(tree, *new_parent);
    if (parent != nullptr && (parent->kind == bm::NodeKind::canvas || parent->kind == bm::NodeKind::image)) {
      return std::unexpected(CommandError::invalid_input("cannot move a node inside a canvas or image node"));
    }
  }
  const bm::BinderNode* current = bm::find_node(tree, ulid);
  const std::optional<std::string> old_parent = current ? current->parent_ulid : std::nullopt;
  if (bm::is_in_bible(tree, old_parent) != bm::is_in_bible(tree, new_parent)) {
    return std::unexpected(
        CommandError::invalid_input("Cannot move a node between the manuscript binder and the story bible"));
  }
  // Tested before any list changes: a node linked below itself would form a ring that the root no
  // longer reaches.
  if (new_parent && bm::is_descendant_of(tree, ulid, *new_parent)) {
    return std::unexpected(tree_failure(bm::TreeError::move_into_self()));
  }
  // As for a new node: project.json cannot hold a deeper binder, and an open would then fail.
  if (level_below(tree, new_parent) + subtree_levels(tree, ulid) - 1 > project_model::max_node_depth) {
    // The subtree's own top counts as one level, hence the minus one: a branch of 3 levels placed
    // at level 4 reaches level 6.
    return std::unexpected(CommandError::invalid_input(
        fmt::format("cannot move a node more than {} levels deep", project_model::max_node_depth)));
  }
  // Read before relinking, because the path follows from the node's place in the tree and the old
  // one is needed to find the file.
  auto old_rel = bm::node_disk_path(tree, ulid);
  if (!old_rel) return std::unexpected(tree_failure(std::move(old_rel.error())));

  // Renumbering touches the siblings too, so the members of both lists are kept along with the
  // lists themselves.
  TreeCheckpoint checkpoint;
  checkpoint.keep_node(tree, ulid);
  checkpoint.keep_list_and_members(tree, old_parent);
  checkpoint.keep_list_and_members(tree, new_parent);

  unlink_and_renumber(tree, old_parent, ulid);
  bm::ChildList& target = bm::child_list(tree, new_parent);
  // The node is already unlinked, so the position counts among the remaining siblings. Moving A
  // within [A, B, C] to 1 gives [B, A, C]; 2 or any larger number puts it last.
  const std::size_t position = static_cast<std::size_t>(std::min<std::uint64_t>(new_order, target.size()));
  bm::insert_child_at(target, position, ulid);
  renumber(tree, new_parent);
  bm::find_node(tree, ulid)->parent_ulid = new_parent;

  return follow_and_save(tree, ulid, *old_rel, checkpoint, ClashPolicy::refuse, "move");
}

}  // namespace velmora::command_api::binder_steps
