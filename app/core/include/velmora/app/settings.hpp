// The native side's access to the application settings (settings.json), through the same
// in-memory store the interface uses. Problems only reach the log; callers carry on without the
// setting. Callable from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "velmora/app/app.hpp"
#include "velmora/app/engine_defaults.hpp"
#include "velmora/app/json.hpp"

namespace velmora::app {

// A copy of the key's value; nothing when absent or when the store cannot be opened.
std::optional<Json> read_setting(App& app, std::string_view key);
// The value when it is a JSON string, otherwise nothing.
std::optional<std::string> read_setting_string(App& app, std::string_view key);
// Warns "settings: could not save {}: {}" when the file cannot be written; the value stays set
// in memory either way.
void save_setting(App& app, std::string_view key, Json value);
// Saves also when the key was absent; warns "settings: could not save the removal of {}: {}".
void remove_setting(App& app, std::string_view key);

// Download overrides from the settings: "downloads.<source id>.url" / ".sha256" (text values).
OverrideLookup settings_overrides(App& app);

inline constexpr std::string_view kSettingsLogTarget = "velmora_app::settings";

}  // namespace velmora::app
