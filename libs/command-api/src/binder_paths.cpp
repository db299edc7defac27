/*
 * Holds the path rules for moving, trashing and deleting binder nodes on disk. Moves do not
 * replace another file, and a taken target is reported as an outcome rather than an error so the
 * caller can choose another name. Trash names must be free both on disk and in the tree, and
 * permanent deletion is allowed only for paths that resolve inside the project.
 */
#include "velmora/command-api/binder_paths.hpp"

#include <fmt/format.h>

#include "velmora/binder-model/file_names.hpp"
#include "velmora/binder-model/rel_path.hpp"
#include "velmora/project-manager/paths.hpp"
#include "velmora/util-io/rename_no_replace.hpp"

namespace velmora::command_api {

namespace bm = binder_model;
namespace fs = std::filesystem;

bool paths_differ(const fs::path& a, const fs::path& b) {
  // Identical text settles it cheaply. Otherwise "a//b" and "a/b" differ as text but have equal
  // components, so they count as the same path.
  if (a.native() == b.native()) return false;
  return a != b;  // path equality compares component by component
}

bool path_exists(const fs::path& path) {
  std::error_code ec;
  // The link itself is examined, not its target, so a dangling link still counts as taken. A path
  // that cannot be examined counts as absent.
  return fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
}

// Includes trashed nodes. The excepted node is skipped so that its own path does not count as a
// conflict, and a node whose path cannot be worked out is left out.
std::unordered_set<std::string> node_paths(const bm::BinderTree& tree, std::string_view except) {
  std::unordered_set<std::string> paths;
  for (const auto& [ulid, node] : tree.nodes) {
    if (ulid == except) continue;
    if (auto rel = bm::node_disk_path(tree, ulid)) paths.insert(bm::normalize_rel_path({}, *rel));
  }
  return paths;
}

CommandError io_error_to_command_error(const std::error_code& error) {
  return CommandError::io(error.message());
}

std::expected<MoveOutcome, DiskMoveError> move_node_on_disk(const fs::path& from, const fs::path& to) {
  if (!path_exists(from)) return MoveOutcome::nothing_to_move;
  std::error_code ignored;
  // A failure here is ignored because the rename that follows then fails and reports the error.
  fs::create_directories(to.parent_path(), ignored);
  const std::error_code ec = util_io::rename_no_replace(from, to);
  if (!ec) return MoveOutcome::moved;
  if (ec == std::errc::file_exists) {
    // A file system that folds case reports the node's own file as taken when only the case
    // of its name changes; that rename replaces nothing.
    std::error_code same_ec;
    if (fs::equivalent(from, to, same_ec) && !same_ec) {
      std::error_code plain;
      fs::rename(from, to, plain);
      if (!plain) return MoveOutcome::moved;
      return std::unexpected(DiskMoveError{plain});
    }
    return MoveOutcome::target_taken;
  }
  return std::unexpected(DiskMoveError{ec});
}

std::string free_trash_disk_name(const fs::path& trash_folder, const bm::BinderNode& node,
                                 const std::unordered_set<std::string>& held) {
  const bool has_disk_name = node.disk_name && !node.disk_name->empty();
  std::string stem = has_disk_name ? *node.disk_name : bm::sanitize_file_name(node.title);
  std::string extension;
  // Only an image's extension is split off, so the number goes before it: "map.png" becomes "map
  // 2.png". A name like ".png" has no extension and stays whole.
  if (node.kind == bm::NodeKind::image) {
    const fs::path name(stem);
    if (name.has_stem() && name.has_extension()) {
      extension = name.extension().string();
      stem = name.stem().string();
    }
  }
  bm::BinderNode probe = node;
  // Numbering starts at 2, so the plain name is never returned; callers wanting it must try it
  // first.
  for (std::uint64_t n = 2;; ++n) {
    probe.disk_name = fmt::format("{} {}{}", stem, n, extension);
    const std::string name = bm::node_file_name(probe);
    if (!path_exists(trash_folder / name) &&
        !held.contains(std::string(bm::trash_folder_name) + "/" + name)) {
      return *probe.disk_name;
    }
  }
}

bool may_delete_permanently(const fs::path& root, const fs::path& rel_path) {
  if (rel_path.empty() || rel_path.is_absolute()) return false;
  for (const fs::path& part : rel_path) {
    // A trailing slash yields an empty last component, so "a/" is refused along with paths holding
    // "." or "..".
    if (part.empty() || part == "." || part == "..") return false;
  }
  const fs::path first = *rel_path.begin();
  if (first == project_manager::data_dir_name) return false;
  // The trash folder itself is refused, but items inside it pass this test.
  if (rel_path == fs::path(bm::trash_folder_name)) return false;

  // The containing folder must resolve inside the project; the node itself, when it is a
  // link, is removed as a link and never followed.
  std::error_code ec;
  const fs::path real_root = fs::weakly_canonical(root, ec);
  if (ec) return false;
  const fs::path real_parent = fs::weakly_canonical((root / rel_path).parent_path(), ec);
  if (ec) return false;
  auto r = real_root.begin();
  auto p = real_parent.begin();
  // The root must be a prefix of the parent by whole components. For root /p/Novel, the parent
  // /p/Novel/Part passes, while /p/Novel2 fails although its text starts the same. A parent equal
  // to the root passes, which admits top-level nodes.
  for (; r != real_root.end(); ++r, ++p) {
    if (p == real_parent.end() || *r != *p) return false;
  }
  return true;
}

}  // namespace velmora::command_api
