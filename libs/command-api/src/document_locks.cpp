/*
 * Gives callers exclusive holds on documents, keyed by path, within one process. A lock call waits
 * until its keys are absent from the shared held set, or gives up at once, then adds them and
 * returns a movable hold that takes them out again on release or destruction. Callers should build
 * keys with document_lock_key, since the set compares paths only as written.
 */
#include "velmora/command-api/document_locks.hpp"

#include <algorithm>
#include <system_error>
#include <utility>

namespace velmora::command_api {

namespace fs = std::filesystem;

DocumentLockHold::DocumentLockHold(DocumentLockHold&& other) noexcept
    : registry_(std::exchange(other.registry_, nullptr)), keys_(std::move(other.keys_)) {}

DocumentLockHold& DocumentLockHold::operator=(DocumentLockHold&& other) noexcept {
  if (this != &other) {
    // The keys held so far go back first, or overwriting them would leave them locked for good.
    release();
    registry_ = std::exchange(other.registry_, nullptr);
    keys_ = std::move(other.keys_);
  }
  return *this;
}

DocumentLockHold::~DocumentLockHold() { release(); }

void DocumentLockHold::release() {
  if (registry_ == nullptr) return;
  std::exchange(registry_, nullptr)->release(keys_);
  keys_.clear();
}

namespace {

std::vector<fs::path> sorted_unique(std::vector<fs::path> keys) {
  // std::unique drops only adjacent equals, so b, a, b must be sorted to give a, b.
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  return keys;
}

}  // namespace

bool DocumentLockRegistry::all_free(const std::vector<fs::path>& keys) const {
  // Needs mutex_ held; an empty list counts as free.
  return std::none_of(keys.begin(), keys.end(), [&](const fs::path& key) { return held_.contains(key); });
}

DocumentLockHold DocumentLockRegistry::lock(const fs::path& key) { return lock_all({key}); }

std::optional<DocumentLockHold> DocumentLockRegistry::try_lock(const fs::path& key) { return try_lock_all({key}); }

DocumentLockHold DocumentLockRegistry::lock_all(std::vector<fs::path> keys) {
  keys = sorted_unique(std::move(keys));
  std::unique_lock guard(mutex_);
  // Takes no key until all are free, so a waiting call never keeps part of its list from others.
  freed_.wait(guard, [&] { return all_free(keys); });
  held_.insert(keys.begin(), keys.end());
  return DocumentLockHold(this, std::move(keys));
}

std::optional<DocumentLockHold> DocumentLockRegistry::try_lock_all(std::vector<fs::path> keys) {
  keys = sorted_unique(std::move(keys));
  std::lock_guard guard(mutex_);
  if (!all_free(keys)) return std::nullopt;
  held_.insert(keys.begin(), keys.end());
  return DocumentLockHold(this, std::move(keys));
}

void DocumentLockRegistry::wait_until_free(const fs::path& key) { wait_until_free(std::vector<fs::path>{key}); }

// Reserves nothing: another thread may take a key before the caller tries again.
void DocumentLockRegistry::wait_until_free(const std::vector<fs::path>& keys) {
  std::unique_lock guard(mutex_);
  freed_.wait(guard, [&] { return all_free(keys); });
}

void DocumentLockRegistry::release(const std::vector<fs::path>& keys) {
  {
    std::lock_guard guard(mutex_);
    for (const fs::path& key : keys) held_.erase(key);
  }
  // Waiters want different keys, so waking just one could pick a thread that still cannot go on.
  freed_.notify_all();
}

DocumentLockRegistry& document_locks() {
  static DocumentLockRegistry registry;
  return registry;
}

fs::path document_lock_key(const fs::path& disk_path) {
  std::error_code ec;
  const fs::path normal = disk_path.lexically_normal();
  fs::path key = fs::weakly_canonical(normal.parent_path(), ec);
  if (ec) return normal;
  key /= normal.filename();
  // A link and its target must share one key.
  if (fs::is_symlink(fs::symlink_status(key, ec))) {
    fs::path target = fs::weakly_canonical(key, ec);
    if (!ec) return target;
  }
  return key;
}

}  // namespace velmora::command_api
