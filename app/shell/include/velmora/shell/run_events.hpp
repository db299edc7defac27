// What the event loop hands the application after start-up: archives the system asks it to
// open, the main window's focus and close, and the exit request with the shut-down of the
// outside services. Nothing here touches a window itself; the window shell calls these on its
// main thread.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velmora/app/app.hpp"
#include "velmora/app/states.hpp"

namespace velmora::shell {

// The local path of a "file:" URI whose name ends in ".velm" exactly; nothing otherwise.
std::optional<std::string> velm_path_from_uri(std::string_view uri);

// For each URI in order: an archive becomes the pending one (replacing an untaken one) and
// "velm-file-opened" is emitted with its path. Everything else is skipped silently.
void open_urls(app::App& app, const std::vector<std::string>& uris);

// The run the focus handler starts: one synchronisation of the open project. It must clear
// `in_progress` when it ends, whether it ran or not.
struct SyncRequest {
  std::filesystem::path root;
  std::string display_name;
  std::string remote_name;
  std::optional<std::string> remote_base;
  std::string trigger;
  std::shared_ptr<std::atomic<bool>> in_progress;
};
using StartSync = std::function<void(const app::AppHandle&, SyncRequest)>;

// Until cloud sync exists: logs the run it would start and clears the flag.
void stand_in_background_sync(const app::AppHandle& app, SyncRequest request);

// Focus gained by the main window: starts a "focus" synchronisation only when a remote is
// stored, no run is under way (the flag switches false → true) and a project is open.
// Returns whether a run was started.
bool on_main_focus(const app::AppHandle& app, const StartSync& start = stand_in_background_sync);

// The agent endpoint's start at start-up and stop at exit (app/core mcp_endpoint.hpp); the stop
// removes the endpoint file of the mcp folder.
void start_mcp_endpoint(const app::AppHandle& app);
void stop_mcp_endpoint(app::McpState& mcp, const std::optional<std::filesystem::path>& data_dir);

struct ShutdownTimings {
  std::chrono::milliseconds lt_quit_limit{3000};
  std::chrono::milliseconds lt_grace{800};
};

// Stops the LanguageTool server this process holds (languagetool::stop: GET /v2/quit, the
// grace wait, SIGKILL and reap of its own child). Status stopped in every case. Never fails.
void stop_language_tool(app::LanguageToolState& lt, const ShutdownTimings& timings = {});

// Stops the rclone daemon this process holds (rclone::stop: core/quit, 500 ms, SIGKILL, reaped);
// status stopped. Never fails.
void stop_rclone(app::RcloneState& rclone);

// LanguageTool, then rclone; failures ignored.
void exit_task(app::LanguageToolState lt, app::RcloneState rclone, const ShutdownTimings& timings = {});

// The whole exit request: endpoint, then exit_task on the calling thread. Ollama is left alone.
void on_exit_requested(const app::AppHandle& app, const ShutdownTimings& timings = {});

}  // namespace velmora::shell
