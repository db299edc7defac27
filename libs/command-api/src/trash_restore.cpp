// Bringing a trashed node back: to the end of the story-bible folder when it came from there
// (and the folder still exists), otherwise to the end of the top level.
#include "binder_steps.hpp"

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

  return follow_and_save(tree, ulid, *old_rel, checkpoint, ClashPolicy::refuse, "restore");
}

}  // namespace velmora::command_api::binder_steps
