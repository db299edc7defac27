/*
 * Turns the layout tree into a flat list, parents before their children, and that list into a map
 * from path to id.
 */
#include "velmora/project-manager/rebuild.hpp"
#include "velmora/project-model/layout.hpp"

namespace velmora::project_manager {
namespace {

void flatten(const std::vector<project_model::ProjectNode>& nodes, const std::optional<std::string>& parent,
             std::vector<LayoutEntry>& out) {
  for (const auto& node : nodes) {
    out.push_back({node.path, node.ulid, node.section_type, std::string(to_string(node.kind)), parent});
    flatten(node.children, node.ulid, out);
  }
}

}  // namespace

std::vector<LayoutEntry> layout_entries(const std::filesystem::path& root) {
  std::vector<LayoutEntry> entries;
  auto layout = project_model::load_layout(root);
  // A layout that fails to load gives the same empty list as one without nodes.
  if (!layout) return entries;
  flatten(layout->nodes, std::nullopt, entries);
  return entries;
}

LayoutPathMap layout_path_map(std::span<const LayoutEntry> entries) {
  LayoutPathMap map;
  // When two entries share a path, the later one wins.
  for (const auto& entry : entries) map.insert_or_assign(entry.path, entry.ulid);
  return map;
}

}  // namespace velmora::project_manager
