// Guarded<T>: a state behind its own mutex. When an exception escapes while the lock is held,
// the state is marked poisoned and every later lock() answers the "internal state lock
// poisoned" error instead of handing out a half-changed value. lock_ignoring_poison() reaches
// the value regardless (project opening and watcher reactions refill the state that way); the
// poison stays set.
#pragma once

#include <atomic>
#include <exception>
#include <expected>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

namespace velmora::util_io {

inline constexpr std::string_view kLockPoisonedMessage = "internal state lock poisoned";

struct LockPoisoned {
  std::string message() const { return std::string(kLockPoisonedMessage); }
};

template <typename T>
class Guarded {
 public:
  class Lock {
   public:
    Lock(Lock&& other) noexcept
        : owner_(std::exchange(other.owner_, nullptr)),
          lock_(std::move(other.lock_)),
          exceptions_at_entry_(other.exceptions_at_entry_) {}
    Lock& operator=(Lock&&) = delete;
    ~Lock() {
      if (owner_ != nullptr && std::uncaught_exceptions() > exceptions_at_entry_) {
        owner_->poisoned_.store(true, std::memory_order_release);
      }
    }
    T& operator*() const { return owner_->value_; }
    T* operator->() const { return &owner_->value_; }

   private:
    friend class Guarded;
    explicit Lock(Guarded* owner)
        : owner_(owner), lock_(owner->mutex_), exceptions_at_entry_(std::uncaught_exceptions()) {}
    Guarded* owner_;
    std::unique_lock<std::mutex> lock_;
    int exceptions_at_entry_;
  };

  Guarded() = default;
  explicit Guarded(T value) : value_(std::move(value)) {}
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  std::expected<Lock, LockPoisoned> lock() {
    Lock held(this);
    if (poisoned_.load(std::memory_order_acquire)) {
      return std::unexpected(LockPoisoned{});
    }
    return held;
  }

  Lock lock_ignoring_poison() { return Lock(this); }

  bool is_poisoned() const { return poisoned_.load(std::memory_order_acquire); }

  // Test hook: marks the state poisoned as if a holder had panicked.
  void poison_for_test() { poisoned_.store(true, std::memory_order_release); }

 private:
  std::mutex mutex_;
  std::atomic<bool> poisoned_{false};
  T value_{};
};

}  // namespace velmora::util_io
