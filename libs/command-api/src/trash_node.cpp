// Moving a node, with everything below it, into the project's Trash folder. The trash is flat:
// a second trashed node of the same name gets a free name there instead of replacing the first.
#include "binder_steps.hpp"
#include "velmora/binder-model/file_names.hpp"

namespace velmora::command_api::binder_steps {

namespace fs = std::filesystem;

std::expected<NodePathChangeDto, CommandError> trash_in_tree(bm::BinderTree& tree, const std::string& ulid) {
  auto old_rel = bm::node_disk_path(tree, ulid);
  if (!old_rel) return std::unexpected(tree_failure(std::move(old_rel.error())));
  // A node whose path is the project folder itself or the Trash folder cannot go to the trash:
  // the rename would move the project, or the trash into itself.
  if (old_rel->empty() || *old_rel == fs::path(bm::trash_folder_name)) {
    return std::unexpected(tree_failure(bm::TreeError::trash_root()));
  }
  const bool from_bible = !old_rel->empty() && *old_rel->begin() == fs::path(bm::bible_folder_name);

  bm::BinderNode* node = bm::find_node(tree, ulid);
  const std::optional<std::string> parent = node->parent_ulid;
  TreeCheckpoint checkpoint;
  checkpoint.keep_node(tree, ulid);
  checkpoint.keep_list_and_members(tree, parent);

  unlink_and_renumber(tree, parent, ulid);
  node = bm::find_node(tree, ulid);
  node->trashed = true;
  node->parent_ulid = std::nullopt;
  node->trashed_from_bible = from_bible;

  return follow_and_save(tree, ulid, *old_rel, checkpoint, ClashPolicy::pick_trash_name, "trash");
}

}  // namespace velmora::command_api::binder_steps
