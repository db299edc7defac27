// The agent endpoint in the application: started once at start-up (and by the settings
// commands), stopped at exit, its status and the `mcp_status` event, and the host through
// which the endpoint reaches the application. Start and stop run on the threads of start-up,
// exit and command bodies; they hold no lock while binding, spawning or writing files.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "velmora/app/app.hpp"
#include "velmora/app/json.hpp"
#include "velmora/app/states.hpp"
#include "velmora/velmora-mcp/lifecycle.hpp"
#include "velmora/velmora-mcp/mcp_status.hpp"

namespace velmora::app {

inline constexpr std::string_view kMcpLogTarget = "velmora_app::mcp";

// What a test may change about a run; the defaults are the product's.
struct McpRunTuning {
  velmora_mcp::ServerTimings timings;
  std::shared_ptr<const velmora_mcp::MonotonicClock> clock = velmora_mcp::steady_clock();
  std::uint16_t preferred_port = velmora_mcp::kPreferredPort;
  std::function<std::error_code(boost::asio::ip::tcp::acceptor&, int)> adopt_listener;
};

// The setting `mcp.enabled`: absent or not a boolean reads as on.
bool read_mcp_enabled(App& app);

// Starts the endpoint when the bridge is installed, the endpoint is enabled and no run exists;
// then emits `mcp_status` (a start that does nothing emits nothing).
void start_mcp_endpoint(App& app, const McpRunTuning& tuning = {});
// Ends the run, deletes endpoint.json (when a data folder is given) and empties the connected
// clients; emits nothing.
void stop_mcp_endpoint(McpState& state, const std::optional<std::filesystem::path>& data_dir);
void stop_mcp_endpoint(App& app);

velmora_mcp::McpStatus current_mcp_status(App& app);
Json mcp_status_payload(const velmora_mcp::McpStatus& status);
void emit_mcp_status(App& app);
void emit_mcp_status_value(App& app, const velmora_mcp::McpStatus& status);

// "Claude Desktop" for claude-desktop, claude-ai and Claude; "Claude Code"; "MCP client" for an
// empty or blank id; any other id unchanged.
std::string client_display_name(std::string_view client);

}  // namespace velmora::app
