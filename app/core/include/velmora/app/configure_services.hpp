// The start-up configuration of the engines: configure_services gives every engine created with
// the placeholder folder its real folder under the application-data folder, brings the install
// statuses up to date with the disk, applies the assistant models chosen in settings.json,
// settles the installation identity, restores the saved cloud connection (starting the rclone
// daemon in the background when needed) and loads the spelling catalogue from the resources.
//
// Called once per process by the setup step, on the main thread, after logging is set up. It
// never fails: every problem is logged and the next step runs. It holds each engine's lock only
// for that engine's step; the only work it hands off is the rclone start.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velmora/app/app.hpp"
#include "velmora/app/configure_services_engines.hpp"
#include "velmora/app/states.hpp"

namespace velmora::app {

inline constexpr std::string_view kSetupLogTarget = "velmora_app::setup";
inline constexpr std::string_view kSpellcheckLogTarget = "velmora_app::spellcheck";

void configure_services(const AppHandle& app);

// ---- pieces the steps share with other callers --------------------------------------------

// Under the connection's lock: stores the remote and its base and clears the per-project
// synchronisation bookkeeping.
void set_connection(CloudSyncState& cloud, std::string remote_name, std::optional<std::string> remote_base);

// `version.json` of the configured install folder records the pinned rclone version.
bool is_rclone_installed(RcloneState& rclone, EngineServices& engines);
bool is_rclone_ready(RcloneState& rclone);

// The dictionary catalogue: leading white space, then a JSON array of entries with all ten
// camelCase keys (unknown keys ignored, a repeated key refused). The error text of the JSON
// reader, or of the read.
std::expected<std::vector<CatalogEntry>, std::string> parse_dictionary_catalog(std::string_view bytes);
std::expected<std::vector<CatalogEntry>, std::string> read_dictionary_catalog(const std::filesystem::path& file);

}  // namespace velmora::app
