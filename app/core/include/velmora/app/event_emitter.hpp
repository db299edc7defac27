// The application's one way of sending events to the interface. emit_app_event first queues a
// changed-resource notice on every agent session for the events that change what an agent may
// have read (the binder, documents), then delivers the event to every window. Callable from any
// thread; never fails towards its caller. It holds the sessions' lock only while queuing.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "velmora/app/app.hpp"
#include "velmora/app/json.hpp"
#include "velmora/app/states.hpp"

namespace velmora::app {

// "velmora://binder", "velmora://bible/<path>" or "velmora://document/<path>"; nothing for
// events that change no agent-visible resource.
std::optional<std::string> changed_resource_notice(std::string_view event, const Json& payload);

// Appends the notice to every session that does not hold it yet and wakes every session.
void queue_resource_notice(McpState& mcp, const std::string& notice);

void emit_app_event(App& app, std::string_view event, Json payload);

// For nodes a command made, renamed, moved, trashed or restored (the watcher keeps the echo of
// our own files to itself): the agents' notices of the binder and, when given, of the new file
// at `rel_path`. No window hears of it: the command's reply is the interface's report.
void queue_binder_notices(App& app, const std::optional<std::string>& rel_path = std::nullopt);

// {"kind": …} with "downloaded"/"total" (null when unknown) or "message" as the status has them.
Json rclone_status_payload(const RcloneStatus& status);
void emit_rclone_status(App& app, const RcloneStatus& status);

}  // namespace velmora::app
