// Creating a project in a folder the writer chose (create_project_cmd): the folder made, its
// per-machine cache folder resolved, and the project store's create. Keeps nothing between
// calls; thread-safe for different folders.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "velmora/command-api/command_error.hpp"
#include "velmora/project-manager/lifecycle.hpp"

namespace velmora::command_api {

struct CreatedProject {
  project_manager::OpenedProject project;
  std::optional<std::filesystem::path> cache_dir;
};

// A folder already holding project.json or settings.json is refused (io, the store's "already
// exists" text) before anything is written: resolving the cache folder would plant an id marker
// in the writer's project. Then the folder is made (io with the system's reason), `cache_dir_of`
// resolves its cache folder, and the store creates the project (io with its error text).
std::expected<CreatedProject, CommandError> create_project_at(
    const std::filesystem::path& root, const std::string& name, const std::optional<std::string>& language,
    const std::function<std::optional<std::filesystem::path>(const std::filesystem::path&)>& cache_dir_of);

}  // namespace velmora::command_api
