/*
 * Copies the open project's root out under the project lock; a failed lock and a missing project
 * both come back as errors.
 */
#include "velmora/command-api/state_access.hpp"

namespace velmora::command_api {

std::expected<std::filesystem::path, CommandError> open_binder_root(BinderState& binder) {
  auto project = lock_state(binder.project);
  if (!project) return std::unexpected(std::move(project.error()));
  if (!(*project)->has_value()) return std::unexpected(no_project_open());
  return (**project)->root;
}

}  // namespace velmora::command_api
