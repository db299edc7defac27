/*
 * Hands the App's data folder, or the message saying why there is none, to
 * project_manager::project_cache_dir, which settles the answer in both cases.
 */
#include "velmora/app/project_cache_in_app_data.hpp"

#include "velmora/app/app.hpp"
#include "velmora/project-manager/project_cache.hpp"

namespace velmora::app {

std::optional<std::filesystem::path> project_cache_in_app_data(App& app, const std::filesystem::path& root) {
  auto data = app.folders().data_dir();
  std::expected<std::filesystem::path, std::string> dir =
      data ? std::expected<std::filesystem::path, std::string>(*data)
           : std::unexpected(data.error().message);
  return project_manager::project_cache_dir(dir, root);
}

}  // namespace velmora::app
