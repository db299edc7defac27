/*
 * Computes paths, listings and ancestry for the binder from two maps that have to agree: the node
 * records, whose parent links lead upward, and the child lists, which lead downward. Paths and
 * descendant checks climb the parent links; listings, flattening and the search for the bible
 * folder go down the child lists. Insertion writes both maps. Code that moves a node through the
 * mutable accessors must change its parent link and both lists together, or the two directions
 * give different answers.
 */
#include "velmora/binder-model/binder_tree.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "velmora/binder-model/file_names.hpp"

namespace velmora::binder_model {

namespace {

// Merges the call operators of several lambdas into one visitor, so std::visit picks the lambda by
// the alternative's type. An alternative that no lambda accepts fails to compile.
template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};

// Pushing a node before descending into its list is what gives pre-order. An identifier listed
// twice is emitted twice, each time with its subtree, and a cycle in the lists would never end.
void flatten_into(const BinderTree& tree, const ParentKey& parent,
                  std::vector<BinderNode>& out) {
  const ChildList* list = find_child_list(tree, parent);
  if (list == nullptr) return;
  for (const std::string& ulid : *list) {
    const BinderNode* node = find_node(tree, ulid);
    if (node == nullptr) continue;
    out.push_back(*node);
    flatten_into(tree, ParentKey{ulid}, out);
  }
}

}  // namespace

std::string TreeError::message() const {
  return std::visit(
      Overloaded{
          [](const NotFound& e) { return fmt::format("Node not found: {}", e.ulid); },
          [](const MoveIntoSelf&) {
            return std::string("Cannot move a node into itself or its own descendant");
          },
          [](const TrashRoot&) { return std::string("Cannot trash the root or Trash folder"); },
          [](const AlreadyExists& e) {
            return fmt::format("Node already exists at path: {}", e.path);
          },
      },
      value);
}

BinderTree new_tree(std::filesystem::path root) {
  BinderTree tree;
  tree.root = std::move(root);
  return tree;
}

std::expected<std::filesystem::path, TreeError> insert_node(BinderTree& tree, BinderNode node) {
  // The list gets its entry without a check that the parent exists; a missing parent shows up only
  // in the path answered at the end, after both maps have changed.
  child_list(tree, node.parent_ulid).push_back(node.ulid);
  // This copy outlives the move of the node on the next line and serves as both map key and lookup
  // argument.
  std::string ulid = node.ulid;
  tree.nodes.insert_or_assign(ulid, std::move(node));
  return node_disk_path(tree, ulid);
}

const BinderNode* find_node(const BinderTree& tree, std::string_view ulid) {
  const auto it = tree.nodes.find(std::string(ulid));
  return it == tree.nodes.end() ? nullptr : &it->second;
}

BinderNode* find_node(BinderTree& tree, std::string_view ulid) {
  const auto it = tree.nodes.find(std::string(ulid));
  return it == tree.nodes.end() ? nullptr : &it->second;
}

std::expected<void, TreeError> remove_node_entry(BinderTree& tree, std::string_view ulid) {
  const auto it = tree.nodes.find(std::string(ulid));
  if (it == tree.nodes.end()) return std::unexpected(TreeError::not_found(std::string(ulid)));
  tree.nodes.erase(it);
  // Scans every child list instead of only the parent's, so stray duplicates go too, at a cost
  // that grows with all entries in the tree. Lists emptied here stay in the map.
  for (auto& [parent, list] : tree.children) {
    std::erase(list, ulid);
  }
  tree.children.erase(ParentKey{std::string(ulid)});
  return {};
}

const ChildList* find_child_list(const BinderTree& tree, const ParentKey& parent) {
  const auto it = tree.children.find(parent);
  return it == tree.children.end() ? nullptr : &it->second;
}

ChildList& child_list(BinderTree& tree, const ParentKey& parent) {
  // The subscript creates a missing entry, so merely asking changes the tree. Read-only code uses
  // find_child_list.
  return tree.children[parent];
}

