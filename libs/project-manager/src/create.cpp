/*
 * Sets up a new project on disk and returns it opened. The check for an existing project comes
 * before anything is written; then follow the folders, settings, layout, readme and index, and the
 * first failure ends the run with an error. The settings and layout that were saved are moved into
 * the result, so they need not be loaded again.
 */
#include <system_error>

#include "velmora/db-index/index_db.hpp"
#include "velmora/project-manager/lifecycle.hpp"
#include "velmora/project-manager/paths.hpp"
#include "velmora/project-manager/project_cache.hpp"
#include "velmora/util-io/atomic_write.hpp"
#include "velmora/util-io/log.hpp"

namespace velmora::project_manager {

namespace fs = std::filesystem;

namespace {

// symlink_status looks at the link itself, so a link whose target is gone still counts as an entry
// and blocks creation.
bool entry_exists(const fs::path& p) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(p, ec));
}

}  // namespace

std::expected<OpenedProject, ProjectError> create_project(
    const fs::path& root, std::string_view name, const std::optional<std::string>& language,
    const std::optional<fs::path>& cache_dir) {
  // Fresh model files over an existing project would replace the writer's binder, labels,
  // statuses and targets; a project is opened, never created twice.
  if (entry_exists(layout_path(root)) || entry_exists(settings_path(root))) {
    return std::unexpected(ProjectError::already_exists(root));
  }

  std::error_code ec;
  // Each step runs only if the one before succeeded, so ec still holds the first error when it is
  // tested. Folders that exist already are no error.
  fs::create_directories(root, ec);
  if (!ec) fs::create_directories(data_dir(root), ec);
  if (!ec) fs::create_directories(trash_dir(root), ec);
  if (ec) return std::unexpected(ProjectError::io(ec));

  project_model::ProjectSettings settings = project_model::new_project_settings(name);
  // Without a language, or with an empty one, the default from new_project_settings stays.
  if (language && !language->empty()) settings.default_language = *language;
  if (auto saved = project_model::save_settings(root, settings); !saved) {
    return std::unexpected(ProjectError::layout_error(std::move(saved.error())));
  }

  project_model::ProjectLayout layout = project_model::default_layout();
  if (auto saved = project_model::save_layout(root, layout); !saved) {
    return std::unexpected(ProjectError::layout_error(std::move(saved.error())));
  }

  if (auto written = util_io::write_atomic(readme_path(root), readme_text()); !written) {
    return std::unexpected(
        ProjectError::io_with_text(written.error().error, written.error().message()));
  }

  // Left empty and unversioned: the first open rebuilds it.
  auto index = db_index::open_index(index_db_path(root, cache_dir));
  if (!index) return std::unexpected(ProjectError::db_error(std::move(index.error())));

  // Reached only once the index has opened, so a cache directory is not confirmed for a project
  // whose creation failed.
  if (cache_dir) confirm_project_cache(*cache_dir);
  util_io::log_record(util_io::LogRecord{util_io::LogLevel::info,
                                         std::string(lifecycle_log_target),
                                         "create_project ok",
                                         {{"path", root.string()}}});
  return OpenedProject{root, std::move(settings), std::move(layout),
                       std::make_shared<db_index::IndexDb>(std::move(*index))};
}

}  // namespace velmora::project_manager
