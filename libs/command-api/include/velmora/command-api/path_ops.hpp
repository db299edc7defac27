// Path operations shared by the document road, the binder operations, the watcher reactions and
// the merge of an outside version: comparing paths, matching a node's disk path, finding the
// folder node above a path, the names the watcher leaves alone, and the confinement of a path
// given by a caller (the interface or an outside agent) to the open project. Functions over
// path text (the tree is read, never changed; callers hold the binder lock), except that the
// write confinement resolves links on disk; thread-safe.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "velmora/binder-model/binder_tree.hpp"
#include "velmora/command-api/command_error.hpp"

namespace velmora::command_api {

// Equal text, or equal component by component.
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);

// Whether the node's disk path, normalised, equals `rel_path` byte for byte; false for an
// unknown node.
bool node_path_equals(const binder_model::BinderTree& tree, std::string_view ulid,
                      std::string_view rel_path);

// The ULID of the nearest node whose disk path is a parent folder of `rel_path`, or none.
std::optional<std::string> find_ancestor_folder(const binder_model::BinderTree& tree,
                                                std::string_view rel_path);

// Paths the watcher leaves alone: a component beginning with '.', a path exactly "Trash" or
// "conflicts", anything under "Trash/", "conflicts/" or "StoryBible/assets/". Leading '/' ignored.
bool is_ignored_path(std::string_view rel_path);

// The same text as binder_model::sanitize_file_name.
std::string title_to_file_stem(std::string_view title);

// A caller's path resolved against the open project.
struct ConfinedPath {
  std::filesystem::path disk_path;  // what the file operation uses
  std::string rel_path;             // project-relative, "/"-separated (index rows, events)
};

// The text check on a path handed in by a caller, after lexical normalisation (no file-system
// access, so links inside the project keep working): a relative path must not climb out of the
// project with "..", an absolute one must lie inside `root`. Refusals are invalid_input
// "Path is outside the project: {path}". An empty path, or one naming the root itself, is
// invalid_input "Not a document path: {path}".
std::expected<ConfinedPath, CommandError> confine_to_project(const std::filesystem::path& root,
                                                             std::string_view path);

// The check on a path a caller wants to write a document to; reads use confine_to_project
// alone. After that check (its refusals unchanged), the file system decides: the path's folder
// resolved through every link, and the file a link at the path leads to, must lie inside the
// project's resolved root, else invalid_input "Path is outside the project: {path}"; the path
// and the file it resolves to must end in ".md" and lie neither in ".velmora/" nor in
// "conflicts/", else invalid_input "Not a document path: {path}". The answer's disk_path is
// the file that is written (a link's target; the link stays a link), spelt under `root`;
// rel_path is the path as the caller named it, as the binder knows it.
std::expected<ConfinedPath, CommandError> confine_write_target(const std::filesystem::path& root,
                                                               std::string_view path);

}  // namespace velmora::command_api