std::vector<BinderNode> visible_children(const BinderTree& tree, const ParentKey& parent) {
  std::vector<BinderNode> visible;
  const ChildList* list = find_child_list(tree, parent);
  if (list == nullptr) return visible;
  for (const std::string& ulid : *list) {
    const BinderNode* node = find_node(tree, ulid);
    if (node != nullptr && !node->trashed) visible.push_back(*node);
  }
  return visible;
}

void insert_child_at(ChildList& list, std::size_t position, std::string ulid) {
  // With five entries, position 99 becomes 5, which is the end iterator, so the insert appends.
  const std::size_t at = std::min(position, list.size());
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), std::move(ulid));
}

std::vector<BinderNode> flatten_tree(const BinderTree& tree) {
  std::vector<BinderNode> out;
  out.reserve(tree.nodes.size());
  flatten_into(tree, std::nullopt, out);
  return out;
}

// Only the node's own trashed flag counts: a live node below a trashed folder still gets that
// folder's ordinary name in its path.
std::expected<std::filesystem::path, TreeError> node_disk_path(const BinderTree& tree,
                                                              std::string_view ulid) {
  const BinderNode* node = find_node(tree, ulid);
  if (node == nullptr) return std::unexpected(TreeError::not_found(std::string(ulid)));
  // A trashed node lives in the trash whatever its parent links still say.
  if (node->trashed) return std::filesystem::path(trash_folder_name) / node_file_name(*node);

  std::vector<std::string> names{node_file_name(*node)};
  const BinderNode* current = node;
  while (current->parent_ulid) {
    // Refers to the string inside the child's record, so it stays readable for the error after
    // current has become null.
    const std::string& parent_ulid = *current->parent_ulid;
    current = find_node(tree, parent_ulid);
    if (current == nullptr) return std::unexpected(TreeError::not_found(parent_ulid));
    names.push_back(node_file_name(*current));
  }

  std::filesystem::path path;
  // Names were gathered from the node upward, so they are joined in reverse: "Anna.md", "People",
  // "StoryBible" gives "StoryBible/People/Anna.md".
  for (auto it = names.rbegin(); it != names.rend(); ++it) path /= *it;
  return path;
}

std::expected<std::filesystem::path, TreeError> node_abs_path(const BinderTree& tree,
                                                             std::string_view ulid) {
  auto rel = node_disk_path(tree, ulid);
  if (!rel) return std::unexpected(std::move(rel.error()));
  return tree.root / *rel;
}

std::string node_file_name(const BinderNode& node) {
  std::string name = node.disk_name && !node.disk_name->empty() ? *node.disk_name
                                                                 : sanitize_file_name(node.title);
  switch (node.kind) {
    case NodeKind::document:
      name += ".md";
      break;
    case NodeKind::canvas:
      name += ".flow.json";
      break;
    case NodeKind::folder:
    case NodeKind::image:
      // An image's disk name already carries its extension.
      break;
  }
  return name;
}

// Compares the name on disk, so a folder with another title but the disk name "StoryBible"
// matches. The trashed flag is not looked at.
std::optional<std::string> bible_folder_id(const BinderTree& tree) {
  const ChildList* top = find_child_list(tree, std::nullopt);
  if (top == nullptr) return std::nullopt;
  for (const std::string& ulid : *top) {
    const BinderNode* node = find_node(tree, ulid);
    if (node != nullptr && node->kind == NodeKind::folder &&
        node_file_name(*node) == bible_folder_name) {
      return ulid;
    }
  }
  return std::nullopt;
}

bool is_in_bible(const BinderTree& tree, const std::optional<std::string>& ulid) {
  if (!ulid) return false;
  const std::optional<std::string> bible = bible_folder_id(tree);
  if (!bible) return false;
  return is_descendant_of(tree, *bible, *ulid);
}

// Climbs from the node and compares before looking anything up, so equal identifiers give true
// even when the tree holds no such node. A missing node or the top level ends the climb with
// false.
bool is_descendant_of(const BinderTree& tree, std::string_view ancestor, std::string_view ulid) {
  std::string_view current = ulid;
  while (current != ancestor) {
    const BinderNode* node = find_node(tree, current);
    if (node == nullptr || !node->parent_ulid) return false;
    current = *node->parent_ulid;
  }
  return true;
}

}  // namespace velmora::binder_model
