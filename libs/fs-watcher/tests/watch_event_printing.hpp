// Readable test failures for watcher values.
#pragma once

#include <ostream>

#include "velmora/fs-watcher/notify_event.hpp"
#include "velmora/fs-watcher/watch_event.hpp"

namespace velmora::fs_watcher {

// GoogleTest finds PrintTo by argument-dependent lookup, so it must stay in the namespace of the
// event types.
inline void PrintTo(const WatchEvent& event, std::ostream* out) {
  *out << watch_event_kind_name(event.kind) << ' ' << event.path.string();
}

// The kind appears as its enumerator's number.
inline void PrintTo(const NotifyEvent& event, std::ostream* out) {
  *out << static_cast<int>(event.kind) << ' ' << event.path.string();
}

}  // namespace velmora::fs_watcher
