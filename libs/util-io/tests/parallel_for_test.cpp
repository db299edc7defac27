#include "velmora/util-io/parallel_for.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace velmora::util_io {
namespace {

// Every index exactly once, workers in range, and never one worker on two threads at once.
TEST(ParallelFor, CallsEveryIndexOnceWithExclusiveWorkers) {
  struct Case {
    std::size_t count;
    std::size_t workers;
  };
  for (const Case c : {Case{0, 4}, Case{1, 4}, Case{5, 1}, Case{1000, 4}, Case{3, 64}}) {
    std::vector<std::atomic<int>> calls(c.count);
    std::vector<std::atomic<int>> busy(std::max<std::size_t>(c.workers, 1));
    std::atomic<bool> overlapped{false};
    std::atomic<bool> out_of_range{false};
    parallel_for(c.count, c.workers, [&](std::size_t worker, std::size_t i) {
      if (worker >= busy.size()) {
        out_of_range = true;
        return;
      }
      if (busy[worker]++ != 0) overlapped = true;
      ++calls[i];
      std::this_thread::yield();
      --busy[worker];
    });
    for (std::size_t i = 0; i < c.count; ++i) EXPECT_EQ(calls[i], 1) << c.count << " index " << i;
    EXPECT_FALSE(overlapped) << c.count;
    EXPECT_FALSE(out_of_range) << c.count;
  }
}

// The first failure is the one rethrown, the loop then stops handing out indexes, and the pool
// serves the next loop. Checked without racing the pool: every worker takes part before the
// failure (the first calls meet), later calls wait until the failing call has unwound, and a call
// that still starts after that (at most one per other worker, its index taken before the failure
// was recorded) is held while the failure is recorded, so any further call means the handing out
// went on.
TEST(ParallelFor, RethrowsTheFirstFailureAndStaysUsable) {
  for (const std::size_t workers : {std::size_t{1}, std::size_t{4}}) {
    std::atomic<std::size_t> calls{0};
    std::size_t entered = 0;
    std::size_t late = 0;
    bool unwound = false;
    std::mutex mutex;
    std::condition_variable changed;
    // Bounded waits only so that a fault ends the test instead of hanging it.
    const auto wait = [&](std::unique_lock<std::mutex>& lock, auto ready) {
      changed.wait_for(lock, std::chrono::seconds(10), ready);
    };
    try {
      parallel_for(10'000, workers, [&](std::size_t, std::size_t i) {
        ++calls;
        if (i == 0) {
          // Marks the failing call as gone once its frame has unwound.
          struct Unwound {
            std::mutex& mutex;
            std::condition_variable& changed;
            bool& unwound;
            ~Unwound() {
              std::lock_guard lock(mutex);
              unwound = true;
              changed.notify_all();
            }
          } mark{mutex, changed, unwound};
          {
            std::unique_lock lock(mutex);
            ++entered;
            changed.notify_all();
            wait(lock, [&] { return entered >= workers; });
          }
          throw std::runtime_error("broken item");
        }
        std::unique_lock lock(mutex);
        if (i < workers) {
          ++entered;
          changed.notify_all();
          wait(lock, [&] { return entered >= workers; });
          return;
        }
        if (!unwound) return wait(lock, [&] { return unwound; });
        if (++late >= workers) return;
        changed.wait_for(lock, std::chrono::seconds(2), [] { return false; });
      });
      ADD_FAILURE() << "no failure rethrown with " << workers << " workers";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "broken item");
    }
    EXPECT_EQ(entered, workers) << "not every worker took part";
    EXPECT_LT(late, workers) << "indexes still handed out after the failure";
    EXPECT_LE(calls.load(), 3 * workers - 2) << workers << " workers";
  }

  std::atomic<std::size_t> after{0};
  parallel_for(100, 4, [&](std::size_t, std::size_t) { ++after; });
  EXPECT_EQ(after, 100u);
}

// A loop inside a loop (every pool thread busy) still finishes: each caller takes part.
TEST(ParallelFor, NestedLoopsFinish) {
  const std::size_t outer = 4 * std::max(1u, std::thread::hardware_concurrency());
  std::atomic<std::size_t> inner_calls{0};
  parallel_for(outer, outer, [&](std::size_t, std::size_t) {
    parallel_for(50, 8, [&](std::size_t, std::size_t) { ++inner_calls; });
  });
  EXPECT_EQ(inner_calls, outer * 50);
}

}  // namespace
}  // namespace velmora::util_io
