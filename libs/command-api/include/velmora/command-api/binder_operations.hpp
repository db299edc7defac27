// The binder node operations of the open project: create, rename, move, trash, restore, delete
// for good and set a section type. Each keeps the binder tree, the files on disk, project.json
// and the index in step, holds the binder state's lock for its tree, disk and project.json
// work, and takes the search state's lock only after releasing it. None emits an event: the
// reply is the only report. Safe to call from any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "velmora/command-api/binder_records.hpp"
#include "velmora/command-api/command_error.hpp"
#include "velmora/command-api/project_states.hpp"

namespace velmora::command_api {

inline constexpr std::string_view kBinderCommandsLogTarget = "velmora_app::commands::binder";

// The argument record of create_node.
struct CreateNodeArgs {
  std::optional<std::string> parent_ulid;
  std::string kind;   // "document", "folder", "canvas", "image"; any other text: a document
  std::string title;  // for an image, its file name
  std::optional<std::string> canvas_kind;  // none: "relationship-map"

  bool operator==(const CreateNodeArgs&) const = default;
};

// "document", "folder", "canvas" and "image" exactly; anything else is a document.
binder_model::NodeKind node_kind_from_text(std::string_view kind);

// The new file is recorded in `own_writes` (when given) as the application's own write, so that
// the watcher does not announce it as an outside change.
std::expected<BinderNodeDto, CommandError> create_binder_node(BinderState& binder,
                                                              const CreateNodeArgs& args,
                                                              fs_watcher::OwnWriteRegistry* own_writes = nullptr);
// Rename, move, trash and restore: the node's file, when it still holds what the index last
// read or wrote of it, is recorded in `own_writes` (when given) under its new name, so that the
// watcher does not announce its arrival there as an outside change. A file changed by another
// program meanwhile is not: that change is still announced.
std::expected<BinderNodeDto, CommandError> rename_binder_node(BinderState& binder,
                                                              SearchState& search,
                                                              const std::string& ulid,
                                                              const std::string& new_title,
                                                              fs_watcher::OwnWriteRegistry* own_writes = nullptr);
// `new_order` counts positions in the new parent's list without the moved node; past the end
// appends.
std::expected<NodePathChangeDto, CommandError> move_binder_node(
    BinderState& binder, SearchState& search, const std::string& ulid,
    const std::optional<std::string>& new_parent, std::uint64_t new_order,
    fs_watcher::OwnWriteRegistry* own_writes = nullptr);

std::expected<NodePathChangeDto, CommandError> move_to_trash(BinderState& binder,
                                                             SearchState& search,
                                                             const std::string& ulid,
                                                             fs_watcher::OwnWriteRegistry* own_writes = nullptr);
std::expected<NodePathChangeDto, CommandError> restore_from_trash(BinderState& binder,
                                                                  SearchState& search,
                                                                  const std::string& ulid,
                                                                  fs_watcher::OwnWriteRegistry* own_writes = nullptr);

// Removes the node's files (never the project root, Trash, .velmora or anything outside the
// project), the node, and the index rows of it and its untrashed descendants. The rows are
// purged even when the node is unknown to the tree.
std::expected<void, CommandError> delete_node_permanently(BinderState& binder, SearchState& search,
                                                          const std::string& ulid);

// Free text, stored as given; none clears it.
std::expected<void, CommandError> set_section_type(BinderState& binder, SearchState& search,
                                                   const std::string& ulid,
                                                   const std::optional<std::string>& section_type);

// The node's index row follows a path change: disk_path, the title when given, and the scope
// from the path. Never fails the caller; a poisoned lock, no index, a missing row or a failed
// write leave the row as it was.
void sync_node_index_row(SearchState& search, const std::string& ulid, const std::string& new_rel_path,
                         const std::optional<std::string>& new_title);

// The start node and its untrashed descendants, pre-order, as (identifier, parent) pairs; empty
// for an unknown or trashed start.
std::vector<std::pair<std::string, std::optional<std::string>>> collect_live_subtree(
    const binder_model::BinderTree& tree, const std::string& ulid);

}  // namespace velmora::command_api
