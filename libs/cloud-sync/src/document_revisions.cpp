#include "velmora/cloud-sync/document_revisions.hpp"

#include "velmora/document-io/document.hpp"
#include "velmora/project-manager/paths.hpp"
#include "velmora/util-io/file_read.hpp"

namespace velmora::cloud_sync {

namespace {

void collect(const std::filesystem::path& root,
             const std::vector<project_model::ProjectNode>& nodes,
             const std::set<std::string>& wanted, binder_layout_merge::DocumentRevisions& out) {
  for (const project_model::ProjectNode& node : nodes) {
    // The layouts come from other machines too: a path leading out of the project is not read
    // (a device that never ends, a pipe that never answers).
    if (node.kind == project_model::NodeKind::document && wanted.contains(node.ulid) &&
        !project_manager::node_path_leads_outside(node.path)) {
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
