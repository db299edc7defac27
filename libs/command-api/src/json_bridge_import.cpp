// The project import's detection and the single-document import's reply.
#include "velmora/command-api/json_bridge.hpp"

#include "velmora/command-api/import_ops.hpp"
#include "velmora/command-api/story_bible_ops.hpp"
#include "velmora/import-service/import_source.hpp"

namespace velmora::command_api {

Json import_detect_to_json(const ImportDetect& detect) {
  Json out = Json::object();
  // The format travels as its name, not as the enum's number, so reordering the enum does not
  // change the wire value.
  out["format"] = std::string(import_service::import_format_name(detect.format));
  out["suggestedName"] = detect.suggested_name;
  out["nodeCount"] = detect.node_count;
  return out;
}

Json to_json(const ImportDocumentReply& reply) {
  // The four counts and "dropped" come from different places in the reply but are grouped under
  // one "report" object. The outer keys use camel case, so disk_path goes out as "diskPath".
  Json report = Json::object();
  report["headings"] = reply.counts.headings;
  report["paragraphs"] = reply.counts.paragraphs;
  report["lists"] = reply.counts.lists;
  report["images"] = reply.counts.images;
  report["dropped"] = reply.dropped;
  Json out = Json::object();
  out["ulid"] = reply.entry.ulid;
  out["diskPath"] = reply.entry.disk_path;
  out["report"] = std::move(report);
  return out;
}

}  // namespace velmora::command_api
