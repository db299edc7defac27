/*
 * Works out the one status to report for the endpoint and writes it as a compact JSON object whose
 * extra fields depend on the kind.
 */
#include "velmora/velmora-mcp/mcp_status.hpp"

#include "velmora/util-io/json.hpp"

namespace velmora::velmora_mcp {

// The first match wins: a download or error override, then a missing bridge, then the enabled
// switch. Other override kinds are ignored, so an override of ready with `enabled` false still
// gives disabled when the bridge is installed.
McpStatus compute_mcp_status(const std::optional<McpStatus>& override_status, bool bridge_installed, bool enabled,
                             bool running) {
  if (override_status &&
      (override_status->kind == McpStatus::Kind::downloading || override_status->kind == McpStatus::Kind::error)) {
    return *override_status;
  }
  if (!bridge_installed) return McpStatus{};
  if (enabled && !running) return McpStatus::error(kNotRunningMessage);
  if (enabled) return McpStatus{McpStatus::Kind::ready};
  return McpStatus{McpStatus::Kind::disabled};
}

std::string serialize_mcp_status(const McpStatus& status) {
  std::string out;
  util_io::json::Writer w(out, util_io::json::Style::compact);
  w.begin_object();
  w.key("kind");
  switch (status.kind) {
    case McpStatus::Kind::not_installed: w.string("not_installed"); break;
    case McpStatus::Kind::downloading:
      w.string("downloading");
      w.key("downloaded");
      w.u64(status.downloaded);
      w.key("total");
      // An unknown size is written as null, so the key is present in each downloading status.
      if (status.total) w.u64(*status.total); else w.null();
      break;
    case McpStatus::Kind::ready: w.string("ready"); break;
    case McpStatus::Kind::disabled: w.string("disabled"); break;
    case McpStatus::Kind::error:
      w.string("error");
      w.key("message");
      w.string(status.message);
      break;
  }
  w.end_object();
  return out;
}

}  // namespace velmora::velmora_mcp
