// The canvas files of a project ("<title>.flow.json"), read and written through the strict JSON
// layer: the text of a new canvas, the text of a copy under a new id and title, and the name and
// kind its header gives. The header's id and name are read as the project store reads them
// (project_manager::read_canvas_header), so the open, the binder listing, the index and the
// watcher agree on them. Pure functions; thread-safe.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmora::command_api {

// {"header": {"canvasId", "kind", "name"}, "nodes": [], "viewport": {"x": 0.0, "y": 0.0,
// "zoom": 1.0}}, indented by two spaces, no line break at the end.
std::string new_canvas_text(std::string_view canvas_id, std::string_view kind, std::string_view title);

// The copy of a canvas: "canvasId" and "name" replaced in every "header" object of the top
// level where they are present; everything else, member order included, as it was. A text the
// reader refuses is copied unchanged.
std::string canvas_copy_text(const std::string& text, std::string_view canvas_id, std::string_view title);

// The header's non-empty name, or none when the text has no such name or is no JSON object.
std::optional<std::string> canvas_title(std::string_view text);
// The header's non-empty "kind" (the first text one), read the same way.
std::optional<std::string> canvas_kind(std::string_view text);

}  // namespace velmora::command_api
