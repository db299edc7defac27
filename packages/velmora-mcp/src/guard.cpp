/*
 * Decides from the headers alone whether a request may reach a route. guard_request checks in a
 * fixed order: no Origin, a known Host, the bearer token, then the protocol number. The first
 * failure becomes the refusal, and nullopt lets the request pass. The protocol comes last, so a
 * caller without the token gets 401 and hears nothing of a mismatch.
 */
#include "velmora/velmora-mcp/guard.hpp"

#include <limits>

namespace velmora::velmora_mcp {

namespace {

// Printable ASCII, spaces and tabs only.
bool visible_ascii(std::string_view value) {
  for (unsigned char c : value) {
    if (c != '\t' && (c < 0x20 || c > 0x7E)) return false;
  }
  return true;
}

Refusal refuse(unsigned status, AgentErrorKind kind, std::string_view message) {
  return Refusal{status, new_agent_error(kind, std::string(message))};
}

// Combines the differences of every byte before deciding, so the time taken does not tell
// where the first difference lies.
bool same_token(std::string_view presented, std::string_view expected) {
  if (presented.size() != expected.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    diff |= static_cast<unsigned char>(presented[i] ^ expected[i]);
  }
  return diff == 0;
}

}  // namespace

GuardConfig guard_config(std::string token, unsigned short port) {
  return GuardConfig{std::move(token), {"127.0.0.1:" + std::to_string(port), "localhost:" + std::to_string(port)}};
}

// Takes decimal digits with one optional leading plus: "+1" and "01" give 1, "+" and "" give
// nullopt. The range is checked after each digit, so 4294967296 is refused at its last digit and a
// long text is given up early.
std::optional<unsigned long> parse_protocol_number(std::string_view value) {
  if (!value.empty() && value.front() == '+') value.remove_prefix(1);
  if (value.empty()) return std::nullopt;
  unsigned long n = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<unsigned long>(c - '0');
    if (n > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  }
  return n;
}

std::optional<Refusal> guard_request(const GuardHeaders& headers, const GuardConfig& config) {
  if (headers.origin) {
    return refuse(403, AgentErrorKind::internal, "requests from web pages are not accepted");
  }
  // The match is exact: with port 5000, "localhost:5000" passes and "localhost" does not. A
  // missing Host stays refused.
  bool host_ok = false;
  if (headers.host && visible_ascii(*headers.host)) {
    for (const auto& accepted : config.hosts) host_ok = host_ok || *headers.host == accepted;
  }
  if (!host_ok) return refuse(403, AgentErrorKind::internal, "unexpected Host");

  // Stays empty when the header is missing or lacks the exact "Bearer " prefix, so these cases go
  // through the same comparison as a wrong token.
  std::string_view presented;
  constexpr std::string_view kScheme = "Bearer ";
  if (headers.authorization && visible_ascii(*headers.authorization) && headers.authorization->size() > 6 &&
      headers.authorization->starts_with(kScheme)) {
    presented = headers.authorization->substr(kScheme.size());
  }
  if (!same_token(presented, config.token)) {
    return refuse(401, AgentErrorKind::internal, "authentication failed");
  }

  std::optional<unsigned long> protocol;
  if (headers.protocol && visible_ascii(*headers.protocol)) protocol = parse_protocol_number(*headers.protocol);
  if (protocol != kProtocolVersion) {
    return refuse(426, AgentErrorKind::protocol_mismatch, kProtocolMismatchMessage);
  }
  return std::nullopt;
}

}  // namespace velmora::velmora_mcp
