// The revision vectors of the documents a layout places: what lets the layout merge tell an
// edited document from an untouched one. Reads files only; safe from any thread.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "velmora/binder-layout-merge/merge_layouts.hpp"
#include "velmora/project-model/layout.hpp"

namespace velmora::cloud_sync {

// Node ULID → the `rev` of its document's front matter, for the document nodes (at any depth,
// under any kind of node) whose ULID is wanted. A document that cannot be read or parsed, or
// whose path is absolute or goes through "..", gets no entry (the merge counts it as an empty
// vector); a repeated ULID keeps the last one read.
binder_layout_merge::DocumentRevisions collect_document_revisions(
    const std::filesystem::path& root, const std::vector<project_model::ProjectNode>& nodes,
    const std::set<std::string>& wanted);

}  // namespace velmora::cloud_sync
