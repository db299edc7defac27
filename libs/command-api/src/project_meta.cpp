/*
 * Reads the details of the open project into one ProjectMeta and, apart from that, turns the
 * loosely typed "tags" entry of a document into plain strings. Layout and settings are loaded from
 * the project root on each call rather than taken from the open binder, and both loads must
 * succeed before anything is filled in. With no project open the read ends in an error.
 */
#include "velmora/command-api/project_meta.hpp"

#include "velmora/command-api/state_access.hpp"

namespace velmora::command_api {

std::expected<ProjectMeta, CommandError> read_project_meta(BinderState& binder) {
  auto project = lock_state(binder.project);
  if (!project) return std::unexpected(std::move(project.error()));
  if (!(*project)->has_value()) return std::unexpected(no_project_open());
  // A reference into the locked state, so project has to stay alive until both loads are done.
  const auto& root = (**project)->root;

  auto layout = project_model::load_layout(root);
  if (!layout) return std::unexpected(CommandError::io(layout.error().message()));
  auto settings = project_model::load_settings(root);
  if (!settings) return std::unexpected(CommandError::io(settings.error().message()));

  ProjectMeta meta;
  meta.labels = std::move(layout->labels);
  meta.statuses = std::move(layout->statuses);
  meta.font = std::move(layout->font);
  meta.word_target = layout->word_target;
  meta.word_deadline = std::move(layout->word_deadline);
  meta.writing_mode = layout->writing_mode;
  meta.typography = std::move(layout->typography);
  meta.default_language = std::move(settings->default_language);
  // Filled by position: the order must follow the members of ProjectIdentity, since two swapped
  // neighbours of one type would still compile.
  meta.identity = ProjectIdentity{std::move(settings->name),        std::move(settings->author),
                                  std::move(settings->subtitle),    std::move(settings->author_full_name),
                                  std::move(settings->author_sort), std::move(settings->publisher),
                                  std::move(settings->description), std::move(settings->copyright),
                                  std::move(settings->keywords),    std::move(settings->created)};
  meta.compile_options = std::move(layout->compile_options);
  return meta;
}

// Takes a single string or a sequence; a missing key or another shape gives an empty list. Order
// and duplicates are kept and empty strings dropped, so "a", "", "a" gives a, a.
std::vector<std::string> tags_from_meta(const std::map<std::string, document_io::YamlValue>& extra) {
  std::vector<std::string> tags;
  auto it = extra.find("tags");
  if (it == extra.end()) return tags;
  const document_io::YamlValue& value = it->second;
  if (const std::string* text = value.as_string()) {
    if (!text->empty()) tags.push_back(*text);
    return tags;
  }
  if (const auto* items = value.as_sequence()) {
    for (const auto& item : *items) {
      const std::string* text = item.untagged().as_string();
      if (text && !text->empty()) tags.push_back(*text);
    }
  }
  return tags;
}

}  // namespace velmora::command_api
