// The three-way merge of binder layouts: placements, deletions, repairs, then child orders.

#include <algorithm>
#include <set>
#include <unordered_set>

#include "velmora/binder-layout-merge/merge_layouts.hpp"
#include "velmora/document-revision/revision.hpp"

namespace velmora::binder_layout_merge {

namespace {

const NodePlacement* find(const PlacementMap& map, const std::string& ulid) {
  auto it = map.find(ulid);
  return it == map.end() ? nullptr : &it->second;
}

const RevisionVector& revision_of(const DocumentRevisions& revisions, const std::string& ulid) {
  static const RevisionVector empty;
  auto it = revisions.find(ulid);
  return it == revisions.end() ? empty : it->second;
}

// A node one side kept and the other deleted: the deletion holds only when the keeping side
// neither moved the node nor edited its document since the ancestor.
bool deletion_holds(const NodePlacement& ancestor, const NodePlacement& kept,
                    const RevisionVector& kept_revision, const RevisionVector& base_revision) {
  return same_placement(kept, ancestor) &&
         document_revision::revisions_equal(kept_revision, base_revision);
}

struct Decided {
  PlacementMap merged;
  std::vector<LayoutMergeFlag> flags;
};

Decided decide_placements(const PlacementMap& a_map, const PlacementMap& l_map,
                          const PlacementMap& r_map, const DocumentRevisions& local_revisions,
                          const DocumentRevisions& remote_revisions,
                          const DocumentRevisions& base_revisions) {
  std::set<std::string> ulids;  // ascending byte order: std::string compares unsigned bytes
  for (const PlacementMap* map : {&a_map, &l_map, &r_map}) {
    for (const auto& [ulid, placement] : *map) ulids.insert(ulid);
  }
  Decided out;
  for (const std::string& ulid : ulids) {
    const NodePlacement* a = find(a_map, ulid);
    const NodePlacement* l = find(l_map, ulid);
    const NodePlacement* r = find(r_map, ulid);
    const NodePlacement* kept = nullptr;
    if (a && l && r) {
      if (same_placement(*l, *a)) {
        kept = same_placement(*r, *a) ? l : r;
      } else {
        kept = l;
        if (!same_placement(*r, *a) && !same_placement(*l, *r)) {
          out.flags.push_back(LayoutMergeFlag::field_conflict(ulid));
        }
      }
    } else if (a && l) {
      if (!deletion_holds(*a, *l, revision_of(local_revisions, ulid),
                          revision_of(base_revisions, ulid))) {
        kept = l;
        out.flags.push_back(LayoutMergeFlag::delete_vs_edit(ulid));
      }
    } else if (a && r) {
      if (!deletion_holds(*a, *r, revision_of(remote_revisions, ulid),
                          revision_of(base_revisions, ulid))) {
        kept = r;
        out.flags.push_back(LayoutMergeFlag::delete_vs_edit(ulid));
      }
    } else if (!a) {
      if (l && r && !same_placement(*l, *r)) {
        out.flags.push_back(LayoutMergeFlag::field_conflict(ulid));
      }
      kept = l ? l : r;
    }
    if (kept) out.merged.emplace(ulid, *kept);
  }
  return out;
}

std::vector<std::string> sorted_keys(const PlacementMap& map) {
  std::vector<std::string> out;
  out.reserve(map.size());
  for (const auto& [ulid, placement] : map) out.push_back(ulid);
  std::sort(out.begin(), out.end());
  return out;
}

// Nodes whose folder is not in the merged layout go to the top level.
void repair_orphans(PlacementMap& merged, const std::vector<std::string>& ulids,
                    std::vector<LayoutMergeFlag>& flags) {
  for (const std::string& ulid : ulids) {
    NodePlacement& placement = merged.at(ulid);
    if (placement.parent && !merged.contains(*placement.parent)) {
      placement.parent.reset();
      flags.push_back(LayoutMergeFlag::orphaned(ulid));
    }
  }
}

// Breaks every parent cycle at its smallest ULID, scanning in ascending order and starting the
// scan again after each break. A node whose chain is known to end at the top level keeps that
// property when a cycle elsewhere is broken (a break only removes a parent link), so walks stop
// there; the outcome is that of the plain rescan.
void break_cycles(PlacementMap& merged, const std::vector<std::string>& ulids,
                  std::vector<LayoutMergeFlag>& flags) {
  std::unordered_set<std::string> ends_at_top;
  for (bool broke = true; broke;) {
    broke = false;
    for (const std::string& start : ulids) {
      if (ends_at_top.contains(start)) continue;
      std::vector<std::string> walk{start};
      std::unordered_set<std::string> seen{start};
      std::optional<std::string> next = merged.at(start).parent;
      while (next && merged.contains(*next) && !ends_at_top.contains(*next) &&
             !seen.contains(*next)) {
        walk.push_back(*next);
        seen.insert(*next);
        next = merged.at(*next).parent;
      }
      if (next && seen.contains(*next)) {
        auto first = std::find(walk.begin(), walk.end(), *next);
        const std::string smallest = *std::min_element(first, walk.end());
        merged.at(smallest).parent.reset();
        flags.push_back(LayoutMergeFlag::parent_cycle(smallest));
        broke = true;
        break;
      }
      ends_at_top.insert(walk.begin(), walk.end());
    }
  }
}

// The parent's list in `orders` filtered to `members`, in its order, each ULID once.
std::vector<std::string> filtered(const ChildOrderMap& orders,
                                  const std::optional<std::string>& parent,
                                  const std::unordered_set<std::string>& members) {
  std::vector<std::string> out;
  auto it = orders.find(parent);
  if (it == orders.end()) return out;
  std::unordered_set<std::string> taken;
  for (const std::string& ulid : it->second) {
    if (members.contains(ulid) && taken.insert(ulid).second) out.push_back(ulid);
  }
  return out;
}

// This machine's order, with the other machine's new items placed after their nearest
// preceding neighbour there (at the front when they have none), then the unlisted members.
std::vector<std::string> merged_order(const std::vector<std::string>& loc,
                                      const std::vector<std::string>& rem,
                                      const std::vector<std::string>& sorted_members) {
  std::vector<std::string> result = loc;
  std::unordered_set<std::string> in_result(loc.begin(), loc.end());
  for (std::size_t j = 0; j < rem.size(); ++j) {
    if (in_result.contains(rem[j])) continue;
    auto insert_at = result.begin();
    for (std::size_t k = j; k-- > 0;) {
      if (in_result.contains(rem[k])) {
        insert_at = std::find(result.begin(), result.end(), rem[k]) + 1;
        break;
      }
    }
    result.insert(insert_at, rem[j]);
    in_result.insert(rem[j]);
  }
  for (const std::string& ulid : sorted_members) {
    if (in_result.insert(ulid).second) result.push_back(ulid);
  }
  return result;
}

ChildOrderMap merge_orders(const PlacementMap& merged, const std::vector<std::string>& ulids,
                           const ChildOrderMap& oa, const ChildOrderMap& ol,
                           const ChildOrderMap& orr, std::vector<LayoutMergeFlag>& flags) {
  // Parents in ascending order, the top level first, so that the flags come out the same way
  // on every run.
  std::map<std::optional<std::string>, std::vector<std::string>> members_by_parent;
  members_by_parent[std::nullopt];
  for (const std::string& ulid : ulids) members_by_parent[merged.at(ulid).parent].push_back(ulid);

  ChildOrderMap out;
  for (const auto& [parent, sorted_members] : members_by_parent) {
    const std::unordered_set<std::string> members(sorted_members.begin(), sorted_members.end());
    const std::vector<std::string> base = filtered(oa, parent, members);
    const std::vector<std::string> loc = filtered(ol, parent, members);
    const std::vector<std::string> rem = filtered(orr, parent, members);
    if (order_changed(base, loc) && order_changed(base, rem)) {
      flags.push_back(LayoutMergeFlag::reorder_conflict(parent));
    }
    out.emplace(parent, merged_order(loc, rem, sorted_members));
  }
  return out;
}

}  // namespace

LayoutMergeResult merge_layouts(const std::optional<ProjectLayout>& ancestor,
                                const ProjectLayout& local, const ProjectLayout& remote,
                                const DocumentRevisions& local_revisions,
                                const DocumentRevisions& remote_revisions,
                                const DocumentRevisions& base_revisions,
                                std::string_view installation_id) {
  if (!ancestor) return LayoutMergeResult{local, {LayoutMergeFlag::no_ancestor()}};

  Decided decided =
      decide_placements(build_placements(*ancestor), build_placements(local),
                        build_placements(remote), local_revisions, remote_revisions,
                        base_revisions);
  PlacementMap& merged = decided.merged;
  std::vector<LayoutMergeFlag>& flags = decided.flags;

  const std::vector<std::string> ulids = sorted_keys(merged);
  repair_orphans(merged, ulids, flags);
  break_cycles(merged, ulids, flags);
  const ChildOrderMap orders =
      merge_orders(merged, ulids, build_child_orders(*ancestor), build_child_orders(local),
                   build_child_orders(remote), flags);

  LayoutMergeResult result{local, std::move(flags)};
  result.layout.nodes = build_merged_children(std::nullopt, merged, orders);
  result.layout.rev = document_revision::stamp_revision(
      document_revision::merge_revisions(local.rev, remote.rev), installation_id);
  return result;
}

}  // namespace velmora::binder_layout_merge
