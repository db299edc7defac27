// The project metadata's wire object.
#include "velmora/command-api/json_bridge.hpp"

#include "velmora/command-api/project_meta.hpp"

namespace velmora::command_api {

Json project_meta_json(const ProjectMeta& meta) {
  Json out = Json::object();
  // Labels and statuses start as arrays, so a project that has none sends [] for each.
  Json labels = Json::array();
  for (const auto& label : meta.labels) {
    // Json reads a braced list as an object only if each element is a pair that starts with a
    // string. One entry of another shape would turn the whole list into an array, here and in the
    // lists below.
    labels.push_back(Json{{"id", label.id}, {"name", label.name}, {"color", label.color}});
  }
  out["labels"] = std::move(labels);
  Json statuses = Json::array();
  for (const auto& status : meta.statuses) statuses.push_back(Json{{"id", status.id}, {"name", status.name}});
  out["statuses"] = std::move(statuses);
  // The font, the word target and the word deadline are optional and their keys are left out when
  // unset; a reader must treat a missing key as "not set".
  if (meta.font) {
    out["font"] = Json{{"family", meta.font->family}, {"source", std::string(project_model::to_string(meta.font->source))}};
  }
  if (meta.word_target) out["word_target"] = *meta.word_target;
  if (meta.word_deadline) out["word_deadline"] = *meta.word_deadline;
  // These settings are not optional, so the object is written in full each time. The focus unit is
  // sent as its name rather than as an enum number.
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
  // Unlike the optional keys above, "overrides" is kept as null when unset. When set, it is a
  // strict JSON value, so it goes through the to_json overload that converts such trees.
  out["compile_options"] = Json{{"format_id", co.format_id},
                                {"output_kind", co.output_kind},
                                {"excluded_statuses", co.excluded_statuses},
                                {"last_output_path", co.last_output_path},
                                {"overrides", co.overrides ? to_json(*co.overrides) : Json(nullptr)},
                                {"excluded_ulids", co.excluded_ulids}};
  return out;
}

}  // namespace velmora::command_api
