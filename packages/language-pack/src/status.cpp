/*
 * Turns engine statuses into JSON and hands them to a sink under an event name built from a prefix
 * and a language. Byte counts appear only while downloading, and the message only for an error.
 */
#include "velmora/language-pack/status.hpp"

#include <vector>

namespace velmora::language_pack {

namespace json = util_io::json;

std::string_view kind_name(EngineStatus::Kind kind) {
  switch (kind) {
    case EngineStatus::Kind::not_installed: return "not_installed";
    case EngineStatus::Kind::downloading: return "downloading";
    case EngineStatus::Kind::indexing: return "indexing";
    case EngineStatus::Kind::ready: return "ready";
    case EngineStatus::Kind::error: return "error";
  }
  // Reached only by a value outside the enum, which is then reported as an error.
  return "error";
}

json::Value to_json(const EngineStatus& status) {
  std::vector<json::Member> members;
  members.push_back({"kind", {}, json::Value::string(std::string(kind_name(status.kind)))});
  if (status.kind == EngineStatus::Kind::downloading) {
    members.push_back({"downloaded", {}, json::Value::u64(status.downloaded)});
    // An unknown size is sent as null rather than left out, so a downloading status has the same
    // members whether or not the total is known.
    members.push_back({"total", {}, status.total ? json::Value::u64(*status.total) : json::Value::null()});
  } else if (status.kind == EngineStatus::Kind::error) {
    members.push_back({"message", {}, json::Value::string(status.message)});
  }
  return json::Value::object(std::move(members));
}

void write_engine_status(const StatusSink& sink, std::string_view event, const EngineStatus& status) {
  sink(event, to_json(status));
}

// For example, prefix "dict" and language "de" give "dict_status_de".
std::string status_event_name(std::string_view prefix, std::string_view lang) {
  std::string name(prefix);
  name += "_status_";
  name += lang;
  return name;
}

}  // namespace velmora::language_pack
