/*
 * Builds, copies and reads the JSON text of a canvas, working on text alone; opening and saving
 * the file is left to the callers. The id, kind and name sit in a header object, which the copy
 * and the readers look into.
 */
#include "velmora/command-api/canvas_file.hpp"

#include "velmora/project-manager/rebuild.hpp"
#include "velmora/util-io/json.hpp"

namespace velmora::command_api {

namespace json = util_io::json;

namespace {

// The first member named `key` of an object, as the store's header reader takes it.
const json::Value* first_member(const json::Value& object, std::string_view key) {
  for (const auto& member : object.members()) {
    if (member.key == key) return &member.value;
  }
  return nullptr;
}

}  // namespace

std::string new_canvas_text(std::string_view canvas_id, std::string_view kind, std::string_view title) {
  std::string out;
  json::Writer w(out);
  w.begin_object();
  w.key("header");
  w.begin_object();
  w.key("canvasId");
  w.string(canvas_id);
  w.key("kind");
  w.string(kind);
  w.key("name");
  w.string(title);
  w.end_object();
  w.key("nodes");
  w.begin_array();
  w.end_array();
  w.key("viewport");
  w.begin_object();
  for (auto [key, value] : {std::pair{"x", 0.0}, std::pair{"y", 0.0}, std::pair{"zoom", 1.0}}) {
    w.key(key);
    w.f64(value);
  }
  w.end_object();
  w.end_object();
  return out;
}

std::string canvas_copy_text(const std::string& text, std::string_view canvas_id, std::string_view title) {
  auto canvas = json::parse(text);
  // Text that does not parse is answered unchanged, so the copy then keeps the old id and name.
  if (!canvas) return text;
  if (canvas->is_object()) {
    for (auto& member : canvas->members()) {
      // Overwrites only fields that exist: a header without a name is not given one. Repeated
      // headers or fields are all changed, so no old id stays behind in a duplicate. Everything
      // outside the header is kept.
      if (member.key != "header" || !member.value.is_object()) continue;
      for (auto& field : member.value.members()) {
        if (field.key == "canvasId") field.value = json::Value::string(std::string(canvas_id));
        if (field.key == "name") field.value = json::Value::string(std::string(title));
      }
    }
  }
  auto written = json::to_string(*canvas);
  return written ? *written : text;
}

std::optional<std::string> canvas_title(std::string_view text) { return project_manager::read_canvas_header(text).name; }

std::optional<std::string> canvas_kind(std::string_view text) {
  auto canvas = json::parse(text);
  if (!canvas || !canvas->is_object()) return std::nullopt;
  const json::Value* header = first_member(*canvas, "header");
  if (header == nullptr || !header->is_object()) return std::nullopt;
  for (const auto& member : header->members()) {
    // An empty or non-string kind is passed over and the search goes on, so a header with kind ""
    // followed by kind "map" gives "map".
    if (member.key == "kind" && member.value.is_string() && !member.value.as_string().empty()) {
      return member.value.as_string();
    }
  }
  return std::nullopt;
}

}  // namespace velmora::command_api
