// The request guard: keeps out web pages (Origin), foreign Host names, callers without the
// bearer token and bridges of another protocol version, in that order. Pure function of the
// request's headers and the configuration fixed at start.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velmora/velmora-mcp/agent_error.hpp"

namespace velmora::velmora_mcp {

inline constexpr unsigned kProtocolVersion = 1;
inline constexpr std::string_view kProtocolHeader = "x-velmora-mcp-protocol";
inline constexpr std::string_view kProtocolMismatchMessage =
    "This version of the Velmora MCP bridge is not supported by the running Velmora. Update the MCP "
    "module in Velmora (Settings → Modules).";

struct GuardConfig {
  std::string token;               // 64 lowercase hexadecimal characters
  std::vector<std::string> hosts;  // "127.0.0.1:<port>", "localhost:<port>"
};
GuardConfig guard_config(std::string token, unsigned short port);

// The header values as received; nullopt when the header is absent.
struct GuardHeaders {
  std::optional<std::string_view> origin;
  std::optional<std::string_view> host;
  std::optional<std::string_view> authorization;
  std::optional<std::string_view> protocol;
};

struct Refusal {
  unsigned status = 0;
  AgentError error;
};

std::optional<Refusal> guard_request(const GuardHeaders& headers, const GuardConfig& config);

// "+"? digits, as an unsigned 32-bit number.
std::optional<unsigned long> parse_protocol_number(std::string_view value);

}  // namespace velmora::velmora_mcp
