/*
 * Maps each WatchEventKind to its name as static text; a value outside the enumerators, possible
 * through a cast, yields "Modified".
 */
#include "velmora/fs-watcher/watch_event.hpp"

namespace velmora::fs_watcher {

std::string_view watch_event_kind_name(WatchEventKind kind) {
  switch (kind) {
    case WatchEventKind::Created:
      return "Created";
    case WatchEventKind::Modified:
      return "Modified";
    case WatchEventKind::Removed:
      return "Removed";
    case WatchEventKind::Rescan:
      return "Rescan";
  }
  return "Modified";
}

}  // namespace velmora::fs_watcher
