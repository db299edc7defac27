/*
 * Builds agent errors and writes them as JSON, either as a bare object inside a larger document or
 * wrapped whole under an "error" key.
 */
#include "velmora/velmora-mcp/agent_error.hpp"

namespace velmora::velmora_mcp {

// kAgentErrorKindWords is indexed by the enum's numeric value here and searched back to it below,
// so its order must follow the enumerators; an unknown word gives nullopt.
std::string_view kind_word(AgentErrorKind kind) { return kAgentErrorKindWords[static_cast<std::size_t>(kind)]; }

std::optional<AgentErrorKind> kind_from_word(std::string_view word) {
  for (std::size_t i = 0; i < kAgentErrorKindWords.size(); ++i) {
    if (kAgentErrorKindWords[i] == word) return static_cast<AgentErrorKind>(i);
  }
  return std::nullopt;
}

AgentError new_agent_error(AgentErrorKind kind, std::string message) {
  return AgentError{kind, std::move(message), std::nullopt};
}

void write_agent_error(util_io::json::Writer& w, const AgentError& error) {
  w.begin_object();
  w.key("kind");
  w.string(kind_word(error.kind));
  w.key("message");
  w.string(error.message);
  if (error.data) {
    w.key("data");
    w.value(*error.data);
  }
  w.end_object();
}

std::string error_envelope(const AgentError& error) {
  std::string out;
  util_io::json::Writer w(out, util_io::json::Style::compact);
  w.begin_object();
  w.key("error");
  write_agent_error(w, error);
  w.end_object();
  return out;
}

}  // namespace velmora::velmora_mcp
