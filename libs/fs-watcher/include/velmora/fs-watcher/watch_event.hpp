// WatchEvent: one change made to the project folder by something other than the application,
// as the watcher hands it to its consumer. A plain value; copy it freely between threads.
#pragma once

#include <filesystem>
#include <string_view>

namespace velmora::fs_watcher {

// Rescan: changes below the path (the project root) were missed; the consumer compares the whole
// folder with what it knows.
enum class WatchEventKind { Created, Modified, Removed, Rescan };

std::string_view watch_event_kind_name(WatchEventKind kind);  // "Created", "Modified", "Removed", "Rescan"

struct WatchEvent {
  WatchEventKind kind;
  std::filesystem::path path;  // absolute, as the notifier reported it

  friend bool operator==(const WatchEvent&, const WatchEvent&) = default;
};

}  // namespace velmora::fs_watcher
