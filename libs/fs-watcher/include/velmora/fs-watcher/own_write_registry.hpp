// The own-write registry: the content hashes the application last wrote per file, so that the
// watcher (and its consumer) can tell the echo of an own write from an outside change.
// One registry lives for the whole application, held by HashRegistryState and shared by every
// ProjectWatcher, the reaction task and every writer. All functions are thread-safe: the
// registry's own lock is held for the key computation and one lookup or update only.
#pragma once

#include <cstddef>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "velmora/util-io/guarded.hpp"

namespace velmora::fs_watcher {

inline constexpr std::size_t kOwnWriteHashesPerPath = 8;

class OwnWriteRegistry {
 public:
  OwnWriteRegistry() = default;
  OwnWriteRegistry(const OwnWriteRegistry&) = delete;
  OwnWriteRegistry& operator=(const OwnWriteRegistry&) = delete;

 private:
  friend void record_own_write(OwnWriteRegistry&, const std::filesystem::path&, std::string_view);
  friend bool is_own_write(OwnWriteRegistry&, const std::filesystem::path&, std::string_view);
  friend std::vector<std::string> own_write_hashes(OwnWriteRegistry&,
                                                   const std::filesystem::path&);
  // Keys are never removed: a project has a bounded number of files and a key costs little.
  util_io::Guarded<std::map<std::filesystem::path, std::deque<std::string>>> queues_;
};

using SharedOwnWriteRegistry = std::shared_ptr<OwnWriteRegistry>;

// The managed state that owns the application's registry; created once at start-up and never
// reset. Default construction makes a fresh registry.
struct HashRegistryState {
  SharedOwnWriteRegistry registry = std::make_shared<OwnWriteRegistry>();
};

// The canonical path (links and "." / ".." resolved); for a path that cannot be resolved (a
// file that is gone) the canonical parent joined with the file name; else the path as given.
std::filesystem::path own_write_key(const std::filesystem::path& path);

// Records that the application just wrote content with `hash` to `path`. Keeps the last
// kOwnWriteHashesPerPath distinct hashes per key, oldest first.
void record_own_write(OwnWriteRegistry& registry, const std::filesystem::path& path,
                      std::string_view hash);

// True when `hash` is among the recorded hashes of `path`. The matched hash and the newer
// ones stay (a later echo of the same write is recognised too); older ones are forgotten.
bool is_own_write(OwnWriteRegistry& registry, const std::filesystem::path& path,
                  std::string_view hash);

// The recorded hashes of `path`, oldest first (for diagnostics and tests).
std::vector<std::string> own_write_hashes(OwnWriteRegistry& registry,
                                          const std::filesystem::path& path);

}  // namespace velmora::fs_watcher
