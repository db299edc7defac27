#include "velmora/command-api/project_meta.hpp"

#include "velmora/command-api/json_bridge.hpp"
#include "velmora/command-api/state_access.hpp"

namespace velmora::command_api {

std::expected<ProjectMeta, CommandError> read_project_meta(BinderState& binder) {
  auto project = lock_state(binder.project);
  if (!project) return std::unexpected(std::move(project.error()));
  if (!(*project)->has_value()) return std::unexpected(no_project_open());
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
  meta.identity = ProjectIdentity{std::move(settings->name),        std::move(settings->author),
                                  std::move(settings->subtitle),    std::move(settings->author_full_name),
                                  std::move(settings->author_sort), std::move(settings->publisher),
                                  std::move(settings->description), std::move(settings->copyright),
                                  std::move(settings->keywords),    std::move(settings->created)};
  meta.compile_options = std::move(layout->compile_options);
  return meta;
}

Json project_meta_json(const ProjectMeta& meta) {
  Json out = Json::object();
  Json labels = Json::array();
  for (const auto& label : meta.labels) {
    labels.push_back(Json{{"id", label.id}, {"name", label.name}, {"color", label.color}});
  }
  out["labels"] = std::move(labels);
  Json statuses = Json::array();
  for (const auto& status : meta.statuses) statuses.push_back(Json{{"id", status.id}, {"name", status.name}});
  out["statuses"] = std::move(statuses);
  if (meta.font) {
    out["font"] = Json{{"family", meta.font->family}, {"source", std::string(project_model::to_string(meta.font->source))}};
  }
  if (meta.word_target) out["word_target"] = *meta.word_target;
  if (meta.word_deadline) out["word_deadline"] = *meta.word_deadline;
  out["writing_mode"] = Json{{"distraction_free", meta.writing_mode.distraction_free},
                             {"focus", meta.writing_mode.focus},
                             {"focus_unit", std::string(project_model::to_string(meta.writing_mode.focus_unit))},
                             {"typewriter", meta.writing_mode.typewriter},
                             {"df_content_width", meta.writing_mode.df_content_width}};
  out["typography"] = Json{{"preset_id", meta.typography.preset_id}, {"font_scale", meta.typography.font_scale}};
  out["default_language"] = meta.default_language;
  const ProjectIdentity& id = meta.identity;
  out["identity"] = Json{{"name", id.name},
                         {"author", id.author},
                         {"subtitle", id.subtitle},
                         {"author_full_name", id.author_full_name},
                         {"author_sort", id.author_sort},
                         {"publisher", id.publisher},
                         {"description", id.description},
                         {"copyright", id.copyright},
                         {"keywords", id.keywords},
                         {"created", id.created}};
  const project_model::CompileOptions& co = meta.compile_options;
  out["compile_options"] = Json{{"format_id", co.format_id},
                                {"output_kind", co.output_kind},
                                {"excluded_statuses", co.excluded_statuses},
                                {"last_output_path", co.last_output_path},
                                {"overrides", co.overrides ? to_json(*co.overrides) : Json(nullptr)},
                                {"excluded_ulids", co.excluded_ulids}};
  return out;
}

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
