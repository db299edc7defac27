/*
 * Reads the id that a file or folder claims for itself, from the disk alone and without asking the
 * index. The kind and the file name decide where the claim is looked for. Two outcomes are kept
 * apart: `unreadable` when the name or the content cannot be read, and a default ClaimedId when
 * there is simply no claim.
 */
#include "index_file_scan.hpp"

#include "velmora/document-io/front_matter_scan.hpp"
#include "velmora/project-model/folder_meta.hpp"
#include "velmora/util-io/json_reader.hpp"

namespace velmora::project_manager {

CanvasHeader read_canvas_header(std::string_view canvas_text) {
  CanvasHeader header;
  auto parsed = util_io::json::parse(canvas_text);
  // Broken JSON gives the same empty header as a canvas that carries no id.
  if (!parsed || !parsed->is_object()) return header;
  // The strict reader keeps repeated keys; the first one is the one a reader meets first.
  const util_io::json::Value* head = nullptr;
  for (const auto& member : parsed->members()) {
    if (member.key == "header") {
      head = &member.value;
      break;
    }
  }
  if (!head || !head->is_object()) return header;
  for (const auto& member : head->members()) {
    // The first string canvasId wins, while an empty name is passed over: names "" and then "A"
    // give "A".
    if (member.key == "canvasId" && !header.canvas_id && member.value.is_string()) {
      header.canvas_id = member.value.as_string();
    } else if (member.key == "name" && !header.name && member.value.is_string() &&
               !member.value.as_string().empty()) {
      header.name = member.value.as_string();
    }
  }
  return header;
}

ClaimedId read_claimed_id(const std::filesystem::path& path, std::string_view kind) {
  if (kind == "folder") {
    auto meta = project_model::load_folder_meta(path);
    if (!meta) return {ClaimedId::Kind::unreadable, {}};
    if (!*meta) return {};
    return {ClaimedId::Kind::id, (*meta)->ulid};
  }
  const std::string name = path.filename().string();
  if (!detail::is_valid_utf8(name)) return {ClaimedId::Kind::unreadable, {}};
  const bool canvas = detail::is_canvas_file_name(name);
  // Other files claim nothing, so they are not even opened.
  if (!canvas && path.extension() != ".md") return {};
  auto bytes = util_io::read_file_bytes(path);
  if (!bytes) return {ClaimedId::Kind::unreadable, {}};
  std::optional<std::string> id =
      canvas ? read_canvas_header(*bytes).canvas_id : document_io::scan_front_matter(*bytes);
  if (!id) return {};
  return {ClaimedId::Kind::id, std::move(*id)};
}

}  // namespace velmora::project_manager
