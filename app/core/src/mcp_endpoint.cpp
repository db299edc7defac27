/*
 * Runs the app's side of the local agent endpoint: starting it, stopping it, answering its tool
 * calls and reporting its state as app events. A start passes several checks and then gives the
 * server an AppAgentHost, through which tool calls and session changes come back to the App. Both
 * directions meet in McpState, which holds the running server, the session table, the client list,
 * the pause flag and the last start failure. The status is worked out afresh from that state, the
 * settings and the data folder when it is asked for.
 */
#include "velmora/app/mcp_endpoint.hpp"

#include "velmora/app/event_emitter.hpp"
#include "velmora/app/settings.hpp"
#include "velmora/app/states.hpp"
#include "velmora/util-io/log.hpp"
#include "velmora/util-io/utf8.hpp"
#include "velmora/velmora-mcp/catalog.hpp"

namespace velmora::app {

namespace mcp = velmora_mcp;

namespace {

constexpr std::string_view kPausedMessage = "The writer paused agent access in Velmora. Ask them to resume it.";

Json agent_state_payload(McpState& state) {
  Json clients = Json::array();
  for (const auto& info : *state.connected_clients.lock_ignoring_poison()) {
    clients.push_back(Json{{"session", info.session}, {"name", client_display_name(info.client)}});
  }
  return Json{{"clients", std::move(clients)},
              {"paused", state.paused.load()},
              {"pendingConfirmations", state.pending_confirmations.lock_ignoring_poison()->size()}};
}

// The application side of the endpoint. It holds the App by plain pointer: every call comes from
// a task of the App's runtime, which the App joins before anything else of it goes away (a
// shared handle here could make a runtime thread the last owner).
class AppAgentHost final : public mcp::AgentHost {
 public:
  explicit AppAgentHost(App& app) : app_(&app) {}

  // Calls done exactly once, before returning, on whichever path is taken. The name is checked
  // before the pause flag, so an unknown tool gets invalid_input even while access is paused.
  void call(mcp::SessionInfo, std::string tool, mcp::Value, std::function<void(mcp::CallOutcome)> done) override {
    using Kind = mcp::AgentErrorKind;
    if (mcp::find_tool(tool) == nullptr) {
      done(std::unexpected(mcp::new_agent_error(Kind::invalid_input, "unknown tool " + tool)));
      return;
    }
    // Read for each call, so a pause or resume takes effect on the next call without restarting
    // the endpoint.
    if (app_->state<McpState>().paused.load()) {
      done(std::unexpected(mcp::new_agent_error(Kind::paused, std::string(kPausedMessage))));
      return;
    }
    // The tools' execution is not built yet: a catalogue tool is reported as unavailable.
    done(std::unexpected(
        mcp::new_agent_error(Kind::internal, tool + " is not available in this version of Velmora yet.")));
  }

  // The new list replaces the old one whole. Its lock ends with that statement, which leaves
  // agent_state_payload free to lock the same list again while building the event.
  void sessions_changed(std::vector<mcp::SessionInfo> sessions) override {
    McpState& state = app_->state<McpState>();
    *state.connected_clients.lock_ignoring_poison() = std::move(sessions);
    emit_app_event(*app_, "agent-state", agent_state_payload(state));
  }

