/*
 * Sends application events and tells MCP sessions which resources they affect. emit_app_event
 * first queues the notice that changed_resource_notice derives, if there is one, and then emits
 * the event itself. queue_binder_notices queues notices without emitting an event. Rclone status
 * changes take the same path as other events but match no resource, so they produce no notice.
 */
#include "velmora/app/event_emitter.hpp"


namespace velmora::app {

namespace {

constexpr std::string_view kBiblePrefix = "StoryBible/";

}  // namespace

std::optional<std::string> changed_resource_notice(std::string_view event, const Json& payload) {
  if (event == "binder-reload" || event == "binder-node-added" || event == "binder-node-removed") {
    return std::string("velmora://binder");
  }
  if (event != "document-changed" || !payload.is_object()) {
    return std::nullopt;
  }
  auto path = payload.find("path");
  // A missing path, or one that isn't a string, means no notice rather than an exception from the
  // JSON library.
  if (path == payload.end() || !path->is_string()) {
    return std::nullopt;
  }
  const auto& text = path->get_ref<const std::string&>();
  // Exact bytes: "StoryBible" alone, or the prefix in another letter case, is a document.
  if (text.size() >= kBiblePrefix.size() && std::string_view(text).substr(0, kBiblePrefix.size()) == kBiblePrefix) {
    return "velmora://bible/" + text;
  }
  return "velmora://document/" + text;
}

void queue_resource_notice(McpState& mcp, const std::string& notice) {
  velmora_mcp::queue_resource_notice(mcp.sessions, notice);
}

void emit_app_event(App& app, std::string_view event, Json payload) {
  // The McpState is looked up only when there is a notice, so events without one don't depend on
  // it.
  if (auto notice = changed_resource_notice(event, payload)) {
    queue_resource_notice(app.state<McpState>(), *notice);
  }
  (void)app.events().emit(event, payload);
}

void queue_binder_notices(App& app, const std::optional<std::string>& rel_path) {
  McpState& mcp = app.state<McpState>();
  queue_resource_notice(mcp, "velmora://binder");
  if (!rel_path) return;
  // Goes through the same mapping as a real event, so story bible files get their own address here
  // as well.
  if (auto notice = changed_resource_notice("document-changed", Json{{"path", *rel_path}})) queue_resource_notice(mcp, *notice);
}

Json rclone_status_payload(const RcloneStatus& status) {
  Json out = Json::object();
  using Kind = RcloneStatus::Kind;
  switch (status.kind) {
    case Kind::not_installed: out["kind"] = "notInstalled"; break;
    case Kind::downloading:
      out["kind"] = "downloading";
      out["downloaded"] = status.progress.downloaded;
      // An unknown total is sent as null, so the key is present in each downloading payload.
      out["total"] = status.progress.total ? Json(*status.progress.total) : Json(nullptr);
      break;
    case Kind::installing: out["kind"] = "installing"; break;
    case Kind::starting: out["kind"] = "starting"; break;
    case Kind::ready: out["kind"] = "ready"; break;
    case Kind::stopped: out["kind"] = "stopped"; break;
    case Kind::error:
      out["kind"] = "error";
      out["message"] = status.message;
      break;
  }
  return out;
}

void emit_rclone_status(App& app, const RcloneStatus& status) {
  emit_app_event(app, "rclone_status", rclone_status_payload(status));
}

}  // namespace velmora::app
