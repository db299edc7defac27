/*
 * Compares project paths, finds the binder folder above a file, and turns paths given by a caller
 * into locations inside the project. Confinement has two stages: confine_to_project works on the
 * text alone, and confine_write_target builds on its result by resolving symbolic links on disk
 * and accepting only document files. Both return a disk path under the root as it was given, with
 * a normalised project-relative path beside it.
 */
#include "velmora/command-api/path_ops.hpp"

#include <algorithm>
#include <vector>

#include "velmora/binder-model/file_names.hpp"
#include "velmora/binder-model/rel_path.hpp"
#include "velmora/project-manager/paths.hpp"

namespace velmora::command_api {

namespace fs = std::filesystem;
namespace bm = binder_model;

namespace {

std::string_view strip_leading_slashes(std::string_view text) {
  while (!text.empty() && text.front() == '/') text.remove_prefix(1);
  return text;
}

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// The path's components without the empty one a trailing separator leaves.
std::vector<fs::path> components(const fs::path& path) {
  std::vector<fs::path> out;
  for (const auto& part : path) {
    if (!part.empty()) out.push_back(part);
  }
  return out;
}

CommandError outside_project(std::string_view path) {
  return CommandError::invalid_input("Path is outside the project: " + std::string(path));
}

CommandError not_a_document_path(std::string_view path) {
  return CommandError::invalid_input("Not a document path: " + std::string(path));
}

// Whether `path` is `base` or lies below it, component by component.
bool lies_within(const fs::path& path, const fs::path& base) {
  // Whole components are compared, so "/work/book2" does not count as lying within "/work/book",
  // which a plain text prefix would allow.
  const std::vector<fs::path> base_parts = components(base);
  const std::vector<fs::path> parts = components(path);
  return parts.size() >= base_parts.size() && std::equal(base_parts.begin(), base_parts.end(), parts.begin());
}

// A project-relative path names a document file: a ".md" name outside the data and conflict
// folders.
bool is_document_rel_path(const fs::path& rel) {
  const std::vector<fs::path> parts = components(rel);
  if (parts.empty() || !parts.back().native().ends_with(".md")) return false;
  // Only the first component is tested: a folder deeper down may carry one of these names and
  // still hold documents.
  const fs::path& first = parts.front();
  return first != fs::path(project_manager::data_dir_name) && first != fs::path(bm::conflicts_folder_name);
}

}  // namespace

bool same_path(const fs::path& a, const fs::path& b) {
  if (a.native() == b.native()) return true;
  // Element by element, "a//b" equals "a/b", but "a/b/" does not, since its trailing separator
  // yields an extra empty element.
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

// Only the node's path is normalised here; the caller must pass rel_path in normalised form
// already or it will not match. A node without a disk path equals nothing.
bool node_path_equals(const bm::BinderTree& tree, std::string_view ulid, std::string_view rel_path) {
  auto path = bm::node_disk_path(tree, ulid);
  if (!path) return false;
  return bm::normalize_rel_path({}, *path) == rel_path;
}

std::optional<std::string> find_ancestor_folder(const bm::BinderTree& tree, std::string_view rel_path) {
  // The search starts at the parent, so a node at rel_path itself is not returned. For
  // "Draft/Part/x.md" it tries "Draft/Part" and then "Draft", and the nearest match wins.
  fs::path ancestor = fs::path(std::string(strip_leading_slashes(rel_path))).parent_path();
  const std::vector<bm::BinderNode> nodes = bm::flatten_tree(tree);
  while (true) {
    const std::string normalised = bm::normalize_rel_path({}, ancestor);
    if (normalised.empty()) return std::nullopt;
    for (const auto& node : nodes) {
      if (node_path_equals(tree, node.ulid, normalised)) return node.ulid;
    }
    if (!ancestor.has_parent_path() || ancestor.parent_path() == ancestor) return std::nullopt;
    ancestor = ancestor.parent_path();
  }
}

bool is_ignored_path(std::string_view rel_path) {
  const std::string_view path = strip_leading_slashes(rel_path);
  if (path == bm::trash_folder_name || path == bm::conflicts_folder_name) return true;
  // The slash in each prefix keeps names such as "Trashed/a.md" from being ignored.
  if (starts_with(path, "Trash/") || starts_with(path, "conflicts/") ||
      starts_with(path, "StoryBible/assets/")) {
    return true;
  }
  // Looks for a component that starts with a dot, at any depth. In "a/.b" the parts are "a" and
  // ".b", and the second one matches. Past the last part, start becomes size + 1, which ends the
  // loop.
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string_view part = path.substr(start, end - start);
    if (!part.empty() && part.front() == '.') return true;
    start = end + 1;
  }
  return false;
}

std::string title_to_file_stem(std::string_view title) { return bm::sanitize_file_name(title); }

std::expected<ConfinedPath, CommandError> confine_to_project(const fs::path& root, std::string_view path) {
  if (path.empty()) return std::unexpected(not_a_document_path(path));
  // The lexical form is also what the file operation uses: the OS would resolve "link/.." through
  // the link, which could land outside a project that the text check found it inside.
  const fs::path normal = fs::path(std::string(path)).lexically_normal();
  std::vector<fs::path> remainder;
  if (normal.is_absolute()) {
    // Both sides are normalised and split before comparing, so "/work/book/a/../b.md" under
    // "/work/book" leaves just "b.md".
    const std::vector<fs::path> root_parts = components(root.lexically_normal());
    const std::vector<fs::path> parts = components(normal);
    if (parts.size() < root_parts.size() || !std::equal(root_parts.begin(), root_parts.end(), parts.begin())) {
      return std::unexpected(outside_project(path));
    }
    remainder.assign(parts.begin() + static_cast<std::ptrdiff_t>(root_parts.size()), parts.end());
  } else {
    remainder = components(normal);
    // Normalising a relative path leaves ".." only at the front, so looking at the first component
    // is enough: "a/../../b.md" has become "../b.md".
    if (!remainder.empty() && (remainder.front() == ".." || remainder.front() == ".")) {
      // lexically_normal leaves "." only for a path that names the folder itself.
      if (remainder.front() == "..") return std::unexpected(outside_project(path));
      remainder.clear();
    }
  }
  // Nothing is left when the path names the project root itself, which is no document.
  if (remainder.empty()) return std::unexpected(not_a_document_path(path));
  fs::path rel;
  for (const auto& part : remainder) rel /= part;
  return ConfinedPath{root / rel, bm::normalize_rel_path({}, rel)};
}

std::expected<ConfinedPath, CommandError> confine_write_target(const fs::path& root, std::string_view path) {
  auto confined = confine_to_project(root, path);
  if (!confined) return confined;
  if (!is_document_rel_path(confined->rel_path)) return std::unexpected(not_a_document_path(path));

  std::error_code ec;
  // The root is resolved as well; otherwise a project opened through a link would never match the
  // resolved paths of its own files.
  const fs::path real_root = fs::weakly_canonical(root, ec);
  if (ec) return std::unexpected(outside_project(path));
  // Only the parent is resolved at first, and weakly_canonical accepts folders that do not exist
  // yet, so a new file can be a target. The last component is examined separately for being a
  // link.
  fs::path file = fs::weakly_canonical(confined->disk_path.parent_path(), ec);
  if (ec || !lies_within(file, real_root)) return std::unexpected(outside_project(path));
  file /= confined->disk_path.filename();
  if (fs::is_symlink(fs::symlink_status(file, ec))) {
    // The write goes into the file the link leads to (through every link of a chain).
    file = fs::weakly_canonical(file, ec);
    if (ec || !lies_within(file.parent_path(), real_root)) return std::unexpected(outside_project(path));
  }
  // Checked again after resolving, because a link with a ".md" name may lead to another kind of
  // file or into the data folder.
  const fs::path rel = file.lexically_relative(real_root);
  if (rel.empty() || !is_document_rel_path(rel)) return std::unexpected(not_a_document_path(path));
  // Only disk_path follows the links; rel_path keeps the name asked for. If "a.md" links to
  // "notes/b.md", disk_path ends in "notes/b.md" while rel_path stays "a.md".
  confined->disk_path = root / rel;
  return confined;
}

}  // namespace velmora::command_api
