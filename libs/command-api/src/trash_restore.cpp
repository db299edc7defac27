// Bringing a trashed node back: to the end of the story-bible folder when it came from there
// (and the folder still exists), otherwise to the end of the top level.
#include "binder_steps.hpp"
#include "velmora/command-api/layout_save.hpp"

namespace velmora::command_api::binder_steps {

std::expected<NodePathChangeDto, CommandError> restore_in_tree(bm::BinderTree& tree, const std::string& ulid) {
  auto old_rel = bm::node_disk_path(tree, ulid);
  if (!old_rel) return std::unexpected(tree_failure(std::move(old_rel.error())));
  bm::BinderNode* node = bm::find_node(tree, ulid);

  std::optional<std::string> new_parent;
  if (node->trashed_from_bible) new_parent = bm::bible_folder_id(tree);
  const std::optional<std::string> current_parent = node->parent_ulid;

  TreeCheckpoint checkpoint;
  checkpoint.keep_node(tree, ulid);
  checkpoint.keep_list_and_members(tree, current_parent);
  checkpoint.keep_list(tree, new_parent);

  unlink_and_renumber(tree, current_parent, ulid);
  bm::ChildList& target = bm::child_list(tree, new_parent);
  node = bm::find_node(tree, ulid);
  node->trashed = false;
  node->trashed_from_bible = false;
  node->parent_ulid = new_parent;
  node->order = target.size();
  target.push_back(ulid);

  auto new_rel = follow_on_disk(tree, ulid, *old_rel, ClashPolicy::refuse, "restore");
  if (!new_rel) {
    checkpoint.restore(tree);
    return std::unexpected(new_rel.error());
  }
  NodePathChangeDto change{ulid, rel_text(*old_rel), rel_text(*new_rel)};
  if (auto saved = save_binder_structure(tree); !saved) return std::unexpected(saved.error());
  return change;
}

}  // namespace velmora::command_api::binder_steps
