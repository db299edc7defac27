// Deleting a node for good: its files, its place in the tree and (after the binder lock is
// released) the index rows of it and its untrashed descendants.
#include <filesystem>
#include <system_error>

#include "binder_steps.hpp"
#include "velmora/command-api/binder_paths.hpp"
#include "velmora/command-api/layout_save.hpp"
#include "velmora/util-io/log.hpp"

namespace velmora::command_api::binder_steps {

namespace fs = std::filesystem;

DeleteInTree delete_in_tree(bm::BinderTree& tree, const std::string& ulid) {
  DeleteInTree out;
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

  if (auto removed = bm::remove_node_entry(tree, ulid); !removed) {
    out.result = std::unexpected(tree_failure(std::move(removed.error())));
    return out;
  }
  out.result = save_binder_structure(tree);
  return out;
}

}  // namespace velmora::command_api::binder_steps
