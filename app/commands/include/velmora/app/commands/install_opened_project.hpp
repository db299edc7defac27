// Making a created or opened project the open project of the per-project states. Runs on the
// caller's thread; takes each state's lock in turn and goes ahead on a poisoned one.
#pragma once

#include <filesystem>
#include <optional>

#include "velmora/app/app.hpp"
#include "velmora/project-manager/lifecycle.hpp"

namespace velmora::app {

void install_opened_project(App& app, project_manager::OpenedProject project,
                         const std::optional<std::filesystem::path>& cache_dir);

}  // namespace velmora::app
