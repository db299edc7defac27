/*
 * Turns an assistant status into strings and a JSON payload. The payload takes its "kind" from the
 * snake_case table, so a receiver matches on those strings, while the CamelCase table stays out of
 * the JSON. Both tables are switches over the same enum and need a new case together.
 */
#include "velmora/assistant/status.hpp"

namespace velmora::assistant {

namespace json = util_io::json;

std::string_view kind_wire_name(AssistantStatus::Kind kind) {
  using K = AssistantStatus::Kind;
  switch (kind) {
    case K::not_installed: return "not_installed";
    case K::needs_install: return "needs_install";
    case K::server_down: return "server_down";
    case K::downloading: return "downloading";
    case K::indexing: return "indexing";
    case K::ready: return "ready";
    case K::error: return "error";
  }
  // Reached only by a value outside the listed kinds. The switch has no default, so a compiler can
  // warn about a kind without a case.
  return "error";
}

std::string_view kind_debug_name(AssistantStatus::Kind kind) {
  using K = AssistantStatus::Kind;
  switch (kind) {
    case K::not_installed: return "NotInstalled";
    case K::needs_install: return "NeedsInstall";
    case K::server_down: return "ServerDown";
    case K::downloading: return "Downloading";
    case K::indexing: return "Indexing";
    case K::ready: return "Ready";
    case K::error: return "Error";
  }
  return "Error";
}

json::Value status_json(const AssistantStatus& status) {
  std::vector<json::Member> members;
  members.push_back({"kind", {}, json::Value::string(std::string(kind_wire_name(status.kind)))});
  if (status.kind == AssistantStatus::Kind::downloading) {
    members.push_back({"downloaded", {}, json::Value::u64(status.progress.downloaded)});
    // An unknown total is sent as null, not left out:
    // {"kind":"downloading","downloaded":3,"total":null}.
    members.push_back({"total", {}, status.progress.total ? json::Value::u64(*status.progress.total) : json::Value::null()});
  } else if (status.kind == AssistantStatus::Kind::error) {
    members.push_back({"message", {}, json::Value::string(status.message)});
  }
  return json::Value::object(std::move(members));
}

}  // namespace velmora::assistant
