#include "velmora/command-api/binder_records.hpp"

#include "velmora/binder-model/file_names.hpp"
#include "velmora/binder-model/rel_path.hpp"
#include "velmora/command-api/canvas_file.hpp"
#include "velmora/project-manager/paths.hpp"
#include "velmora/util-io/file_read.hpp"

namespace velmora::command_api {

namespace bm = binder_model;
using Json = nlohmann::ordered_json;

namespace {

Json optional_text(const std::optional<std::string>& value) {
  return value ? Json(*value) : Json(nullptr);
}

// The leading keys both node records share, in their wire order.
template <class NodeRecord>
Json node_fields(const NodeRecord& dto) {
  Json out = Json::object();
  out["ulid"] = dto.ulid;
  out["kind"] = dto.kind;
  out["title"] = dto.title;
  out["parent_ulid"] = optional_text(dto.parent_ulid);
  out["order"] = dto.order;
  out["trashed"] = dto.trashed;
  out["disk_path"] = dto.disk_path;
  out["scope"] = dto.scope;
  return out;
}

}  // namespace

Json to_json(const BinderNodeDto& dto) {
  Json out = node_fields(dto);
  if (dto.canvas_kind) out["canvas_kind"] = *dto.canvas_kind;
  if (dto.section_type) out["section_type"] = *dto.section_type;
  return out;
}

Json to_json(const NodePathChangeDto& dto) {
  Json out = Json::object();
  out["ulid"] = dto.ulid;
  out["old_disk_path"] = dto.old_disk_path;
  out["new_disk_path"] = dto.new_disk_path;
  return out;
}

Json to_json(const BinderNodeMetaDto& dto) {
  Json out = node_fields(dto);
  out["synopsis"] = optional_text(dto.synopsis);
  out["label"] = optional_text(dto.label);
  out["status"] = optional_text(dto.status);
  out["word_count"] = dto.word_count ? Json(*dto.word_count) : Json(nullptr);
  out["target"] = nullptr;
  out["deadline"] = nullptr;
  return out;
}

std::string node_rel_path_text(const bm::BinderTree& tree, const std::string& ulid) {
  auto rel = bm::node_disk_path(tree, ulid);
  if (!rel) return {};
  return bm::normalize_rel_path({}, *rel);
}

std::string scope_of_rel_path(const std::string& rel_path) {
  const std::string_view first = std::string_view(rel_path).substr(0, rel_path.find('/'));
  return first == bm::bible_folder_name ? "bible" : "manuscript";
}

std::optional<std::string> read_canvas_kind(const std::filesystem::path& canvas_file) {
  auto text = util_io::read_file_bytes(canvas_file);
  if (!text) return std::nullopt;
  return canvas_kind(*text);
}

BinderNodeDto node_to_dto(const bm::BinderTree& tree, const bm::BinderNode& node) {
  BinderNodeDto dto;
  dto.ulid = node.ulid;
  dto.kind = std::string(project_model::to_string(node.kind));
  dto.title = node.title;
  dto.parent_ulid = node.parent_ulid;
  dto.order = node.order;
  dto.trashed = node.trashed;
  dto.disk_path = node_rel_path_text(tree, node.ulid);
  dto.scope = scope_of_rel_path(dto.disk_path);
  if (node.kind == bm::NodeKind::canvas && !dto.disk_path.empty()) {
    dto.canvas_kind = read_canvas_kind(project_manager::node_path(tree.root, dto.disk_path));
  }
  dto.section_type = node.section_type;
  return dto;
}

}  // namespace velmora::command_api
