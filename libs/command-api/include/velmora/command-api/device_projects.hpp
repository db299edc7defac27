// The projects kept in the application's own projects folder (list_device_projects_cmd): the
// folder made when missing, its project folders listed and ordered by name. Keeps nothing
// between calls; thread-safe.
#pragma once

#include <expected>
#include <filesystem>
#include <vector>

#include "velmora/command-api/command_error.hpp"
#include "velmora/project-manager/lifecycle.hpp"

namespace velmora::command_api {

// Ordered by their lower-cased names, projects with equal ones in the listing's order. A
// folder that cannot be made is io "projects folder: <reason>"; one that cannot be listed
// holds no projects.
std::expected<std::vector<project_manager::DeviceProject>, CommandError> list_device_projects(
    const std::filesystem::path& dir);

}  // namespace velmora::command_api
