/*
 * Saves the binder tree to project.json as nested nodes. The existing file is read first so that
 * its other settings survive, and a file that cannot be read or parsed is left alone. The new
 * layout is rendered and compared with the old text, and only a real change gets a new revision
 * and is written. The detailed outcome is then narrowed to a bool and to a command error for
 * callers that need less.
 */
#include "velmora/command-api/layout_save.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <system_error>

#include "velmora/binder-model/rel_path.hpp"
#include "velmora/document-revision/installation_identity.hpp"
#include "velmora/document-revision/revision.hpp"
#include "velmora/project-manager/paths.hpp"
#include "velmora/util-io/file_read.hpp"
#include "velmora/util-io/log.hpp"

namespace velmora::command_api {

namespace bm = binder_model;
namespace pm = project_manager;
namespace fs = std::filesystem;

namespace {

using Levels = std::map<std::optional<std::string>, std::vector<const bm::BinderNode*>>;

// Builds the nodes under one parent and calls itself for each node's children; a parent without an
// entry in the map gives an empty list, which ends the recursion.
std::vector<project_model::ProjectNode> build_level(const bm::BinderTree& tree, const Levels& levels,
                                         const std::optional<std::string>& parent) {
  std::vector<project_model::ProjectNode> out;
  const auto found = levels.find(parent);
  if (found == levels.end()) return out;
  std::vector<const bm::BinderNode*> level = found->second;
  // A stable sort keeps nodes of equal order in their flattened sequence: A(2), B(1), C(1) becomes
  // B, C, A on each save. An unstable order could make an unchanged binder look changed.
  std::stable_sort(level.begin(), level.end(),
                   [](const bm::BinderNode* a, const bm::BinderNode* b) { return a->order < b->order; });
  std::set<std::string_view> seen;
  for (const bm::BinderNode* node : level) {
    // A ulid repeated within one level is written once, and the first in sorted order wins. The
    // set holds views into the nodes' own strings, so the nodes must outlive it.
    if (!seen.insert(node->ulid).second) continue;
    project_model::ProjectNode record;
    record.ulid = node->ulid;
    record.kind = node->kind;
    // A node for which no disk path is found is still saved, with its path left at the default.
    if (auto rel = bm::node_disk_path(tree, node->ulid)) record.path = bm::normalize_rel_path({}, *rel);
    record.children = build_level(tree, levels, node->ulid);
    record.section_type = node->section_type;
    out.push_back(std::move(record));
  }
  return out;
}

}  // namespace

// The tree is flattened once and grouped by parent link, so that a save costs one walk rather
// than one walk per level.
std::vector<project_model::ProjectNode> build_layout_nodes(const bm::BinderTree& tree,
                                                const std::optional<std::string>& parent) {
  // Owns the nodes that the map points to, so it must stay alive and unmodified until build_level
  // returns.
  const std::vector<bm::BinderNode> flat = bm::flatten_tree(tree);
  Levels levels;
  for (const bm::BinderNode& node : flat) {
    // A trashed node gets no record, so its children are never reached either, even if they are
    // not marked as trashed themselves.
    if (!node.trashed) levels[node.parent_ulid].push_back(&node);
  }
  return build_level(tree, levels, parent);
}

LayoutSaveOutcome save_binder_layout_outcome(const bm::BinderTree& tree) {
  const fs::path file = pm::layout_path(tree.root);
  auto read = util_io::read_file_bytes(file);

  project_model::ProjectLayout layout;
  // Only a missing file may start from the defaults. Doing so after another read error would
  // replace the user's settings with them.
  if (!read && read.error() == std::errc::no_such_file_or_directory) {
    layout = project_model::default_layout();
  } else if (!read) {
    // A folder named project.json opens but cannot be read (EISDIR).
    util_io::log_warn(kBinderTreeLogTarget,
                      "save_layout: could not read project.json ({}) — refusing to overwrite it",
                      read.error().message());
    return LayoutSaveOutcome::unreadable;
  } else {
    auto parsed = project_model::parse_project_layout(*read);
    if (!parsed) {
      util_io::log_warn(kBinderTreeLogTarget,
                        "save_layout: project.json is unparseable ({}) — refusing to overwrite it",
                        parsed.error().message());
      return LayoutSaveOutcome::unparseable;
    }
    layout = std::move(*parsed);
  }

  // Only the nodes and the version are replaced; the other parsed fields carry over.
  layout.nodes = build_layout_nodes(tree, std::nullopt);
  layout.version = 1;

  // Rendered while the layout still has its old revision; stamping first would make the text
  // differ each time. With no earlier file there is nothing to compare, so the save goes ahead.
  if (read) {
    std::string rendered;
    if (auto status = project_model::write_project_layout_json(layout, rendered); !status) {
      util_io::log_warn(kBinderTreeLogTarget, "save_layout: failed to write project.json: {}",
                        status.error().message());
      return LayoutSaveOutcome::write_failed;
    }
    // An unchanged binder must not stamp a revision: other machines would see a new version.
    if (rendered == *read) return LayoutSaveOutcome::unchanged;
  }

  // The new revision is derived from the one just read and this installation's id, so the old
  // value must still be in the layout here.
  layout.rev = document_revision::stamp_revision(layout.rev, document_revision::installer_id());
  if (auto saved = project_model::save_layout(tree.root, layout); !saved) {
    util_io::log_warn(kBinderTreeLogTarget, "save_layout: failed to write project.json: {}",
                      saved.error().message());
    return LayoutSaveOutcome::write_failed;
  }
  return LayoutSaveOutcome::written;
}

bool save_binder_layout(const bm::BinderTree& tree) {
  switch (save_binder_layout_outcome(tree)) {
    case LayoutSaveOutcome::written:
    // Nothing was written, but the file already matches the tree, so this counts as success.
    case LayoutSaveOutcome::unchanged:
      return true;
    case LayoutSaveOutcome::unparseable:
    case LayoutSaveOutcome::unreadable:
    case LayoutSaveOutcome::write_failed:
      return false;
  }
  return false;
}

std::expected<void, CommandError> save_binder_structure(const bm::BinderTree& tree) {
  // The specific cause is only logged; the caller gets one general IO error for all three
  // failures.
  if (!save_binder_layout(tree)) return std::unexpected(CommandError::io(std::string(kStructureSaveFailed)));
  return {};
}

}  // namespace velmora::command_api
