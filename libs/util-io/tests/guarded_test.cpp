/*
 * Covers how Guarded hands out its value under a lock and when it marks that value as poisoned. A
 * holder destroyed by an exception that began while it was held sets the mark; from then on lock()
 * returns an error, while lock_ignoring_poison() still reaches the value. The mark outlives later
 * changes made that way.
 */
#include "velmora/util-io/guarded.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

namespace velmora::util_io {
namespace {

TEST(Guarded, lock_reaches_the_value) {
  Guarded<std::vector<int>> state(std::vector<int>{1});
  {
    // The inner block ends this hold before the state is locked again below.
    auto held = state.lock();
    ASSERT_TRUE(held.has_value());
    (*held)->push_back(2);
  }
  auto again = state.lock();
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(**again, (std::vector<int>{1, 2}));
  EXPECT_FALSE(state.is_poisoned());
}

TEST(Guarded, an_exception_escaping_while_held_poisons_the_state) {
  Guarded<int> state(1);
  try {
    auto held = state.lock();
    ASSERT_TRUE(held.has_value());
    **held = 2;
    // Unwinding destroys held, and that release is what sets the poison mark.
    throw std::runtime_error("half-changed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(state.is_poisoned());
  const auto again = state.lock();
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error().message(), "internal state lock poisoned");
  EXPECT_EQ(again.error().message(), kLockPoisonedMessage);

  // The value stays reachable, and the lock is free again after the failed lock().
  auto ignoring = state.lock_ignoring_poison();
  EXPECT_EQ(*ignoring, 2);
  *ignoring = 3;
}

TEST(Guarded, lock_ignoring_poison_refills_but_the_poison_stays) {
  Guarded<int> state(1);
  state.poison_for_test();
  { *state.lock_ignoring_poison() = 7; }
  EXPECT_TRUE(state.is_poisoned());
  EXPECT_FALSE(state.lock().has_value());
  EXPECT_EQ(*state.lock_ignoring_poison(), 7);
}

// The destructor locks while "unrelated" is already unwinding the stack, and its own work ends
// normally. A holder that only asked at release whether some exception is in flight would wrongly
// poison here. The final 5 proves that the lock was granted.
TEST(Guarded, an_exception_already_in_flight_before_locking_does_not_poison) {
  Guarded<int> state(1);
  struct LocksDuringUnwind {
    Guarded<int>& state;
    ~LocksDuringUnwind() {
      auto held = state.lock();
      if (held) **held = 5;
    }
  };
  try {
    LocksDuringUnwind guard{state};
    throw std::runtime_error("unrelated");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(state.is_poisoned());
  EXPECT_EQ(*state.lock_ignoring_poison(), 5);
}

TEST(Guarded, holders_on_many_threads_see_every_change) {
  Guarded<long> counter(0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 1000; ++i) {
        auto held = counter.lock();
        // A refused lock would skip the increment, so the total of 8 * 1000 also shows that no
        // lock() failed.
        if (held) ++**held;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(*counter.lock_ignoring_poison(), 8000);
}

}  // namespace
}  // namespace velmora::util_io
