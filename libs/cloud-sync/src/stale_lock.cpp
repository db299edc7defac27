#include "velmora/cloud-sync/stale_lock.hpp"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdint>
#include <optional>
#include <string>
#include <system_error>

#include <sys/types.h>
#include <unistd.h>

#include "velmora/util-io/file_read.hpp"
#include "velmora/util-io/json.hpp"
#include "velmora/util-io/log.hpp"
#include "velmora/util-io/utf8.hpp"

namespace velmora::cloud_sync {

namespace fs = std::filesystem;
namespace json = util_io::json;

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (!is_digit(c)) return false;
  }
  return true;
}

// The lock's "PID" member (none for null or absent), or no value at all when the text is not
// a lock file: not an object, a "PID" given twice, or a "PID" that is neither text nor null.
// rclone 1.60 wrote the bare decimal PID instead of the object; that form is read too.
std::optional<std::optional<std::string>> read_lock_pid(std::string_view text) {
  if (std::string_view bare = util_io::trim_ascii(text); all_digits(bare)) {
    return std::optional<std::string>(std::string(bare));
  }
  auto root = json::parse(text);
  if (!root || !root->is_object()) return std::nullopt;
  std::optional<std::string> pid;
  bool seen = false;
  for (const json::Member& m : root->members()) {
    if (m.key != "PID") continue;
    if (seen) return std::nullopt;
    seen = true;
    if (m.value.is_null()) continue;
    if (!m.value.is_string()) return std::nullopt;
    pid = m.value.as_string();
  }
  return pid;
}

// An optional "+" or "-" and decimal digits that fit a signed 32-bit integer.
std::optional<std::int32_t> usable_pid(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (!all_digits(text)) return std::nullopt;
  const std::string signed_text = (negative ? "-" : "") + std::string(text);
  std::int32_t pid = 0;
  const char* last = signed_text.data() + signed_text.size();
  auto [end, ec] = std::from_chars(signed_text.data(), last, pid);
  if (ec != std::errc() || end != last) return std::nullopt;
  return pid;
}

// The null signal reaches a live process; EPERM means it exists under another user.
bool process_alive(std::int32_t pid) {
  if (pid <= 0) return false;
  if (::kill(static_cast<pid_t>(pid), 0) == 0) return true;
  return errno == EPERM;
}

}  // namespace

bool check_stale_lock(const fs::path& lock_path) {
  const std::string shown = util_io::path_display(lock_path);
  if (lock_path.extension() != ".lck") {
    util_io::log_warn(stale_lock_log_target,
                      "cloud-sync: refusing to reclaim {} — not a .lck file", shown);
    return false;
  }
  auto bytes = util_io::read_file_bytes(lock_path);
  if (!bytes || !util_io::is_valid_utf8(*bytes)) {
    // Gone since rclone reported it: nothing is in the way. Still there but unreadable: its run
    // may be alive.
    std::error_code ec;
    const fs::file_status status = fs::status(lock_path, ec);
    return ec || !fs::exists(status);
  }
  const auto pid_text = read_lock_pid(*bytes);
  if (!pid_text) {
    util_io::log_warn(stale_lock_log_target,
                      "cloud-sync: bisync lock {} is not readable as JSON — leaving it alone "
                      "rather than guessing whether its run is alive",
                      shown);
    return false;
  }
  const std::optional<std::int32_t> pid = *pid_text ? usable_pid(**pid_text) : std::nullopt;
  if (!pid) {
    util_io::log_warn(stale_lock_log_target,
                      "cloud-sync: bisync lock {} records no usable PID — leaving it alone", shown);
    return false;
  }
  if (process_alive(*pid)) {
    util_io::log_info(stale_lock_log_target,
                      "cloud-sync: bisync lock {} belongs to live process {} — a sync really is in "
                      "progress, so this run stands down",
                      shown, *pid);
    return false;
  }
  if (::unlink(lock_path.c_str()) != 0) {
    const std::error_code error(errno, std::generic_category());
    util_io::log_warn(stale_lock_log_target,
                      "cloud-sync: could not remove the abandoned lock {}: {}", shown,
                      error.message());
    return false;
  }
  util_io::log_warn(stale_lock_log_target,
                    "cloud-sync: reclaimed the bisync lock at {}, left by process {} which is no "
                    "longer running. The previous sync was interrupted.",
                    shown, *pid);
  return true;
}

}  // namespace velmora::cloud_sync
