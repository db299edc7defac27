// Repairing the binder layout (project.json) against what is really in the project folder:
// excluded entries dropped, identities claimed by the files adopted, duplicates dropped,
// entries whose files are gone for good removed, misplaced entries re-hung, unlisted files
// discovered, and nothing kept deeper than max_node_depth levels (what lies below is left out,
// with a warning naming the folder, so that the layout can always be saved and read back).
// Works on a private copy of the layout; reads the disk, writes nothing.
// Stateless; safe from any thread. May block for the confirmation wait (2 s by default).
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "velmora/project-manager/project_error.hpp"
#include "velmora/project-model/layout.hpp"

namespace velmora::project_manager {

struct MergedLayout {
  project_model::ProjectLayout layout;
  bool pruned = false;      // nodes removed because their files are gone
  bool discovered = false;  // nodes added for unlisted files
  bool repaired = false;    // anything else changed
  bool changed() const { return pruned || discovered || repaired; }
};

struct MergeOptions {
  // Runs once, between noticing missing files and examining them again, so that a file being
  // replaced by another program is not mistaken for a deleted one. Empty: sleep 2 seconds.
  std::function<void()> wait_before_recheck;
};

std::expected<MergedLayout, ProjectError> merge_layout_with_disk(
    const std::filesystem::path& root, const project_model::ProjectLayout& layout,
    const MergeOptions& options = {});

// True when a document, canvas or image lies anywhere below `node`.
bool has_non_folder_descendant(const project_model::ProjectNode& node);

// The first node in pre-order whose normalised path equals `path`, or nullptr.
project_model::ProjectNode* find_node_by_path(std::vector<project_model::ProjectNode>& nodes, std::string_view path);

// Appends `node` to the children of the node whose path is its folder part, or to the top
// level when it has none or no such node exists.
void insert_by_path(std::vector<project_model::ProjectNode>& nodes, project_model::ProjectNode node);

// Nodes for the documents (".md"), canvases (".flow.json") and folders under `root` whose
// project-relative paths are not in `known`, in listing order; files inside known folders are
// returned at the top of the list for insert_by_path to place. Identities come from the files
// (a new ULID when a file claims none, or claims one in `taken`; every id used is added to
// `taken`). A listing failure is an Io error.
std::expected<std::vector<project_model::ProjectNode>, ProjectError> discover_disk_nodes(
    const std::filesystem::path& root, const std::unordered_set<std::string>& known,
    std::unordered_set<std::string>& taken);

// The same for what lies below `folder` (inside `root`) alone: entries directly in it and in
// its known sub-folders at the top of the list, unknown sub-folders with their contents.
std::expected<std::vector<project_model::ProjectNode>, ProjectError> discover_disk_nodes_below(
    const std::filesystem::path& root, const std::filesystem::path& folder,
    const std::unordered_set<std::string>& known, std::unordered_set<std::string>& taken);

}  // namespace velmora::project_manager
