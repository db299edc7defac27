// The in-memory binder of the open project: every layout node with its title, its parent and
// its place among its siblings, and the place where every node's path on disk is worked out
// from the titles of the node and its ancestors. Paths are computed on demand, never cached,
// so a rename moves every descendant's path at once.
//
// The tree has no lock of its own: it lives inside the binder state and is reached only under
// that state's lock. Callers keep parent links free of cycles (moves into a node's own subtree
// are refused before they reach the tree); every walk here relies on it.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "velmora/project-model/node_kind.hpp"

namespace velmora::binder_model {

using NodeKind = project_model::NodeKind;

// A value type: listings hand out copies.
struct BinderNode {
  std::string ulid;
  std::string title;
  std::optional<std::string> parent_ulid;
  // The name on disk when it is not the sanitised title: the file stem for documents, folders
  // and canvases, the whole file name (extension included) for images. Empty counts as absent.
  std::optional<std::string> disk_name;
  std::optional<std::string> section_type;
  // Position for listings, kept by whoever builds or reorders the tree; nothing here reads it.
  std::uint64_t order = 0;
  bool trashed = false;
  // Set when the node went to the trash from under the story-bible folder; restore reads it.
  bool trashed_from_bible = false;
  NodeKind kind = NodeKind::document;

  bool operator==(const BinderNode&) const = default;
};

// Key of a child list: the parent's identifier, or nullopt for the top level.
using ParentKey = std::optional<std::string>;
using ChildList = std::vector<std::string>;

struct BinderTree {
  // Absolute path of the project folder.
  std::filesystem::path root;
  // Iteration order of both maps means nothing; every reported order comes from child lists.
  std::unordered_map<std::string, BinderNode> nodes;
  std::unordered_map<ParentKey, ChildList> children;
};

struct TreeError {
  struct NotFound {
    std::string ulid;
    bool operator==(const NotFound&) const = default;
  };
  struct MoveIntoSelf {
    bool operator==(const MoveIntoSelf&) const = default;
  };
  struct TrashRoot {
    bool operator==(const TrashRoot&) const = default;
  };
  struct AlreadyExists {
    std::string path;
    bool operator==(const AlreadyExists&) const = default;
  };

  std::variant<NotFound, MoveIntoSelf, TrashRoot, AlreadyExists> value;

  static TreeError not_found(std::string ulid) { return {NotFound{std::move(ulid)}}; }
  static TreeError move_into_self() { return {MoveIntoSelf{}}; }
  static TreeError trash_root() { return {TrashRoot{}}; }
  static TreeError already_exists(std::string path) { return {AlreadyExists{std::move(path)}}; }

  // "Node not found: {}", "Cannot move a node into itself or its own descendant",
  // "Cannot trash the root or Trash folder", "Node already exists at path: {}".
  std::string message() const;

  bool operator==(const TreeError&) const = default;
};

BinderTree new_tree(std::filesystem::path root);

// Appends the identifier to its parent's child list (the top-level list without a parent),
// stores the node (replacing a record with the same identifier), then answers its relative
// path. The node stays inserted when the path cannot be worked out. Inserting an identifier
// the tree already holds lists it twice; callers insert new identifiers only.
std::expected<std::filesystem::path, TreeError> insert_node(BinderTree& tree, BinderNode node);

// The node, or nullptr. The pointer stays valid until the node is removed or replaced.
const BinderNode* find_node(const BinderTree& tree, std::string_view ulid);
BinderNode* find_node(BinderTree& tree, std::string_view ulid);

// Removes the node and every occurrence of its identifier from every child list, and drops
// its own child list. Its descendants stay in the node map, unreachable from the top level;
// callers that delete a subtree remove each descendant themselves.
std::expected<void, TreeError> remove_node_entry(BinderTree& tree, std::string_view ulid);

// The child list of `parent`, or nullptr when it has none.
const ChildList* find_child_list(const BinderTree& tree, const ParentKey& parent);
// The child list of `parent`, created empty when it has none.
ChildList& child_list(BinderTree& tree, const ParentKey& parent);

// Direct children in child-list order, without identifiers that have no node and without
// trashed nodes. One level only.
std::vector<BinderNode> visible_children(const BinderTree& tree, const ParentKey& parent);

// Inserts at `position` (0 to the list's length); later entries shift back. A position past
// the end appends rather than failing, so a caller's off-by-one cannot lose the identifier.
void insert_child_at(ChildList& list, std::size_t position, std::string ulid);

// Copies of every node reachable from the top level, depth-first pre-order, siblings in
// child-list order. Trashed nodes that stand in a list are included; an identifier without a
// node is skipped together with everything listed under it.
std::vector<BinderNode> flatten_tree(const BinderTree& tree);

// Path relative to the project folder: "Trash/<file name>" for a trashed node, otherwise the
// file names of the top-level ancestor down to the node. NotFound carries the identifier that
// is missing: the node's own or an ancestor's.
std::expected<std::filesystem::path, TreeError> node_disk_path(const BinderTree& tree,
                                                              std::string_view ulid);
std::expected<std::filesystem::path, TreeError> node_abs_path(const BinderTree& tree,
                                                             std::string_view ulid);

// The node's own file or folder name: disk_name (when not empty) or the sanitised title, plus
// ".md" for documents and ".flow.json" for canvases.
std::string node_file_name(const BinderNode& node);

// The first top-level folder in child-list order whose file name is exactly "StoryBible".
std::optional<std::string> bible_folder_id(const BinderTree& tree);

// Whether the node is the story-bible folder or lies under it; false without a node or folder.
bool is_in_bible(const BinderTree& tree, const std::optional<std::string>& ulid);

// Whether the node is `ancestor` itself or lies under it.
bool is_descendant_of(const BinderTree& tree, std::string_view ancestor, std::string_view ulid);

}  // namespace velmora::binder_model
