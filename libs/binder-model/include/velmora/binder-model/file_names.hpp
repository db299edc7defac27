// File names of binder nodes: the sanitiser that turns a title into a file or folder name,
// the image extensions, and the one list of names the project store never treats as binder
// content at any depth. Rebuild, layout repair, the watcher and the node commands all ask
// here so that they agree on what is excluded. Pure functions; thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace velmora::binder_model {

// Folder of trashed nodes at the top of the project.
inline constexpr std::string_view trash_folder_name = "Trash";
// Folder in which outside synchronisation tools leave conflict copies.
inline constexpr std::string_view conflicts_folder_name = "conflicts";
// Top-level folder that holds the story bible.
inline constexpr std::string_view bible_folder_name = "StoryBible";

// Trims Unicode white space, replaces NUL " * / : < > ? \ | by '-', then strips '.' from both
// ends. No length limit; the result may be empty (check it with is_storable_file_name).
std::string sanitize_file_name(std::string_view text);

// True for exactly "png", "jpg", "gif", "webp" and "jpeg", compared byte for byte.
bool is_image_extension(std::string_view extension);

// True for one path component that is never binder content: a name beginning with '.'
// (which covers "." and ".."), "Trash" or "conflicts".
bool is_excluded_name(std::string_view name);

// True when any '/'-separated component of a project-relative path is excluded. Empty
// components (from a leading, trailing or doubled '/') are not names and are passed over.
bool is_excluded_path(std::string_view rel_path);

// True when `name` can be a binder node's own file or folder name: not empty, a single path
// component (no '/' and no NUL) and not excluded. Commands refuse a title whose sanitised
// name fails this, since the node would be invisible to every later scan of the folder.
bool is_storable_file_name(std::string_view name);

}  // namespace velmora::binder_model
