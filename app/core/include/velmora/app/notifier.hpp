// Notifier: a wake-up with a single permit, shared between the emitter and a session's event
// long poll. It is the agent endpoint's (velmora-mcp/sessions.hpp).
#pragma once

#include "velmora/velmora-mcp/sessions.hpp"

namespace velmora::app {

using Notifier = velmora_mcp::Notifier;

}  // namespace velmora::app
