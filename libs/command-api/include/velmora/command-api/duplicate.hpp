// Duplicating a binder node with everything below it: new identifiers everywhere, files written
// afresh (documents keep their front matter apart from id and title, canvases get their header
// rewritten), one index row per copy, the layout saved once. Nothing existing is overwritten,
// and a failed copy removes what it created (files, folders, tree nodes and index rows) and
// nothing else. The binder lock is held across the copy; the search lock is taken inside it.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "velmora/binder-model/binder_tree.hpp"
#include "velmora/command-api/command_error.hpp"
#include "velmora/command-api/project_states.hpp"

namespace velmora::command_api {

// What the copies are: the scope written into their index rows, and whether copied folders get
// a .folder.json.
struct DuplicateScope {
  std::string scope = "manuscript";
  bool folder_meta = false;
};

// Where the copy goes: a parent node (none: the top level), or for the story bible a
// project-relative folder path resolved with ensure_folder_path.
struct DuplicateTarget {
  std::optional<std::string> parent_ulid;
  std::optional<std::string> bible_folder_path;
};

// duplicate_node_cmd for the manuscript: the new ULID of the copy's top node. The copies' files
// are recorded in `own_writes` (when given) as the application's own writes.
std::expected<std::string, CommandError> duplicate_node(BinderState& binder, SearchState& search,
                                                        const std::string& src_ulid,
                                                        const std::optional<std::string>& target_parent,
                                                        std::string_view locale,
                                                        fs_watcher::OwnWriteRegistry* own_writes = nullptr);

std::expected<std::string, CommandError> duplicate_subtree(BinderState& binder, SearchState& search,
                                                           const std::string& src_ulid,
                                                           const std::string& copy_title,
                                                           const DuplicateScope& scope,
                                                           const DuplicateTarget& target,
                                                           fs_watcher::OwnWriteRegistry* own_writes = nullptr);

// The folder node at a project-relative folder path, inserting missing folder nodes into the
// tree (not on disk) and setting `created` when it does; none for an empty path.
std::optional<std::string> ensure_folder_path(binder_model::BinderTree& tree, std::string_view folder_path,
                                              bool& created);

}  // namespace velmora::command_api
