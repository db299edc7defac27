/*
 * Turns one watch event into a planned step: the path is classified by its name, the binder tree
 * is asked whether a node already sits there, and the two answers choose the step. Planning reads
 * the tree but changes neither it nor the disk, so the caller has to carry the step out. A null
 * tree is allowed: node lookups then count as not found and the plan has no parent. The record
 * builders at the end make the nodes for files that are new to the binder, and the caller passes
 * in the parent.
 */
#include "velmora/command-api/watcher_react_plan.hpp"

#include <algorithm>
#include <utility>

#include "velmora/binder-model/file_names.hpp"
#include "velmora/binder-model/rel_path.hpp"
#include "velmora/command-api/conflict_copy.hpp"
#include "velmora/command-api/path_ops.hpp"
#include "velmora/project-manager/paths.hpp"
#include "velmora/project-manager/rebuild.hpp"
#include "velmora/util-io/ulid.hpp"

namespace velmora::command_api {
namespace {

namespace fs = std::filesystem;
using binder_model::BinderNode;
using binder_model::BinderTree;
using binder_model::NodeKind;
using fs_watcher::WatchEventKind;

std::string_view file_name_of(std::string_view rel_path) {
  const std::size_t slash = rel_path.rfind('/');
  return slash == std::string_view::npos ? rel_path : rel_path.substr(slash + 1);
}

// Drops the last extension only: "notes/a.b.md" gives "a.b". A name that is just a dot and
// letters, such as ".md", is all stem and has no extension.
std::string file_stem_of(std::string_view rel_path) {
  return fs::path(std::string(file_name_of(rel_path))).stem().string();
}

std::string extension_of(std::string_view rel_path) {
  std::string ext = fs::path(std::string(file_name_of(rel_path))).extension().string();
  if (!ext.empty()) ext.erase(0, 1);
  return ext;
}

// A trailing separator would leave an empty last component that no event path shares.
fs::path without_trailing_separator(const fs::path& path) {
  // "/proj/" becomes "/proj", while a bare "/" has no relative part and stays as it is.
  if (path.has_relative_path() && !path.has_filename()) return path.parent_path();
  return path;
}

// Compares whole path components, not characters, so "/a/bc" is not below "/a/b". The base itself
// counts as below.
bool is_below(const fs::path& path, const fs::path& base) {
  const fs::path trimmed = without_trailing_separator(base);
  // An empty base would match at once and put every path below it.
  if (trimmed.empty()) return false;
  auto [in_base, in_path] = std::mismatch(trimmed.begin(), trimmed.end(), path.begin(), path.end());
  (void)in_path;
  return in_base == trimmed.end();
}

bool adds_a_node(WatchedClass kind) {
  return kind == WatchedClass::canvas || kind == WatchedClass::image ||
         kind == WatchedClass::document;
}

PlannedReaction plan_new_file(const WatchedPath& path_class, std::string_view rel_path,
                              const BinderTree* tree) {
  PlannedReaction plan{ReactionStep::nothing, path_class, std::nullopt};
  switch (path_class.kind) {
    case WatchedClass::image: plan.step = ReactionStep::add_image; break;
    case WatchedClass::canvas: plan.step = ReactionStep::add_canvas; break;
    case WatchedClass::document: plan.step = ReactionStep::add_document; break;
    case WatchedClass::other:
      // A conflict copy gets no parent because it is merged and does not become a node of its own.
      if (is_suffixed_markdown_conflict_copy(rel_path)) plan.step = ReactionStep::merge_copy_only;
      return plan;
    case WatchedClass::ignored: return plan;
  }
  if (tree != nullptr) plan.parent = find_ancestor_folder(*tree, rel_path);
  return plan;
}

PlannedReaction plan_modified(const WatchedPath& path_class, std::string_view rel_path,
                              bool file_present, const BinderTree* tree) {
  if (!file_present) {
    // When the file is gone, only an image loses its node; for a document or canvas nothing is
    // planned here. The cheap extension test runs before the walk through the tree.
    const bool image_node_may_go = binder_model::is_image_extension(extension_of(rel_path)) &&
                                   path_class.kind != WatchedClass::ignored && tree != nullptr &&
                                   find_image_node_by_path(*tree, rel_path).has_value();
    return {image_node_may_go ? ReactionStep::remove_image : ReactionStep::nothing, path_class,
            std::nullopt};
  }
  // Without a tree nobody can tell whether the path is new, so the event stays a plain change.
  const bool unknown_path = tree != nullptr && !node_exists_at_path(*tree, rel_path);
  // A modified event may be the first one seen for a file: "ch/new.md" without a node is planned
  // as a new document.
  if (unknown_path && (adds_a_node(path_class.kind) || is_suffixed_markdown_conflict_copy(rel_path))) {
    return plan_new_file(path_class, rel_path, tree);
  }
  return {ReactionStep::announce_change, path_class, std::nullopt};
}

}  // namespace

// The order of the tests matters: an ignored path stays ignored whatever its name, and the canvas
// suffix wins over the extension. Only a canvas carries a name, which is the file name without
// that suffix.
WatchedPath classify_watched_path(std::string_view rel_path) {
  if (is_ignored_path(rel_path)) return {WatchedClass::ignored, {}};
  const std::string_view name = file_name_of(rel_path);
  const std::string_view canvas_suffix = project_manager::canvas_file_suffix;
  if (name.ends_with(canvas_suffix)) {
    return {WatchedClass::canvas, std::string(name.substr(0, name.size() - canvas_suffix.size()))};
  }
  const std::string ext = extension_of(rel_path);
  if (binder_model::is_image_extension(ext)) return {WatchedClass::image, {}};
  if (ext == "md") return {WatchedClass::document, {}};
  return {WatchedClass::other, {}};
}

fs::path canonical_watch_root(const fs::path& root) {
  std::error_code ec;
  fs::path canonical = fs::canonical(root, ec);
  // A root that cannot be resolved, for instance because it no longer exists, is used as given.
  return ec ? root : canonical;
}

// Events may spell the root in either form. With a root "/link" that resolves to "/data/novel",
// both "/data/novel/ch/a.md" and "/link/ch/a.md" give "ch/a.md".
std::string watched_rel_path(const fs::path& root, const fs::path& canonical_root,
                             const fs::path& event_path) {
  if (is_below(event_path, canonical_root)) {
    return binder_model::normalize_rel_path(without_trailing_separator(canonical_root), event_path);
  }
  if (is_below(event_path, root)) {
    return binder_model::normalize_rel_path(without_trailing_separator(root), event_path);
  }
  // A path under neither root comes back whole, so the result is not relative in that case.
  return event_path.string();
}

// A node of any kind counts, folders included. Each call flattens the tree and walks it until a
// match.
bool node_exists_at_path(const BinderTree& tree, std::string_view rel_path) {
  for (const BinderNode& node : binder_model::flatten_tree(tree)) {
    if (node_path_equals(tree, node.ulid, rel_path)) return true;
  }
  return false;
}

std::optional<std::string> find_image_node_by_path(const BinderTree& tree,
                                                   std::string_view rel_path) {
  for (const BinderNode& node : binder_model::flatten_tree(tree)) {
    if (node.kind == NodeKind::image && node_path_equals(tree, node.ulid, rel_path)) {
      return node.ulid;
    }
  }
  return std::nullopt;
}

// Gives none when the id has no node in this binder or the node has no disk path.
std::optional<std::string> conflict_copy_target(const BinderTree& tree, std::string_view copy_id) {
  if (binder_model::find_node(tree, copy_id) == nullptr) return std::nullopt;
  auto disk_path = binder_model::node_disk_path(tree, copy_id);
  if (!disk_path) return std::nullopt;
  return binder_model::normalize_rel_path({}, *disk_path);
}

// The disk name keeps the extension and is always set: "art/map.png" gives the title "map" and the
// disk name "map.png".
BinderNode image_node_record(std::string_view rel_path, std::optional<std::string> parent) {
  const std::string name(file_name_of(rel_path));
  std::string title = file_stem_of(rel_path);
  if (title.empty()) title = name;
  BinderNode node;
  node.ulid = util_io::new_ulid();
  node.title = std::move(title);
  node.parent_ulid = std::move(parent);
  node.disk_name = name;
  node.kind = NodeKind::image;
  return node;
}

BinderNode canvas_node_record(std::string_view canvas_name, std::string_view canvas_text,
                              std::optional<std::string> parent) {
  project_manager::CanvasHeader header = project_manager::read_canvas_header(canvas_text);
  BinderNode node;
  // Keeping the id from the header lets a canvas file that comes back be the same node; an empty
  // id counts as missing and a new one is made.
  node.ulid = header.canvas_id.has_value() && !header.canvas_id->empty() ? *header.canvas_id
                                                                          : util_io::new_ulid();
  node.title = header.name.value_or(std::string(canvas_name));
  // The header's name may be present but empty, which value_or lets through.
  if (node.title.empty()) node.title = std::string(canvas_name);
  // The disk name is stored only when the title would not lead back to the file's own name, so
  // that the node still finds its file.
  if (title_to_file_stem(node.title) != canvas_name) node.disk_name = std::string(canvas_name);
  node.parent_ulid = std::move(parent);
  node.kind = NodeKind::canvas;
  return node;
}

// The title comes from the file name, as the front matter supplies just the id. Unlike an image's,
// the disk name here has no extension.
BinderNode document_node_record(std::string_view rel_path,
                                std::optional<std::string> front_matter_id,
                                std::optional<std::string> parent) {
  const std::string stem = file_stem_of(rel_path);
  BinderNode node;
  node.ulid = front_matter_id.has_value() && !front_matter_id->empty() ? *front_matter_id
                                                                        : util_io::new_ulid();
  node.title = stem;
  if (title_to_file_stem(stem) != stem) node.disk_name = stem;
  node.parent_ulid = std::move(parent);
  node.kind = NodeKind::document;
  return node;
}

PlannedReaction plan_reaction(WatchEventKind kind, std::string_view rel_path, bool file_present,
                              const BinderTree* tree) {
  const WatchedPath path_class = classify_watched_path(rel_path);
  switch (kind) {
    case WatchEventKind::Created:
      // A created event on a path that has a node is treated as a change, which avoids a second
      // node for the same file.
      if (tree != nullptr && node_exists_at_path(*tree, rel_path)) {
        return plan_modified(path_class, rel_path, file_present, tree);
      }
      return plan_new_file(path_class, rel_path, tree);
    case WatchEventKind::Modified:
      return plan_modified(path_class, rel_path, file_present, tree);
    case WatchEventKind::Removed: {
      // Removal goes by the tree alone: the node's kind decides, not the extension, and
      // file_present is not consulted.
      const bool has_image = tree != nullptr && find_image_node_by_path(*tree, rel_path).has_value();
      return {has_image ? ReactionStep::remove_image : ReactionStep::nothing, path_class,
              std::nullopt};
    }
    case WatchEventKind::Rescan:  // the whole folder, not one path: no step of its own
      break;
  }
  return {ReactionStep::nothing, path_class, std::nullopt};
}

}  // namespace velmora::command_api
