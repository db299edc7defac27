// The per-layout maps the merge works on, and the rebuild of a tree from merged maps.

#include <algorithm>
#include <unordered_set>

#include "velmora/binder-layout-merge/merge_layouts.hpp"

namespace velmora::binder_layout_merge {

namespace {

// Recursion hands each node's ULID down as the parent of its children. The entry is written before
// the descent, so an inner occurrence of the same ULID overwrites the outer one: in X(X) the map
// ends with X whose parent is X, which break_cycles later returns to the top level.
void place(const std::vector<ProjectNode>& nodes, const std::optional<std::string>& parent,
           PlacementMap& out) {
  for (const ProjectNode& node : nodes) {
    out.insert_or_assign(node.ulid,
                         NodePlacement{node.path, parent, node.section_type, node.kind});
    place(node.children, node.ulid, out);
  }
}

std::vector<std::string> ulids_of(const std::vector<ProjectNode>& nodes) {
  std::vector<std::string> out;
  out.reserve(nodes.size());
  for (const ProjectNode& node : nodes) out.push_back(node.ulid);
  return out;
}

void order(const std::vector<ProjectNode>& nodes, ChildOrderMap& out) {
  for (const ProjectNode& node : nodes) {
    out.insert_or_assign(node.ulid, ulids_of(node.children));
    order(node.children, out);
  }
}

// Walks down from `parent`, so a node is rebuilt only if a chain of listings and matching parents
// reaches it. Members of a parent cycle hang from nothing at the top level and would vanish
// without a trace, as would a member its folder's list omits; merge_layouts therefore breaks
// cycles and completes the lists first.
void build_children(const std::optional<std::string>& parent, const PlacementMap& placements,
                    const ChildOrderMap& orders, std::unordered_set<std::string>& emitted,
                    std::vector<ProjectNode>& out) {
  auto listed = orders.find(parent);
  if (listed == orders.end()) return;
  for (const std::string& ulid : listed->second) {
    auto placement = placements.find(ulid);
    if (placement == placements.end() || placement->second.parent != parent) continue;
    // `emitted` is shared by the whole walk and filled before the descent, which also ends the
    // recursion when placements form a loop.
    if (!emitted.insert(ulid).second) continue;
    ProjectNode node;
    node.ulid = ulid;
    node.kind = placement->second.kind;
    node.path = placement->second.path;
    node.section_type = placement->second.section_type;
    build_children(ulid, placements, orders, emitted, node.children);
    out.push_back(std::move(node));
  }
}

}  // namespace

// A difference in path or kind alone counts as no change: it raises no conflict and does not stop
// a deletion from holding.
bool same_placement(const NodePlacement& a, const NodePlacement& b) {
  return a.parent == b.parent && a.section_type == b.section_type;
}

PlacementMap build_placements(const ProjectLayout& layout) {
  PlacementMap out;
  place(layout.nodes, std::nullopt, out);
  return out;
}

ChildOrderMap build_child_orders(const ProjectLayout& layout) {
  ChildOrderMap out;
  out.insert_or_assign(std::nullopt, ulids_of(layout.nodes));
  order(layout.nodes, out);
  return out;
}

// Filters both lists to the items they share, then compares the sequences, so additions and
// deletions alone are not a reorder. Base A,B,C against side C,X,A compares C,A with A,C and gives
// true. A repeated item stays repeated in its filtered list and can make the result true;
// merge_orders passes lists already freed of repeats.
bool order_changed(const std::vector<std::string>& base, const std::vector<std::string>& side) {
  const std::unordered_set<std::string> in_base(base.begin(), base.end());
  const std::unordered_set<std::string> in_side(side.begin(), side.end());
  std::vector<std::string_view> side_shared;
  for (const std::string& x : side) {
    if (in_base.contains(x)) side_shared.push_back(x);
  }
  std::vector<std::string_view> base_shared;
  for (const std::string& x : base) {
    if (in_side.contains(x)) base_shared.push_back(x);
  }
  return side_shared != base_shared;
}

std::vector<ProjectNode> build_merged_children(const std::optional<std::string>& parent,
                                               const PlacementMap& placements,
                                               const ChildOrderMap& orders) {
  std::unordered_set<std::string> emitted;
  std::vector<ProjectNode> out;
  build_children(parent, placements, orders, emitted, out);
  return out;
}

}  // namespace velmora::binder_layout_merge
