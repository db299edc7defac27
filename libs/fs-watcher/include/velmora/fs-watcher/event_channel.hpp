// The bounded queue between the watcher's handler thread and its consumer (the reaction task).
// Sending never waits: an event that finds the queue full, or the receiver gone, is refused and
// the sender decides what to do with it. A channel made with a rescan root does not let a refusal
// for a full queue go unseen: once the receiver has made room, it is handed one Rescan of that
// root, which stands for every event refused meanwhile. The channel closes for the receiver once
// every sender is gone and the queued events (that Rescan included) are taken.
// EventSender is copyable and may be used from any thread; EventReceiver is move-only and meant
// for one consumer at a time (its calls are thread-safe nevertheless).
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <memory>
#include <utility>

#include "velmora/fs-watcher/watch_event.hpp"

namespace velmora::fs_watcher {

inline constexpr std::size_t kEventChannelCapacity = 64;

enum class SendOutcome { sent, full, closed };
enum class RecvError { empty, timed_out, closed };

namespace detail {
struct ChannelCore;
}

class EventSender {
 public:
  EventSender(const EventSender& other);
  EventSender& operator=(const EventSender& other);
  EventSender(EventSender&& other) noexcept;
  EventSender& operator=(EventSender&& other) noexcept;
  ~EventSender();

  SendOutcome try_send(WatchEvent event) const;

 private:
  friend std::pair<EventSender, class EventReceiver> make_event_channel(std::size_t, std::filesystem::path);
  explicit EventSender(std::shared_ptr<detail::ChannelCore> core);
  void release() noexcept;
  std::shared_ptr<detail::ChannelCore> core_;
};

class EventReceiver {
 public:
  EventReceiver(EventReceiver&& other) noexcept;
  EventReceiver& operator=(EventReceiver&& other) noexcept;
  EventReceiver(const EventReceiver&) = delete;
  EventReceiver& operator=(const EventReceiver&) = delete;
  ~EventReceiver();

  // Waits for the next event; `closed` once every sender is gone and the queue is empty.
  std::expected<WatchEvent, RecvError> recv();
  // As recv(), but gives up with `timed_out` after `timeout`.
  std::expected<WatchEvent, RecvError> recv_for(std::chrono::milliseconds timeout);
  // Never waits: `empty` when nothing is queued but senders remain.
  std::expected<WatchEvent, RecvError> try_recv();

  std::size_t queued() const;

 private:
  friend std::pair<EventSender, EventReceiver> make_event_channel(std::size_t, std::filesystem::path);
  explicit EventReceiver(std::shared_ptr<detail::ChannelCore> core);
  void release() noexcept;
  std::shared_ptr<detail::ChannelCore> core_;
};

// `rescan_root`: what a Rescan owed for refused events names; empty, a refused event is lost.
std::pair<EventSender, EventReceiver> make_event_channel(
    std::size_t capacity = kEventChannelCapacity, std::filesystem::path rescan_root = {});

}  // namespace velmora::fs_watcher
