/*
 * Wraps the App's settings store for callers that do not handle its errors: failed reads look like
 * missing settings, and failed saves are logged.
 */
#include "velmora/app/settings.hpp"

#include "velmora/util-io/log.hpp"

namespace velmora::app {

std::optional<Json> read_setting(App& app, std::string_view key) {
  auto value = app.settings().get(key);
  if (!value) {
    return std::nullopt;
  }
  return *value;
}

std::optional<std::string> read_setting_string(App& app, std::string_view key) {
  auto value = read_setting(app, key);
  if (!value || !value->is_string()) {
    return std::nullopt;
  }
  // Reached just for a JSON string; a number or boolean under the key reads as missing, without
  // conversion.
  return value->get<std::string>();
}

void save_setting(App& app, std::string_view key, Json value) {
  auto saved = app.settings().set(key, std::move(value));
  if (!saved && saved.error().kind == SettingsError::Kind::save) {
    util_io::log_warn(kSettingsLogTarget, "settings: could not save {}: {}", key, saved.error().message);
  }
}

void remove_setting(App& app, std::string_view key) {
  auto saved = app.settings().remove(key);
  if (!saved && saved.error().kind == SettingsError::Kind::save) {
    util_io::log_warn(kSettingsLogTarget, "settings: could not save the removal of {}: {}", key,
                      saved.error().message);
  }
}

// The returned function keeps a reference to app, so app must outlive it. Looking up "x" reads the
// setting "downloads.x", and a value that is not a string counts as no override.
OverrideLookup settings_overrides(App& app) {
  return [&app](std::string_view key) { return read_setting_string(app, "downloads." + std::string(key)); };
}

}  // namespace velmora::app
