#include "velmora/cloud-sync/document_revisions.hpp"

#include <algorithm>

#include "velmora/document-io/document.hpp"
#include "velmora/project-manager/paths.hpp"
#include "velmora/util-io/file_read.hpp"

namespace velmora::cloud_sync {

namespace {

// The layouts come from other machines too: an absolute path, or one through "..", would have
// the merge read a file that is not in the project (a device that never ends, a pipe that never
// answers). The project open leaves such nodes out by the same rule.
bool leads_outside(std::string_view path) {
  const std::filesystem::path p{std::string(path)};
  if (p.has_root_path()) return true;
  return std::any_of(p.begin(), p.end(),
                     [](const std::filesystem::path& part) { return part == ".."; });
}

void collect(const std::filesystem::path& root,
             const std::vector<project_model::ProjectNode>& nodes,
             const std::set<std::string>& wanted, binder_layout_merge::DocumentRevisions& out) {
  for (const project_model::ProjectNode& node : nodes) {
    if (node.kind == project_model::NodeKind::document && wanted.contains(node.ulid) &&
        !leads_outside(node.path)) {
      // Read and parsed without the reader's warning: a document that is missing or broken is
      // simply left out, and the merge counts it as unedited.
      const auto path = project_manager::node_path(root, node.path);
      if (auto bytes = util_io::read_file_bytes(path)) {
        if (auto doc = document_io::parse_document_text(*bytes, path)) {
          out.insert_or_assign(node.ulid, std::move(doc->meta.rev));
        }
      }
    }
    collect(root, node.children, wanted, out);
  }
}

}  // namespace

binder_layout_merge::DocumentRevisions collect_document_revisions(
    const std::filesystem::path& root, const std::vector<project_model::ProjectNode>& nodes,
    const std::set<std::string>& wanted) {
  binder_layout_merge::DocumentRevisions out;
  collect(root, nodes, wanted, out);
  return out;
}

}  // namespace velmora::cloud_sync
