// Saving the binder tree into the project's project.json: the layout nodes of one level, the
// save that leaves an unchanged file alone (no write, no revision stamp), and the form the node
// commands use, which turns a failure into one command error. The caller holds the binder
// state's lock; the file is written atomically.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "velmora/binder-model/binder_tree.hpp"
#include "velmora/command-api/command_error.hpp"
#include "velmora/project-model/layout.hpp"

namespace velmora::command_api {

inline constexpr std::string_view kBinderTreeLogTarget = "command_api::binder_tree";
inline constexpr std::string_view kStructureSaveFailed =
    "could not save the project structure (project.json)";

// The layout records of one level (nullopt: the top level) with their children: reachable,
// untrashed nodes of that parent, by `order` (stable), each identifier once.
std::vector<project_model::ProjectNode> build_layout_nodes(
    const binder_model::BinderTree& tree, const std::optional<std::string>& parent);

enum class LayoutSaveOutcome {
  written,
  unchanged,     // the file already held exactly these bytes
  unparseable,   // project.json does not parse; left untouched
  unreadable,    // project.json exists but could not be read; left untouched
  write_failed,
};

// The full outcome, for callers and tests that need to tell the cases apart. Every outcome but
// `written` and `unchanged` logs one warning under command_api::binder_tree.
LayoutSaveOutcome save_binder_layout_outcome(const binder_model::BinderTree& tree);

// False when the file could not be written, or exists but could not be read or parsed: it is
// left untouched and the binder then lives only in memory, so the change must not be reported
// as saved (the next open repairs the layout against the disk, keeping a copy of the file).
bool save_binder_layout(const binder_model::BinderTree& tree);

// save_binder_layout, a false answer becoming io "could not save the project structure
// (project.json)".
std::expected<void, CommandError> save_binder_structure(const binder_model::BinderTree& tree);

}  // namespace velmora::command_api
