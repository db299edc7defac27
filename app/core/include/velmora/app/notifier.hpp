// Notifier: a wake-up with a single permit. notify() stores the permit (a second notify before a
// wait still leaves one); a wait returns at once when the permit is there and consumes it.
// Thread-safe; shared between the emitter and the session's event long-poll.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace velmora::app {

class Notifier {
 public:
  void notify() {
    {
      std::lock_guard lock(mutex_);
      permit_ = true;
    }
    cv_.notify_one();
  }

  // True when a permit was taken before the deadline.
  template <typename Clock, typename Duration>
  bool wait_until(const std::chrono::time_point<Clock, Duration>& deadline) {
    std::unique_lock lock(mutex_);
    if (!cv_.wait_until(lock, deadline, [this] { return permit_; })) {
      return false;
    }
    permit_ = false;
    return true;
  }

  bool try_take() {
    std::lock_guard lock(mutex_);
    bool had = permit_;
    permit_ = false;
    return had;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool permit_ = false;
};

}  // namespace velmora::app
