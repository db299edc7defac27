// Deleting a node for good: its files, its place in the tree and (after the binder lock is
// released) the index rows of it and its untrashed descendants.
#include <filesystem>
#include <system_error>
#include <unordered_set>
#include <vector>

#include "binder_steps.hpp"
#include "velmora/command-api/binder_paths.hpp"
#include "velmora/command-api/layout_save.hpp"
#include "velmora/project-manager/layout_merge.hpp"
#include "velmora/util-io/log.hpp"

namespace velmora::command_api::binder_steps {

namespace fs = std::filesystem;

namespace {

// The identities the files and folders below `folder` claim that no node of the tree holds. A
// trashed folder rebuilt at open stands alone in the tree, while the rows of what is inside it
// are still in the index: without these, search would keep finding the deleted documents.
std::vector<std::string> unheld_claims_below(const bm::BinderTree& tree, const fs::path& folder) {
  std::unordered_set<std::string> taken;
  auto found = project_manager::discover_disk_nodes_below(tree.root, folder, {}, taken);
  std::vector<std::string> claims;
  if (!found) return claims;
  std::vector<const project_model::ProjectNode*> pending;
  for (const project_model::ProjectNode& n : *found) pending.push_back(&n);
  while (!pending.empty()) {
    const project_model::ProjectNode* n = pending.back();
    pending.pop_back();
    if (bm::find_node(tree, n->ulid) == nullptr) claims.push_back(n->ulid);
    for (const project_model::ProjectNode& child : n->children) pending.push_back(&child);
  }
  return claims;
}

}  // namespace

DeleteInTree delete_in_tree(bm::BinderTree& tree, const std::string& ulid) {
  DeleteInTree out;
  std::vector<std::string> claims;
  if (auto rel = bm::node_disk_path(tree, ulid)) {
    const fs::path abs = tree.root / *rel;
    if (!may_delete_permanently(tree.root, *rel)) {
      // A title that names no file of its own (or a path that leads outside) would make the
      // removal take the project, its trash or its data folder with it.
      util_io::log_warn(kBinderCommandsLogTarget,
                        "delete_node_permanent: refusing to remove {} for node {}", abs.string(), ulid);
    } else if (path_exists(abs)) {
      std::error_code ignored;
      if (fs::is_directory(fs::symlink_status(abs, ignored))) {
        claims = unheld_claims_below(tree, abs);
        fs::remove_all(abs, ignored);
      } else {
        fs::remove(abs, ignored);
      }
    }
  }

  out.purge.push_back(ulid);
  for (std::size_t i = 0; i < out.purge.size(); ++i) {
    for (const bm::BinderNode& child : bm::visible_children(tree, out.purge[i])) out.purge.push_back(child.ulid);
  }
  out.purge.insert(out.purge.end(), claims.begin(), claims.end());

  // Taken before the removal, so that a node the tree no longer knows holds back none of them.
  for (const auto& [node_ulid, node] : tree.nodes) out.held.insert(node_ulid);
  if (auto removed = bm::remove_node_entry(tree, ulid); !removed) {
    out.result = std::unexpected(tree_failure(std::move(removed.error())));
    return out;
  }
  out.result = save_binder_structure(tree);
  return out;
}

}  // namespace velmora::command_api::binder_steps
