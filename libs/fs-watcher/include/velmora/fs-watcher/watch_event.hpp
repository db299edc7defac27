// WatchEvent: one change made to the project folder by something other than the application,
// as the watcher hands it to its consumer. A plain value; copy it freely between threads.
#pragma once

#include <filesystem>
#include <string_view>

namespace velmora::fs_watcher {

enum class WatchEventKind { Created, Modified, Removed };

std::string_view watch_event_kind_name(WatchEventKind kind);  // "Created", "Modified", "Removed"

struct WatchEvent {
  WatchEventKind kind;
  std::filesystem::path path;  // absolute, as the notifier reported it

  friend bool operator==(const WatchEvent&, const WatchEvent&) = default;
};

}  // namespace velmora::fs_watcher
