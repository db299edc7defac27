// The three-way merge of the binder layout (project.json) after both machines changed it: for
// every node where it lives, which deletions hold and in which order each folder's children
// stand, with the tree repaired where the combination breaks it (vanished folders, folders
// moved into each other). One rule throughout: a change made on one machine wins, the same
// change on both is taken silently, different changes keep this machine's and are flagged, and
// a deletion holds only where the other side left the node unchanged since the ancestor.
// Pure functions over their arguments; safe from any thread.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "velmora/binder-layout-merge/layout_merge_flag.hpp"
#include "velmora/project-model/layout.hpp"
#include "velmora/util-io/revision_vector.hpp"

namespace velmora::binder_layout_merge {

using project_model::NodeKind;
using project_model::ProjectLayout;
using project_model::ProjectNode;
using util_io::RevisionVector;

// Where one layout places a node. Two placements are the same when their parent and section
// type are equal; the path and kind travel with whichever placement wins.
struct NodePlacement {
  std::string path;
  std::optional<std::string> parent;  // the folder whose children hold the node; none: top level
  std::optional<std::string> section_type;
  NodeKind kind = NodeKind::document;
  bool operator==(const NodePlacement&) const = default;
};

bool same_placement(const NodePlacement& a, const NodePlacement& b);

using PlacementMap = std::unordered_map<std::string, NodePlacement>;
// Parent (none for the top level) → its children's ULIDs in order.
using ChildOrderMap = std::unordered_map<std::optional<std::string>, std::vector<std::string>>;
// Node ULID → the revision vector of its document; a missing ULID counts as an empty vector.
using DocumentRevisions = std::map<std::string, RevisionVector>;

// Depth first, each node before its children; a ULID met twice keeps its last occurrence.
PlacementMap build_placements(const ProjectLayout& layout);
// The same walk: the top level under none, every node under its own ULID (empty when it has no
// children); a parent met twice keeps the list visited last.
ChildOrderMap build_child_orders(const ProjectLayout& layout);

// Whether `side` reordered the items it shares with `base`.
bool order_changed(const std::vector<std::string>& base, const std::vector<std::string>& side);

// The nodes under `parent` in the order `orders` gives, each with its subtree. ULIDs absent from
// `placements`, or listed under a folder that is not their placement's parent, are skipped, and
// no node is emitted twice.
std::vector<ProjectNode> build_merged_children(const std::optional<std::string>& parent,
                                               const PlacementMap& placements,
                                               const ChildOrderMap& orders);

struct LayoutMergeResult {
  ProjectLayout layout;
  std::vector<LayoutMergeFlag> flags;
};

// Without an ancestor: the local layout unchanged (its `rev` included) and only NoAncestor.
// Otherwise the merged tree, everything else of the local layout, and `rev` = the larger
// counter of local and remote for every installation, then `installation_id` one higher.
// Flags: placements, then orphans, then cycles (each in ascending ULID order or the order they
// were broken), then reorders.
LayoutMergeResult merge_layouts(const std::optional<ProjectLayout>& ancestor,
                                const ProjectLayout& local, const ProjectLayout& remote,
                                const DocumentRevisions& local_revisions,
                                const DocumentRevisions& remote_revisions,
                                const DocumentRevisions& base_revisions,
                                std::string_view installation_id);

}  // namespace velmora::binder_layout_merge
