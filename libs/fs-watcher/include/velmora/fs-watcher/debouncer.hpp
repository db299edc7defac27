// Debouncer: holds raw notifier events per path until the path has been quiet for the timeout,
// then releases them as one batch, so that a save's burst of events reaches the handler once
// and only after the file is complete. Time is passed in, so tests drive it without waiting.
// Not thread-safe: the notifier guards it with its own mutex.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <vector>

#include "velmora/fs-watcher/notify_event.hpp"

namespace velmora::fs_watcher {

class Debouncer {
 public:
  using Clock = std::chrono::steady_clock;

  explicit Debouncer(Clock::duration timeout);

  void add_event(NotifyEvent event, Clock::time_point now);
  void add_error(NotifyError error);

  // What is ready at `now`: first one batch of the pending errors (if any), then one batch of
  // the events of every path quiet for at least the timeout, in arrival order. Empty when
  // nothing is ready.
  std::vector<NotifyBatch> take_ready(Clock::time_point now);

  bool empty() const { return pending_.empty() && errors_.empty(); }

 private:
  struct Stamped {
    std::uint64_t sequence;
    NotifyEvent event;
  };
  struct Pending {
    // At most one event per kind, the latest of each: the handler only needs the last kind.
    std::vector<Stamped> events;
    Clock::time_point last_update;
  };

  Clock::duration timeout_;
  std::uint64_t next_sequence_ = 0;
  std::map<std::filesystem::path, Pending> pending_;
  std::vector<NotifyError> errors_;
};

}  // namespace velmora::fs_watcher
