// The product tour's demonstration project: where it lives ("tour-demo/Velmora Tour.velmora" in
// the application-data folder) and its removal, which refuses anything outside the tour folder.
// Failures are plain texts, as the interface shows them. Stateless; callable from any thread.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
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
// with the system's not-a-directory text. `before_removal`, when given, is told the canonical
// folder just before it is removed (the command lets an open project inside it go).
std::expected<void, std::string> delete_tour_demo_project(
    const AppFolders& folders, const std::filesystem::path& path,
    const std::function<void(const std::filesystem::path&)>& before_removal = {});

// Whether `path` is `guard` or lies below it, by whole components (empty ones ignored).
bool path_within(const std::filesystem::path& path, const std::filesystem::path& guard);

}  // namespace velmora::app
