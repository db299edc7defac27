// SettingsStore: the process's one in-memory copy of the application settings file
// (settings.json in the application-data folder), shared by the native side and the interface's
// store commands so both always see one set of values. Loaded on first use; every change is
// saved whole with an atomic write (members in byte order of their keys, two-space indents).
// Thread-safe: one mutex serialises every access.
#pragma once

#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velmora/app/folders.hpp"
#include "velmora/app/json.hpp"

namespace velmora::app {

struct SettingsError {
  enum class Kind { open, save };
  Kind kind;
  std::string message;
};

class SettingsStore {
 public:
  explicit SettingsStore(std::expected<std::filesystem::path, FolderError> file);

  // A copy of the value under `key`; nothing when absent. Fails when the store cannot be opened
  // (no application-data folder, or a file that cannot be read). A file that is not a JSON
  // object is renamed "<stem>.corrupt-<time>.json" with a warning, and the store opens empty;
  // one that cannot be renamed fails the open and stays as it is.
  std::expected<std::optional<Json>, SettingsError> get(std::string_view key);
  // Sets (or, with nothing, removes) a key and saves the file. A failed save keeps the change in
  // memory; the next successful save writes it.
  std::expected<void, SettingsError> set(std::string_view key, Json value);
  std::expected<void, SettingsError> remove(std::string_view key);
  std::expected<std::vector<std::string>, SettingsError> keys();
  std::expected<void, SettingsError> save();

  const std::expected<std::filesystem::path, FolderError>& file() const { return file_; }

 private:
  std::expected<void, SettingsError> open_locked();
  std::expected<void, SettingsError> save_locked();

  std::expected<std::filesystem::path, FolderError> file_;
  std::mutex mutex_;
  std::optional<Json> values_;  // loaded object, once opened
};

}  // namespace velmora::app
