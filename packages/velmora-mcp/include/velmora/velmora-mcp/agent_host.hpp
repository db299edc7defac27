// AgentHost: how the endpoint hands work to the application. One shared instance per run.
#pragma once

#include <expected>
#include <functional>
#include <string>
#include <vector>

#include "velmora/velmora-mcp/agent_error.hpp"
#include "velmora/velmora-mcp/sessions.hpp"

namespace velmora::velmora_mcp {

using CallOutcome = std::expected<Value, AgentError>;

class AgentHost {
 public:
  virtual ~AgentHost() = default;
  // Runs one tool call; `done` is called once, from any thread, when it ends (it may take as
  // long as the tool needs). Must not block.
  virtual void call(SessionInfo session, std::string tool, Value args, std::function<void(CallOutcome)> done) = 0;
  // The complete session list after every change of the session table, sorted by session id.
  virtual void sessions_changed(std::vector<SessionInfo> sessions) = 0;
};

}  // namespace velmora::velmora_mcp
