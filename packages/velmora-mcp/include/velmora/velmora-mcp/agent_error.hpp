// The error object of the agent protocol: {"kind", "message", "data"?}. Every endpoint refusal,
// tool failure and window round trip fails with it (never with the command layer's error).
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "velmora/util-io/json.hpp"

namespace velmora::velmora_mcp {

using util_io::json::Value;

enum class AgentErrorKind {
  not_running,
  protocol_mismatch,
  paused,
  no_project,
  access_off,
  permission_required,
  declined,
  stale,
  not_found,
  ambiguous,
  invalid_input,
  timeout,
  internal,
};

inline constexpr std::array<std::string_view, 13> kAgentErrorKindWords = {
    "not_running", "protocol_mismatch", "paused",        "no_project", "access_off",
    "permission_required", "declined", "stale", "not_found", "ambiguous", "invalid_input",
    "timeout", "internal"};

std::string_view kind_word(AgentErrorKind kind);
std::optional<AgentErrorKind> kind_from_word(std::string_view word);

struct AgentError {
  AgentErrorKind kind = AgentErrorKind::internal;
  std::string message;
  std::optional<Value> data;  // left out of the JSON when absent

  bool operator==(const AgentError&) const = default;
};

// A new error of the endpoint itself carries no data.
AgentError new_agent_error(AgentErrorKind kind, std::string message);

// Members in the order kind, message, data.
void write_agent_error(util_io::json::Writer& w, const AgentError& error);
// {"error":{...}} as compact JSON.
std::string error_envelope(const AgentError& error);

}  // namespace velmora::velmora_mcp
