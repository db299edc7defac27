// The binder records' wire objects.
#include "velmora/command-api/json_bridge.hpp"

#include "velmora/command-api/binder_records.hpp"

namespace velmora::command_api {

namespace {

// An empty optional becomes an explicit null, so the key stays in the object.
Json optional_text(const std::optional<std::string>& value) {
  return value ? Json(*value) : Json(nullptr);
}

// The leading keys both node records share, in their wire order.
template <class NodeRecord>
Json node_fields(const NodeRecord& dto) {
  // Works for either record type because it touches only the fields they have in common. Callers
  // append their own keys to the returned object, so a key added here shows up in both.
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
  // These two keys are left out when unset, unlike parent_ulid, which is written as null.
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
  // Null means that no count is held, which differs from a count of 0.
  out["word_count"] = dto.word_count ? Json(*dto.word_count) : Json(nullptr);
  out["target"] = nullptr;
  out["deadline"] = nullptr;
  return out;
}

util_io::json::Value node_event_payload(const BinderNodeDto& node) {
  // The inner braces form one key and value pair, so the payload is an object, {"node": {...}},
  // before it is converted to the strict type.
  return to_strict_value(Json{{"node", to_json(node)}});
}

}  // namespace velmora::command_api
