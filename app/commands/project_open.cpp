// The open and create commands hand their project to the command layer's open routine.
#include "velmora/app/commands/project_open.hpp"

#include "velmora/app/commands/core_services.hpp"
#include "velmora/command-api/project_open.hpp"

namespace velmora::app {

void open_project_folder(App& app, project_manager::OpenedProject project,
                         const std::optional<std::filesystem::path>& cache_dir) {
  command_api::open_project_folder(core_services(app), project_states(app), std::move(project), cache_dir);
}

}  // namespace velmora::app
