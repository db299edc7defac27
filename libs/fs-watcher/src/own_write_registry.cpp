#include "velmora/fs-watcher/own_write_registry.hpp"

#include <algorithm>
#include <system_error>

namespace velmora::fs_watcher {

namespace fs = std::filesystem;

fs::path own_write_key(const fs::path& path) {
  std::error_code ec;
  fs::path canonical = fs::canonical(path, ec);
  if (!ec) return canonical;
  // A removed file keeps the key it had while it existed, as long as its folder is there.
  if (path.has_parent_path() && path.has_filename()) {
    fs::path parent = fs::canonical(path.parent_path(), ec);
    if (!ec) return parent / path.filename();
  }
  return path;
}

// The registry's lock is taken ignoring poison: its queues stay consistent even when a holder
// failed (every update is a single container operation), and a writer must never fail here.

void record_own_write(OwnWriteRegistry& registry, const fs::path& path, std::string_view hash) {
  auto queues = registry.queues_.lock_ignoring_poison();
  std::deque<std::string>& queue = (*queues)[own_write_key(path)];
  std::erase(queue, hash);
  queue.emplace_back(hash);
  while (queue.size() > kOwnWriteHashesPerPath) queue.pop_front();
}

bool is_own_write(OwnWriteRegistry& registry, const fs::path& path, std::string_view hash) {
  auto queues = registry.queues_.lock_ignoring_poison();
  auto found = queues->find(own_write_key(path));
  if (found == queues->end()) return false;
  std::deque<std::string>& queue = found->second;
  auto match = std::find(queue.begin(), queue.end(), hash);
  if (match == queue.end()) return false;
  queue.erase(queue.begin(), match);
  return true;
}

std::vector<std::string> own_write_hashes(OwnWriteRegistry& registry, const fs::path& path) {
  auto queues = registry.queues_.lock_ignoring_poison();
  auto found = queues->find(own_write_key(path));
  if (found == queues->end()) return {};
  return {found->second.begin(), found->second.end()};
}

}  // namespace velmora::fs_watcher
