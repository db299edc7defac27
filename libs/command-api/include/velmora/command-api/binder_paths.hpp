// File-system steps shared by the binder node operations: comparing paths, asking whether a
// path exists, moving a node's file or folder without ever replacing another, finding a free
// name in the trash, and the confinement check of a permanent deletion. The caller holds the
// binder state's lock, which is what makes the no-replace fallback safe among our own writes.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_set>
#include <system_error>

#include "velmora/binder-model/binder_tree.hpp"
#include "velmora/command-api/command_error.hpp"

namespace velmora::command_api {

// Byte-equal paths are the same; otherwise they are compared component by component.
bool paths_differ(const std::filesystem::path& a, const std::filesystem::path& b);

// Whether the file system can report the path's metadata (a dangling link counts).
bool path_exists(const std::filesystem::path& path);

// The relative paths (normalize_rel_path text) of the tree's nodes other than `except`. A node
// whose file is missing still holds its path: a second node there would share its file.
std::unordered_set<std::string> node_paths(const binder_model::BinderTree& tree, std::string_view except = {});

// An I/O error of the file system as a command error: kind io, the system's text.
CommandError io_error_to_command_error(const std::error_code& error);

enum class MoveOutcome { moved, nothing_to_move, target_taken };

struct DiskMoveError {
  std::error_code error;
};

// Moves what exists at `from` to `to`, creating `to`'s folders first (a failure there is left
// to the rename to report). Nothing at `from`: nothing_to_move. Something at `to` that is not
// `from` itself: target_taken, and nothing moves. Another failure of the rename is an error.
std::expected<MoveOutcome, DiskMoveError> move_node_on_disk(const std::filesystem::path& from,
                                                            const std::filesystem::path& to);

// A disk name for `node` under which nothing exists in `trash_folder`: its current stem (disk
// name or sanitised title) followed by " 2", " 3" …; images keep their extension after the
// number. The trash is a flat folder, so two trashed nodes of one name must not meet there.
// Nor does any path of `held` (node_paths) name it.
std::string free_trash_disk_name(const std::filesystem::path& trash_folder,
                                 const binder_model::BinderNode& node,
                                 const std::unordered_set<std::string>& held = {});

// Whether a permanent deletion may remove `rel_path` (relative to the project root): it names
// something strictly inside the project, not the root, the Trash folder, the ".velmora" data
// folder (or anything in it), and its containing folder resolves inside the project.
bool may_delete_permanently(const std::filesystem::path& root, const std::filesystem::path& rel_path);

}  // namespace velmora::command_api
