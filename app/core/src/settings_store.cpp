/*
 * Keeps the settings as one JSON object in memory, backed by a file that is read on first use and
 * rewritten whole after a change. The public methods lock the mutex, call open_locked and then
 * work on values_; set, remove and save end in save_locked. A file without a usable settings
 * object is moved aside and the store starts empty.
 */
#include "velmora/app/settings_store.hpp"

#include <algorithm>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "velmora/command-api/json_bridge.hpp"
#include "velmora/util-io/atomic_write.hpp"
#include "velmora/util-io/file_read.hpp"
#include "velmora/util-io/json.hpp"
#include "velmora/util-io/log.hpp"
#include "velmora/util-io/rename_no_replace.hpp"
#include "velmora/util-io/timestamp.hpp"

namespace velmora::app {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kStoreLogTarget = "velmora_app::settings";
constexpr int kAsideAttempts = 100;

// A file that holds no settings object (half written by another program, not JSON, another
// shape) is moved to "<stem>.corrupt-<time>.json" beside it, never over an earlier one, so that
// its bytes stay for the writer to look at while the store starts again from its defaults.
// Answers the new name, or nothing when the file could not be moved (it then stays in place).
std::optional<fs::path> keep_aside(const fs::path& file) {
  std::string stamp = util_io::now_timestamp();
  // Colons in the time are replaced because Windows does not allow them in file names.
  std::ranges::replace(stamp, ':', '_');
  const std::string stem = file.stem().string(), ext = file.extension().string();
  // The first try has no number: "settings.json" becomes "settings.corrupt-<time>.json", then
  // "settings.corrupt-<time>-2.json", and so on.
  for (int n = 1; n <= kAsideAttempts; ++n) {
    const fs::path aside =
        file.parent_path() / (n == 1 ? fmt::format("{}.corrupt-{}{}", stem, stamp, ext)
                                     : fmt::format("{}.corrupt-{}-{}{}", stem, stamp, n, ext));
    const std::error_code ec = util_io::rename_no_replace(file, aside);
    if (!ec) return aside;
    // Another number helps just when the name is taken; other errors would come back on the next
    // try.
    if (ec != std::errc::file_exists) return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

SettingsStore::SettingsStore(std::expected<fs::path, FolderError> file) : file_(std::move(file)) {}

// The caller must hold mutex_. A filled values_ marks the store as open, so the file is read once;
// after a failure values_ stays empty and the next call tries again.
std::expected<void, SettingsError> SettingsStore::open_locked() {
  if (values_) {
    return {};
  }
  if (!file_) {
    return std::unexpected(SettingsError{SettingsError::Kind::open, file_.error().message});
  }
  std::error_code ec;
  if (!fs::exists(*file_, ec)) {
    // exists also answers false when the check itself fails. Taking that for a missing file would
    // start from empty settings and let the next save replace a file that may be there.
    if (ec) {
      return std::unexpected(SettingsError{SettingsError::Kind::open, ec.message()});
    }
    // A missing file is normal on a first run. Nothing is written until a save.
    values_ = Json::object();
    return {};
  }
  const auto bytes = util_io::read_file_bytes(*file_);
  if (!bytes) {
    return std::unexpected(
        SettingsError{SettingsError::Kind::open, "could not read " + file_->string()});
  }
  auto parsed = util_io::json::parse(*bytes);
  std::string problem;
  if (!parsed) {
    problem = parsed.error().message();
  } else if (!parsed->is_object()) {
    problem = "invalid type: " + util_io::json::describe_unexpected(*parsed) + ", expected a map";
  } else {
    values_ = command_api::to_json(parsed->normalized());
    return {};
  }
  // Without this every later change would fail too, and the application would run on without
  // ever keeping a setting; the file's bytes are kept, not lost.
  const std::optional<fs::path> aside = keep_aside(*file_);
  // With the bad file still in place the store stays closed, because opening it empty would let
  // the next save overwrite those bytes.
  if (!aside) {
    return std::unexpected(SettingsError{SettingsError::Kind::open, problem});
  }
  util_io::log_warn(kStoreLogTarget, "settings: {} could not be read ({}); kept it as {} and started from the defaults",
                    file_->string(), problem, aside->string());
  values_ = Json::object();
  return {};
}

// Needs mutex_ held and a successful open_locked, which guarantees that both values_ and file_
// hold a value.
std::expected<void, SettingsError> SettingsStore::save_locked() {
  auto text = util_io::json::to_string(command_api::to_strict_value(*values_).normalized(),
                                       util_io::json::Style::indented);
  if (!text) {
    return std::unexpected(SettingsError{SettingsError::Kind::save, text.error().message()});
  }
  std::error_code ec;
  // The error is not looked at here: if the folder could not be made, write_atomic fails and its
  // message is returned.
  fs::create_directories(file_->parent_path(), ec);
  if (auto written = util_io::write_atomic(*file_, *text); !written) {
    return std::unexpected(SettingsError{SettingsError::Kind::save, written.error().message()});
  }
  return {};
}

// Two layers of answer: an error means the store could not be opened, while an empty optional
// means the key is not set.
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

// The value changes in memory before the file is written. When the save fails the new value stays,
// get returns it, and the next successful save writes it.
std::expected<void, SettingsError> SettingsStore::set(std::string_view key, Json value) {
  std::lock_guard lock(mutex_);
  if (auto opened = open_locked(); !opened) {
    return opened;
  }
  (*values_)[std::string(key)] = std::move(value);
  return save_locked();
}

// Removing a key that is not there is no error, and the file is still rewritten. As in set, a
// failed save does not bring the key back in memory.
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

// Writes the file even when nothing has changed, so it also creates a missing one.
std::expected<void, SettingsError> SettingsStore::save() {
  std::lock_guard lock(mutex_);
  if (auto opened = open_locked(); !opened) {
    return opened;
  }
  return save_locked();
}

}  // namespace velmora::app
