// How the binder commands name things on disk: the free title of a new node ("T", "T 2" …),
// the title of a copy ("T Copy", "T Copia 2" …), and the checks that keep every node's file
// name inside the project and visible to later scans. The caller holds the binder state's lock
// so that a name found free stays free until it is used (outside programs aside).
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "velmora/binder-model/binder_tree.hpp"
#include "velmora/command-api/command_error.hpp"

namespace velmora::command_api {

// Highest number tried after the title itself by unique_node_title.
inline constexpr int kMaxTitleCandidates = 10000;

// The first of `title`, "title 2" … "title 10000" whose path, for a node of `kind` under
// `parent`, does not exist under the project folder. An unknown parent is not_found;
// every candidate taken is io "could not find a free filename".
std::expected<std::string, CommandError> unique_node_title(const binder_model::BinderTree& tree,
                                                           const std::optional<std::string>& parent,
                                                           binder_model::NodeKind kind,
                                                           const std::string& title);

// The copy's title in `target_folder`: the title itself when free, else "{title} Copy",
// "{title} Copy 2" … ("Copia" for a locale beginning with "es"). No upper bound.
std::string unique_copy_name(const std::filesystem::path& target_folder, const std::string& title,
                             binder_model::NodeKind kind, std::string_view locale);

// The word unique_copy_name appends: "Copia" when the locale begins with "es", else "Copy".
std::string_view copy_word(std::string_view locale);

// invalid_input unless the stem (disk name or sanitised title) of a document, folder or canvas
// is a storable file name: not empty, not hidden, not "Trash" or "conflicts".
std::expected<void, CommandError> check_title_file_name(std::string_view title);

// invalid_input unless an image's file name, taken as given, is a single storable name: no
// "/" or "\", not "..", not hidden, not "Trash" or "conflicts", not empty.
std::expected<void, CommandError> check_image_file_name(std::string_view file_name);

// The title of an image node named `file_name`: its stem without the last extension, or the
// whole text when the name has no stem.
std::string image_title_from_file_name(std::string_view file_name);

}  // namespace velmora::command_api
