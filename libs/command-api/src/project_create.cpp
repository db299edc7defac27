/*
 * Creates a project folder with its initial files, refusing a root where a layout or settings file
 * already exists. That check comes first, so a refused call creates nothing on disk.
 */
#include "velmora/command-api/project_create.hpp"

#include <system_error>
#include <utility>

#include "velmora/project-manager/paths.hpp"
#include "velmora/project-manager/project_error.hpp"

namespace velmora::command_api {

namespace fs = std::filesystem;
namespace pm = project_manager;

namespace {

std::optional<CommandError> refuse_existing_project(const fs::path& root) {
  for (const fs::path& file : {pm::layout_path(root), pm::settings_path(root)}) {
    std::error_code ec;
    // symlink_status does not follow links, so even a dangling link at either path counts as an
    // existing project. An entry whose status cannot be read does not cause a refusal here.
    if (fs::symlink_status(file, ec).type() != fs::file_type::not_found && !ec) {
      return CommandError::io(pm::ProjectError::already_exists(root).message());
    }
  }
  return std::nullopt;
}

}  // namespace

std::expected<CreatedProject, CommandError> create_project_at(
    const fs::path& root, const std::string& name, const std::optional<std::string>& language,
    const std::function<std::optional<fs::path>(const fs::path&)>& cache_dir_of) {
  if (auto refused = refuse_existing_project(root)) return std::unexpected(std::move(*refused));
  std::error_code ec;
  fs::create_directories(root, ec);
  if (ec) return std::unexpected(CommandError::io(ec.message()));
  // Asked for only once the root folder exists; the same value goes to create_project and back to
  // the caller.
  std::optional<fs::path> cache = cache_dir_of(root);
  auto created = pm::create_project(root, name, language, cache);
  if (!created) return std::unexpected(CommandError::io(created.error().message()));
  return CreatedProject{std::move(*created), std::move(cache)};
}

}  // namespace velmora::command_api
