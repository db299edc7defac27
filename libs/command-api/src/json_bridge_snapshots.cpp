// Snapshots' wire objects.
#include "velmora/command-api/json_bridge.hpp"

#include "velmora/snapshot-service/snapshot_entry.hpp"
#include "velmora/snapshot-service/text_diff.hpp"

namespace velmora::command_api {

namespace ss = snapshot_service;

Json snapshot_info_to_json(const ss::SnapshotEntry& entry) {
  Json out = Json::object();
  out["id"] = entry.id;
  out["node_ulid"] = entry.node_ulid;
  out["taken_at"] = entry.taken_at;
  out["kind"] = std::string(ss::kind_display_name(entry.kind));
  // An unlabelled snapshot sends null, which keeps it distinct from one whose label is an empty
  // string.
  out["label"] = entry.label ? Json(*entry.label) : Json(nullptr);
  out["content_hash"] = entry.content_hash;
  out["word_count"] = entry.word_count;
  return out;
}

Json snapshot_infos_to_json(const std::vector<ss::SnapshotEntry>& entries) {
  // Entries keep the caller's order; nothing is sorted or filtered here, and no entries gives [].
  Json out = Json::array();
  for (const ss::SnapshotEntry& e : entries) out.push_back(snapshot_info_to_json(e));
  return out;
}

Json text_diff_to_json(const ss::TextDiff& diff) {
  // The order of the operations is part of the diff, so they are copied in sequence. Each carries
  // its kind as a name next to its text.
  Json ops = Json::array();
  for (const ss::TextOp& op : diff.ops) {
    Json item = Json::object();
    item["op"] = std::string(ss::text_op_name(op.kind));
    item["text"] = op.text;
    ops.push_back(std::move(item));
  }
  // The list is wrapped in an object, so a diff without operations is {"ops": []}.
  Json out = Json::object();
  out["ops"] = std::move(ops);
  return out;
}

}  // namespace velmora::command_api