 private:
  App* app_;
};

}  // namespace

// Matches known identifiers exactly, case included. An empty or all-blank name such as "  "
// becomes "MCP client"; other names come back unchanged, with any surrounding spaces.
std::string client_display_name(std::string_view client) {
  if (client == "claude-desktop" || client == "claude-ai" || client == "Claude") return "Claude Desktop";
  if (client == "claude-code") return "Claude Code";
  bool blank = true;
  // The loop has no step of its own because next_code_point moves pos. It stops at the first
  // character that is not white space, and an empty name skips it and stays blank.
  for (std::size_t pos = 0; pos < client.size() && blank;) blank = util_io::is_white_space(util_io::next_code_point(client, pos));
  if (blank) return "MCP client";
  return std::string(client);
}

// Enabled unless the stored value is the JSON boolean false. A missing setting, a failed read or a
// value of another type, such as the string "false", counts as on.
bool read_mcp_enabled(App& app) {
  auto value = read_setting(app, "mcp.enabled");
  return !value || !value->is_boolean() || value->get<bool>();
}

void start_mcp_endpoint(App& app, const McpRunTuning& tuning) {
  auto data_dir = app.folders().data_dir();
  if (!data_dir) return;
  McpState& state = app.state<McpState>();
  // A second start while the endpoint runs leaves the status alone and sends no event.
  if (mcp::endpoint_running(state.running)) return;
  // Said in the log so that a start that does nothing is still visible there.
  if (!mcp::installed_bridge_version(*data_dir)) {
    util_io::log_info(kMcpLogTarget, "mcp: no bridge installed; the agent endpoint stays off");
    return;
  }
  if (!read_mcp_enabled(app)) {
    util_io::log_info(kMcpLogTarget, "mcp: the agent endpoint is switched off");
    return;
  }

  mcp::StartOptions options;
  options.data_dir = *data_dir;
  options.executor = app.runtime().workers().get_executor();
  options.host = std::make_shared<AppAgentHost>(app);
  // The server shares the state's table; the aliasing pointer keeps the whole state alive.
  options.sessions = std::shared_ptr<mcp::SessionTable>(app.states().shared<McpState>(), &state.sessions);
  options.timings = tuning.timings;
  options.clock = tuning.clock;
  options.preferred_port = tuning.preferred_port;
  options.adopt_listener = tuning.adopt_listener;
  auto started = mcp::start_endpoint(state.running, options);
  // Another start may have got in after the check above; this one then leaves the status and its
  // event alone.
  if (started && started->already_running) return;
  if (started) {
    util_io::log_info(kMcpLogTarget, "mcp: endpoint listening on 127.0.0.1:{}", started->port);
    // Clears the failure of an earlier attempt, which current_mcp_status would otherwise still
    // pass on as the override.
    state.status_override.lock_ignoring_poison()->reset();
  } else {
    util_io::log_warn(kMcpLogTarget, "mcp: could not start the endpoint: {}", started.error());
    *state.status_override.lock_ignoring_poison() = mcp::McpStatus::error(started.error());
  }
  // Comes after the override is set or cleared, because the emitted status is computed from it.
  emit_mcp_status(app);
}

// The client list is emptied after the server has been told to stop. status_override stays as it
// is, and this function sends no status event itself.
void stop_mcp_endpoint(McpState& state, const std::optional<std::filesystem::path>& data_dir) {
  mcp::stop_endpoint(state.running, data_dir);
  state.connected_clients.lock_ignoring_poison()->clear();
}

// A data folder that cannot be resolved is passed on as nullopt, so the endpoint is still stopped.
void stop_mcp_endpoint(App& app) {
  auto data_dir = app.folders().data_dir();
  stop_mcp_endpoint(app.state<McpState>(), data_dir ? std::optional(*data_dir) : std::nullopt);
}

mcp::McpStatus current_mcp_status(App& app) {
  auto data_dir = app.folders().data_dir();
  if (!data_dir) return mcp::McpStatus::error(mcp::kNoDataDirMessage);
  McpState& state = app.state<McpState>();
  // Copies the override and drops the lock at the end of the statement, so the file and settings
  // reads below run without it.
  auto override_status = *state.status_override.lock_ignoring_poison();
  return mcp::compute_mcp_status(override_status, mcp::installed_bridge_version(*data_dir).has_value(),
                                 read_mcp_enabled(app), mcp::endpoint_running(state.running));
}

// Goes through the serialised text so that the event payload has the same shape as
// serialize_mcp_status gives.
Json mcp_status_payload(const mcp::McpStatus& status) { return Json::parse(mcp::serialize_mcp_status(status)); }

void emit_mcp_status(App& app) { emit_mcp_status_value(app, current_mcp_status(app)); }

void emit_mcp_status_value(App& app, const mcp::McpStatus& status) {
  emit_app_event(app, "mcp_status", mcp_status_payload(status));
}

}  // namespace velmora::app
