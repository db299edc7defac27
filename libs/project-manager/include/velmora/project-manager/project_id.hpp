// The project id and its marker: an empty file ".velmora-id-<id>" at the top of the project
// folder whose name carries the id that names the project's per-machine cache folder.
// Stateless; no locks. Two processes creating a marker at once may both write one; the next
// call keeps the smaller id and deletes the other marker, so every machine converges.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::project_manager {

// 1 to 64 characters, each an ASCII letter, an ASCII digit, '-' or '_'.
bool is_valid_project_id(std::string_view id);

// The id a file name ".velmora-id-<id>" carries, when it is a valid one.
std::optional<std::string_view> project_id_of_marker_name(std::string_view name);

// The project's id: the smallest valid marker id in byte order (the other markers deleted),
// or a new ULID whose marker is written now. None when the folder cannot be listed or the
// marker cannot be written (both logged).
std::optional<std::string> write_project_id_marker(const std::filesystem::path& root);
// The same; `created` tells whether the marker was written by this call.
std::optional<std::string> write_project_id_marker(const std::filesystem::path& root, bool& created);

}  // namespace velmora::project_manager
