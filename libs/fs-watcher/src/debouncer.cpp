/*
 * Holds file events by path until a path has gone timeout_ without a new one, then releases them
 * in arrival order as one batch, while errors leave on the next take_ready. The caller supplies
 * the time, and nothing here locks, so threads that share a Debouncer need a lock of their own.
 */
#include "velmora/fs-watcher/debouncer.hpp"

#include <algorithm>

namespace velmora::fs_watcher {

Debouncer::Debouncer(Clock::duration timeout) : timeout_(timeout) {}

void Debouncer::add_event(NotifyEvent event, Clock::time_point now) {
  Pending& pending = pending_[event.path];
  // A repeat replaces the earlier event of its kind, so a path holds at most one per kind, at its
  // latest place.
  std::erase_if(pending.events,
                [&](const Stamped& stamped) { return stamped.event.kind == event.kind; });
  pending.events.push_back(Stamped{next_sequence_++, std::move(event)});
  pending.last_update = now;
}

void Debouncer::add_error(NotifyError error) { errors_.push_back(std::move(error)); }

std::vector<NotifyBatch> Debouncer::take_ready(Clock::time_point now) {
  std::vector<NotifyBatch> batches;
  if (!errors_.empty()) {
    batches.emplace_back(std::unexpect, std::move(errors_));
    errors_.clear();
  }

  std::vector<Stamped> ready;
  for (auto it = pending_.begin(); it != pending_.end();) {
    if (now - it->second.last_update >= timeout_) {
      for (Stamped& stamped : it->second.events) ready.push_back(std::move(stamped));
      it = pending_.erase(it);
    } else {
      ++it;
    }
  }
  if (!ready.empty()) {
    // The walk gathers events path by path, so the sequence numbers are needed to restore arrival
    // order across paths.
    std::sort(ready.begin(), ready.end(),
              [](const Stamped& a, const Stamped& b) { return a.sequence < b.sequence; });
    std::vector<NotifyEvent> events;
    events.reserve(ready.size());
    for (Stamped& stamped : ready) events.push_back(std::move(stamped.event));
    batches.emplace_back(std::move(events));
  }
  return batches;
}

}  // namespace velmora::fs_watcher
