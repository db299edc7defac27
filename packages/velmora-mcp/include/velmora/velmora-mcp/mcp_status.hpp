// The endpoint status shown in the settings and sent as `mcp_status`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace velmora::velmora_mcp {

struct McpStatus {
  enum class Kind { not_installed, downloading, ready, disabled, error };
  Kind kind = Kind::not_installed;
  std::uint64_t downloaded = 0;         // downloading
  std::optional<std::uint64_t> total;   // downloading
  std::string message;                  // error

  static McpStatus error(std::string message) { return {Kind::error, 0, std::nullopt, std::move(message)}; }
  bool operator==(const McpStatus&) const = default;
};

inline constexpr const char* kNotRunningMessage = "the MCP endpoint is not running";
inline constexpr const char* kNoDataDirMessage = "cannot resolve Velmora's data directory";

// First match wins: a downloading or error override; no bridge → not_installed; enabled and
// not running → error "the MCP endpoint is not running"; enabled → ready; else disabled.
McpStatus compute_mcp_status(const std::optional<McpStatus>& override_status, bool bridge_installed, bool enabled,
                             bool running);

// {"kind":"ready"}, {"kind":"downloading","downloaded":n,"total":n|null}, {"kind":"error","message":…}
std::string serialize_mcp_status(const McpStatus& status);

}  // namespace velmora::velmora_mcp
