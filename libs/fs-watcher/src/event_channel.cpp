/*
 * A bounded queue joins any number of sender copies to one receiver, all working on a shared
 * ChannelCore under its mutex. Sending does not wait for room: a full queue refuses the event and,
 * if a rescan root is set, records that a Rescan is owed, which pop_front queues once a receive
 * has made room. The sender count and receiver_alive tell each end when the other is gone, and
 * events already queued can still be received after the last sender goes.
 */
#include "velmora/fs-watcher/event_channel.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace velmora::fs_watcher {

namespace detail {

struct ChannelCore {
  ChannelCore(std::size_t capacity, std::filesystem::path rescan_root)
      : capacity(capacity), rescan_root(std::move(rescan_root)) {}

  const std::size_t capacity;
  const std::filesystem::path rescan_root;
  bool rescan_owed = false;  // an event was refused for want of room and no Rescan is queued yet
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<WatchEvent> queue;
  // Starts at 1 for the sender that make_event_channel builds without counting it; copies add one,
  // moves pass their share on.
  std::size_t senders = 1;
  bool receiver_alive = true;
};

}  // namespace detail

using detail::ChannelCore;

EventSender::EventSender(std::shared_ptr<ChannelCore> core) : core_(std::move(core)) {}

EventSender::EventSender(const EventSender& other) : core_(other.core_) {
  if (core_) {
    std::lock_guard lock(core_->mutex);
    ++core_->senders;
  }
}

EventSender& EventSender::operator=(const EventSender& other) {
  if (this != &other) {
    // The copy counts itself in the new channel; the move assignment then releases the old channel
    // and takes over that count.
    EventSender copy(other);
    *this = std::move(copy);
  }
  return *this;
}

EventSender::EventSender(EventSender&& other) noexcept : core_(std::move(other.core_)) {}

EventSender& EventSender::operator=(EventSender&& other) noexcept {
  if (this != &other) {
    release();
    core_ = std::move(other.core_);
  }
  return *this;
}

EventSender::~EventSender() { release(); }

void EventSender::release() noexcept {
  if (!core_) return;
  bool last = false;
  {
    std::lock_guard lock(core_->mutex);
    last = --core_->senders == 0;
  }
  // A receiver blocked on an empty queue must wake to learn that the channel closed. core_ is
  // reset only afterwards, so the condition variable outlives this call.
  if (last) core_->ready.notify_all();
  core_.reset();
}

SendOutcome EventSender::try_send(WatchEvent event) const {
  // A moved-from sender has no core and reports closed.
  if (!core_) return SendOutcome::closed;
  {
    std::lock_guard lock(core_->mutex);
    if (!core_->receiver_alive) return SendOutcome::closed;
    if (core_->queue.size() >= core_->capacity) {
      // A Rescan still queued is taken after this refusal, so it covers it already.
      if (!core_->rescan_root.empty() &&
          std::none_of(core_->queue.begin(), core_->queue.end(),
                       [](const WatchEvent& queued) { return queued.kind == WatchEventKind::Rescan; })) {
        core_->rescan_owed = true;
      }
      return SendOutcome::full;
    }
    core_->queue.push_back(std::move(event));
  }
  core_->ready.notify_one();
  return SendOutcome::sent;
}

EventReceiver::EventReceiver(std::shared_ptr<ChannelCore> core) : core_(std::move(core)) {}

EventReceiver::EventReceiver(EventReceiver&& other) noexcept : core_(std::move(other.core_)) {}

EventReceiver& EventReceiver::operator=(EventReceiver&& other) noexcept {
  if (this != &other) {
    release();
    core_ = std::move(other.core_);
  }
  return *this;
}

EventReceiver::~EventReceiver() { release(); }

void EventReceiver::release() noexcept {
  if (!core_) return;
  {
    std::lock_guard lock(core_->mutex);
    core_->receiver_alive = false;
    // Nobody can take these events any more, so they are freed now rather than when the last
    // sender lets go of the core.
    core_->queue.clear();
  }
  core_.reset();
}

namespace {

// The caller must hold core.mutex. Queued events win over closing: closed is reported for an empty
// queue with no senders, otherwise the caller's when_empty.
std::expected<WatchEvent, RecvError> pop_front(ChannelCore& core, RecvError when_empty) {
  if (!core.queue.empty()) {
    WatchEvent event = std::move(core.queue.front());
    core.queue.pop_front();
    // After the events queued before the refusals, so that the comparison sees their outcome.
    if (core.rescan_owed && core.queue.size() < core.capacity) {
      // With capacity 2, events 1 and 2 queued and 3 refused, taking 1 puts the Rescan behind 2.
      // It uses up the freed slot, so the next send can be refused again.
      core.queue.push_back(WatchEvent{WatchEventKind::Rescan, core.rescan_root});
      core.rescan_owed = false;
    }
    return event;
  }
  return std::unexpected(core.senders == 0 ? RecvError::closed : when_empty);
}

}  // namespace

std::expected<WatchEvent, RecvError> EventReceiver::recv() {
  if (!core_) return std::unexpected(RecvError::closed);
  std::unique_lock lock(core_->mutex);
  // The wait ends with an event queued or no sender left, so an empty queue here means closed.
  core_->ready.wait(lock, [&] { return !core_->queue.empty() || core_->senders == 0; });
  return pop_front(*core_, RecvError::closed);
}

std::expected<WatchEvent, RecvError> EventReceiver::recv_for(std::chrono::milliseconds timeout) {
  if (!core_) return std::unexpected(RecvError::closed);
  std::unique_lock lock(core_->mutex);
  core_->ready.wait_for(lock, timeout,
                        [&] { return !core_->queue.empty() || core_->senders == 0; });
  return pop_front(*core_, RecvError::timed_out);
}

std::expected<WatchEvent, RecvError> EventReceiver::try_recv() {
  if (!core_) return std::unexpected(RecvError::closed);
  std::lock_guard lock(core_->mutex);
  return pop_front(*core_, RecvError::empty);
}

std::size_t EventReceiver::queued() const {
  if (!core_) return 0;
  std::lock_guard lock(core_->mutex);
  return core_->queue.size();
}

std::pair<EventSender, EventReceiver> make_event_channel(std::size_t capacity,
                                                        std::filesystem::path rescan_root) {
  auto core = std::make_shared<ChannelCore>(capacity, std::move(rescan_root));
  return {EventSender(core), EventReceiver(core)};
}

}  // namespace velmora::fs_watcher
