// The product tour's demonstration project: where it lives ("tour-demo/Velmora Tour.velmora" in
// the application-data folder) and its removal, which refuses anything outside the tour folder.
// Failures are plain texts, as the interface shows them. Stateless; callable from any thread.
// Nothing guards against the tour project being the open project while it is deleted.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "velmora/app/folders.hpp"

namespace velmora::app {

inline constexpr std::string_view kTourGuardRefusal = "Refusing to delete path outside tour-demo guard: ";

// Nothing on disk is created or examined.
std::expected<std::filesystem::path, std::string> tour_demo_project_path(const AppFolders& folders);

// Both the path and the tour folder are made canonical where the file system can resolve them
// (unchanged otherwise); a path outside the tour folder, compared by whole components, is
// refused with kTourGuardRefusal and the canonical path. A path that does not exist is success;
// a symbolic link is removed itself, a folder with everything in it; a regular file is refused
// with the system's not-a-directory text.
std::expected<void, std::string> delete_tour_demo_project(const AppFolders& folders,
                                                          const std::filesystem::path& path);

// Whether `path` is `guard` or lies below it, by whole components (empty ones ignored).
bool path_within(const std::filesystem::path& path, const std::filesystem::path& guard);

}  // namespace velmora::app
