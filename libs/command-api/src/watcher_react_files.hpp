// The file look-ups of the watcher reactions: whether a path can still be examined, and a
// file's whole text. Stateless; thread-safe.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace velmora::command_api::watcher_react_detail {

// False when the file system cannot report the path's metadata (it is gone).
bool can_examine(const std::filesystem::path& path);

// The file's bytes when they are UTF-8 text; the system's reason otherwise.
std::expected<std::string, std::string> read_text_file(const std::filesystem::path& path);

}  // namespace velmora::command_api::watcher_react_detail
