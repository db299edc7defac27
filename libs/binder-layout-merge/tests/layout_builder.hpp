// Layouts for the tests, written as flat lists of (node, parent), and a one-line outline of a
// tree to compare merged layouts against: "A(B,C),D".
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "velmora/project-model/layout.hpp"

namespace velmora::binder_layout_merge::testing {

// {"A"} is a top-level folder and {"D", "A", {}, document} a document inside A. Siblings keep the
// order of the flat list.
struct N {
  std::string ulid;
  std::string parent;  // empty: top level
  std::optional<std::string> section = std::nullopt;
  project_model::NodeKind kind = project_model::NodeKind::folder;
};

// Scans the whole list again for every node. An entry whose parent is not listed is silently left
// out, and a node reachable beneath itself would recurse without end, so such trees must be nested
// by hand.
inline std::vector<project_model::ProjectNode> children_of(const std::vector<N>& nodes,
                                                              const std::string& parent) {
  std::vector<project_model::ProjectNode> out;
  for (const N& n : nodes) {
    if (n.parent != parent) continue;
    project_model::ProjectNode node;
    node.ulid = n.ulid;
    node.kind = n.kind;
    node.path = n.ulid + (n.kind == project_model::NodeKind::folder ? "" : ".md");
    node.section_type = n.section;
    node.children = children_of(nodes, n.ulid);
    out.push_back(std::move(node));
  }
  return out;
}

// Starts from the default layout, so labels and statuses come from there; several tests edit the
// first label or status and rely on their being present.
inline project_model::ProjectLayout layout(const std::vector<N>& nodes,
                                             util_io::RevisionVector rev = {}) {
  project_model::ProjectLayout l = project_model::default_layout();
  l.nodes = children_of(nodes, "");
  l.rev = std::move(rev);
  return l;
}

// Shows ULIDs and nesting only: an empty folder looks like a document, and path, kind and section
// type need checks of their own.
inline std::string outline(const std::vector<project_model::ProjectNode>& nodes) {
  std::string out;
  for (const auto& node : nodes) {
    if (!out.empty()) out += ",";
    out += node.ulid;
    if (!node.children.empty()) out += "(" + outline(node.children) + ")";
  }
  return out;
}

}  // namespace velmora::binder_layout_merge::testing
