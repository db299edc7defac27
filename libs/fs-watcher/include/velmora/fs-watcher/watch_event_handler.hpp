// The watcher's handler: turns one debounced notifier batch into WatchEvents for the consumer,
// dropping the temporary files of atomic writes and the echoes of the application's own
// writes. Runs on the notifier's debouncing thread, one batch at a time; it never blocks on
// the channel (a full or closed channel drops the event with a warning; the watcher's channel
// then owes its consumer a Rescan of the root, so that the change is not lost).
#pragma once

#include <string_view>

#include "velmora/fs-watcher/event_channel.hpp"
#include "velmora/fs-watcher/notify_event.hpp"
#include "velmora/fs-watcher/own_write_registry.hpp"

namespace velmora::fs_watcher {

inline constexpr std::string_view kWatcherLogTarget = "fs_watcher::watcher";

void handle_watch_events(const NotifyBatch& batch, const EventSender& sender,
                         OwnWriteRegistry& registry);

}  // namespace velmora::fs_watcher
