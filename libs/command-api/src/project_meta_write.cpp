/*
 * Saves an edited ProjectMeta by loading the layout and the settings, overwriting the fields it
 * covers and writing both back. Loading first is what keeps the values ProjectMeta does not carry,
 * such as the layout's nodes. The layout is saved before the settings, so an error from the second
 * save comes with the new layout already stored.
 */
#include "velmora/command-api/project_meta_write.hpp"

#include <filesystem>
#include <system_error>

#include "velmora/command-api/state_access.hpp"
#include "velmora/project-manager/paths.hpp"

namespace velmora::command_api {

namespace fs = std::filesystem;
namespace pm = project_manager;

namespace {

// Only a certain "not found" counts. A dangling link or a path that cannot be examined is left to
// load_settings, so its error is reported instead of defaults being written.
bool file_missing(const fs::path& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() == fs::file_type::not_found;
}

}  // namespace

std::expected<void, CommandError> write_project_meta(BinderState& binder, const ProjectMeta& meta) {
  auto project = lock_state(binder.project);
  if (!project) return std::unexpected(std::move(project.error()));
  if (!(*project)->has_value()) return std::unexpected(no_project_open());
  const fs::path& root = (**project)->root;

  auto layout = project_model::load_layout(root);
  if (!layout) return std::unexpected(CommandError::io(layout.error().message()));
  // A project without a settings file starts from new ones named after its folder: a root of
  // /books/Novel gives "Novel".
  std::expected<project_model::ProjectSettings, project_model::LayoutError> settings =
      file_missing(pm::settings_path(root)) ? project_model::new_project_settings(root.filename().string()) : project_model::load_settings(root);
  if (!settings) return std::unexpected(CommandError::io(settings.error().message()));

  layout->labels = meta.labels;
  layout->statuses = meta.statuses;
  layout->font = meta.font;
  layout->word_target = meta.word_target;
  layout->word_deadline = meta.word_deadline;
  layout->writing_mode = meta.writing_mode;
  layout->typography = meta.typography;
  layout->compile_options = meta.compile_options;
  if (auto saved = project_model::save_layout(root, *layout); !saved) {
    return std::unexpected(CommandError::io(saved.error().message()));
  }

  const ProjectIdentity& id = meta.identity;
  settings->default_language = meta.default_language;
  // An empty name keeps the stored one. The other fields are copied even when empty, which is how
  // they are cleared.
  if (!id.name.empty()) settings->name = id.name;
  settings->author = id.author;
  settings->subtitle = id.subtitle;
  settings->author_full_name = id.author_full_name;
  settings->author_sort = id.author_sort;
  settings->publisher = id.publisher;
  settings->description = id.description;
  settings->copyright = id.copyright;
  settings->keywords = id.keywords;
  settings->created = id.created;
  if (auto saved = project_model::save_settings(root, *settings); !saved) {
    return std::unexpected(CommandError::io(saved.error().message()));
  }
  return {};
}

}  // namespace velmora::command_api
