// ProjectWatcher: watches an open project's folder recursively (inotify, one watch per folder,
// new folders added as they appear) and delivers outside changes, debounced by 300 ms, over a
// bounded channel of 64 events to the consumer (changes that found it full come back as one
// Rescan of the root once it has room). It owns the notifier's two threads (one reads
// the kernel's events, one debounces and runs the handler); dropping it stops and joins them,
// after which the channel closes for the consumer once the queued events are taken.
// Move-only; start and drop it from one thread (the project opener).
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include "velmora/fs-watcher/event_channel.hpp"
#include "velmora/fs-watcher/own_write_registry.hpp"

namespace velmora::fs_watcher {

inline constexpr std::chrono::milliseconds kDebounceTime{300};
inline constexpr std::chrono::milliseconds kDebounceTick{75};

// Why the notifier could not start; message() is the notifier's own text.
struct WatcherError {
  std::string text;
  std::string message() const { return text; }
};

class DebouncedNotifier;
struct StartedWatcher;

class ProjectWatcher {
 public:
  // Watches `root` (a folder) and everything below it. The registry is shared with the
  // application's writers so that their writes are not reported.
  static std::expected<StartedWatcher, WatcherError> start(const std::filesystem::path& root,
                                                           SharedOwnWriteRegistry registry);

  ProjectWatcher(ProjectWatcher&&) noexcept;
  ProjectWatcher& operator=(ProjectWatcher&&) noexcept;
  ~ProjectWatcher();

  const std::filesystem::path& root() const { return root_; }
  const SharedOwnWriteRegistry& registry() const { return registry_; }

 private:
  ProjectWatcher(std::filesystem::path root, std::unique_ptr<DebouncedNotifier> notifier,
                 SharedOwnWriteRegistry registry);

  std::filesystem::path root_;
  std::unique_ptr<DebouncedNotifier> notifier_;
  SharedOwnWriteRegistry registry_;
};

struct StartedWatcher {
  ProjectWatcher watcher;
  EventReceiver events;  // for the consumer
};

}  // namespace velmora::fs_watcher
