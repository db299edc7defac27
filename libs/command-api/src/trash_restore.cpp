// Bringing a trashed node back: to the end of the story-bible folder when it came from there
// (and the folder still exists), otherwise to the end of the top level.
#include <unordered_map>
#include <unordered_set>

#include "binder_steps.hpp"
#include "velmora/binder-model/rel_path.hpp"
#include "velmora/command-api/layout_save.hpp"
#include "velmora/command-api/project_open.hpp"
#include "velmora/project-manager/layout_merge.hpp"
#include "velmora/util-io/log.hpp"

namespace velmora::command_api::binder_steps {

namespace fs = std::filesystem;

namespace {

void keep_discovered(const bm::BinderTree& tree, const std::vector<project_model::ProjectNode>& nodes,
                     TreeCheckpoint& checkpoint) {
  for (const project_model::ProjectNode& n : nodes) {
    checkpoint.keep_node(tree, n.ulid);
    checkpoint.keep_list(tree, n.ulid);
    keep_discovered(tree, n.children, checkpoint);
  }
}

void renumber_discovered(bm::BinderTree& tree, const std::vector<project_model::ProjectNode>& nodes) {
  for (const project_model::ProjectNode& n : nodes) {
    renumber(tree, n.ulid);
    renumber_discovered(tree, n.children);
  }
}

// A trashed folder rebuilt at open stands alone in the tree: the trash keeps no record of what
// was below it. Once it is back, what lies in it on disk and the tree does not hold becomes its
// nodes again, as an open would find them; otherwise the writer sees an empty folder, and
// deleting it would take the unseen documents with it.
void adopt_folder_contents(bm::BinderTree& tree, const fs::path& rel, TreeCheckpoint& checkpoint) {
  std::unordered_set<std::string> known;
  std::unordered_set<std::string> taken;
  std::unordered_map<std::string, std::string> folder_at;
  for (const auto& [id, node] : tree.nodes) {
    taken.insert(id);
    auto path = bm::node_disk_path(tree, id);
    if (!path) continue;
    const std::string text = bm::normalize_rel_path({}, *path);
    known.insert(text);
    if (node.kind == bm::NodeKind::folder && !node.trashed) folder_at.emplace(text, id);
  }
  auto found = project_manager::discover_disk_nodes_below(tree.root, tree.root / rel, known, taken);
  if (!found) {
    util_io::log_warn(kBinderCommandsLogTarget, "restore: could not list {}: {}", (tree.root / rel).string(),
                      found.error().message());
    return;
  }
  std::unordered_set<std::string> parents;
  for (project_model::ProjectNode& n : *found) {
    const auto slash = n.path.rfind('/');
    const auto parent = slash == std::string::npos ? folder_at.end() : folder_at.find(n.path.substr(0, slash));
    if (parent == folder_at.end()) continue;
    checkpoint.keep_list(tree, parent->second);
    keep_discovered(tree, {n}, checkpoint);
    std::uint64_t order = 0;
    scan_project_tree(tree.root, {n}, tree, parent->second, order);
    parents.insert(parent->second);
    renumber_discovered(tree, {n});
  }
  for (const std::string& parent : parents) renumber(tree, parent);
}

}  // namespace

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
  const bool folder = node->kind == bm::NodeKind::folder;

  auto new_rel = follow_on_disk(tree, ulid, *old_rel, ClashPolicy::refuse, "restore");
  if (!new_rel) {
    checkpoint.restore(tree);
    return std::unexpected(new_rel.error());
  }
  if (folder) adopt_folder_contents(tree, *new_rel, checkpoint);
  NodePathChangeDto change{ulid, rel_text(*old_rel), rel_text(*new_rel)};
  if (auto saved = save_binder_structure(tree); !saved) {
    undo_path_change(tree, *old_rel, *new_rel, checkpoint);
    return std::unexpected(saved.error());
  }
  return change;
}

}  // namespace velmora::command_api::binder_steps
