// The names a project travels under: its display name, the folder name it is synchronised and
// downloaded under (kept inside the folder meant to hold it), and the free name for a local
// version set aside when the writer keeps the remote one. Stateless; safe from any thread.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace velmora::cloud_sync {

// The settings' `name` when it loads and is not empty, else the folder's own name without an
// exact ".velmora" suffix ("" for a root without a final name).
std::string project_display_name(const std::filesystem::path& root);

// The name made safe as one folder name: / \ : * ? " < > | and NUL become spaces, runs of
// Unicode white space collapse to one space and the ends are trimmed; an empty result, or one
// made only of dots (which would name the folder itself or its parent), becomes "Project".
std::string safe_project_name(std::string_view project_name);

// "{remote}:{base}/{folder}", refused when `folder` is not one plain folder name inside the
// base (empty, "." or "..", or holding a separator or NUL).
std::expected<std::string, std::string> remote_project_path(std::string_view remote_name,
                                                            std::string_view remote_base,
                                                            std::string_view folder);

// The local folder of a download: "<parent>/<safe name>.velmora" for attempt 1, else
// "<parent>/<safe name>_<attempt>.velmora"; refused unless it is a folder directly inside
// `parent`.
std::expected<std::filesystem::path, std::string> download_folder_path(
    const std::filesystem::path& parent, std::string_view project_name, std::size_t attempt);

// The first of "<folder>/<name>.before-keep-theirs", "<folder>/<name>.before-keep-theirs.2",
// ".3", … at which nothing exists (not even a dangling link); <name> is the final name of
// `target`.
std::filesystem::path before_keep_theirs_path(const std::filesystem::path& folder,
                                              const std::filesystem::path& target);

}  // namespace velmora::cloud_sync
