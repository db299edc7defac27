#include "velmora/app/settings_store.hpp"

#include <system_error>
#include <utility>

#include "velmora/command-api/json_bridge.hpp"
#include "velmora/util-io/atomic_write.hpp"
#include "velmora/util-io/file_read.hpp"
#include "velmora/util-io/json.hpp"

namespace velmora::app {

namespace fs = std::filesystem;

SettingsStore::SettingsStore(std::expected<fs::path, FolderError> file) : file_(std::move(file)) {}

std::expected<void, SettingsError> SettingsStore::open_locked() {
  if (values_) {
    return {};
  }
  if (!file_) {
    return std::unexpected(SettingsError{SettingsError::Kind::open, file_.error().message});
  }
  std::error_code ec;
  if (!fs::exists(*file_, ec)) {
    if (ec) {
      return std::unexpected(SettingsError{SettingsError::Kind::open, ec.message()});
    }
    values_ = Json::object();
    return {};
  }
  const auto bytes = util_io::read_file_bytes(*file_);
  if (!bytes) {
    return std::unexpected(
        SettingsError{SettingsError::Kind::open, "could not read " + file_->string()});
  }
  auto parsed = util_io::json::parse(*bytes);
  if (!parsed) {
    return std::unexpected(SettingsError{SettingsError::Kind::open, parsed.error().message()});
  }
  if (!parsed->is_object()) {
    return std::unexpected(SettingsError{SettingsError::Kind::open, "invalid type: " +
                                                                        util_io::json::describe_unexpected(*parsed) +
                                                                        ", expected a map"});
  }
  values_ = command_api::to_json(parsed->normalized());
  return {};
}

std::expected<void, SettingsError> SettingsStore::save_locked() {
  auto text = util_io::json::to_string(command_api::to_strict_value(*values_).normalized(),
                                       util_io::json::Style::indented);
  if (!text) {
    return std::unexpected(SettingsError{SettingsError::Kind::save, text.error().message()});
  }
  std::error_code ec;
  fs::create_directories(file_->parent_path(), ec);
  if (auto written = util_io::write_atomic(*file_, *text); !written) {
    return std::unexpected(SettingsError{SettingsError::Kind::save, written.error().message()});
  }
  return {};
}

std::expected<std::optional<Json>, SettingsError> SettingsStore::get(std::string_view key) {
  std::lock_guard lock(mutex_);
  if (auto opened = open_locked(); !opened) {
    return std::unexpected(opened.error());
  }
  auto it = values_->find(key);
  if (it == values_->end()) {
    return std::optional<Json>();
  }
  return std::optional<Json>(*it);
}

std::expected<void, SettingsError> SettingsStore::set(std::string_view key, Json value) {
  std::lock_guard lock(mutex_);
  if (auto opened = open_locked(); !opened) {
    return opened;
  }
  (*values_)[std::string(key)] = std::move(value);
  return save_locked();
}

std::expected<void, SettingsError> SettingsStore::remove(std::string_view key) {
  std::lock_guard lock(mutex_);
  if (auto opened = open_locked(); !opened) {
    return opened;
  }
  values_->erase(std::string(key));
  return save_locked();
}

std::expected<std::vector<std::string>, SettingsError> SettingsStore::keys() {
  std::lock_guard lock(mutex_);
  if (auto opened = open_locked(); !opened) {
    return std::unexpected(opened.error());
  }
  std::vector<std::string> out;
  for (const auto& [key, value] : values_->items()) out.push_back(key);
  return out;
}

std::expected<void, SettingsError> SettingsStore::save() {
  std::lock_guard lock(mutex_);
  if (auto opened = open_locked(); !opened) {
    return opened;
  }
  return save_locked();
}

}  // namespace velmora::app
