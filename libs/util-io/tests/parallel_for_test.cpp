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

// The failure of index 3 is the only one, so it is the one rethrown; the pool serves the next loop.
// Stopping is checked without timing: every later index waits until index 3 has failed and then
// fails too, so each worker makes at most one call past index 3 before it stops.
TEST(ParallelFor, RethrowsTheFirstFailureAndStaysUsable) {
  for (const std::size_t workers : {std::size_t{1}, std::size_t{4}}) {
    std::atomic<std::size_t> calls{0};
    try {
      parallel_for(10'000, workers, [&](std::size_t, std::size_t i) {
        ++calls;
        if (i == 3) throw std::runtime_error("broken item");
      });
      ADD_FAILURE() << "no failure rethrown with " << workers << " workers";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "broken item");
    }
    if (workers == 1) EXPECT_EQ(calls.load(), 4u);
  }

  for (const std::size_t workers : {std::size_t{1}, std::size_t{4}}) {
    std::atomic<std::size_t> calls{0};
    std::mutex mutex;
    std::condition_variable failed_cv;
    bool failed = false;
    EXPECT_THROW(parallel_for(10'000, workers,
                              [&](std::size_t, std::size_t i) {
                                ++calls;
                                if (i < 3) return;
                                std::unique_lock lock(mutex);
                                if (i == 3) {
                                  failed = true;
                                  failed_cv.notify_all();
                                  throw std::runtime_error("broken item");
                                }
                                // Bounded only so that a fault ends the test instead of hanging it.
                                failed_cv.wait_for(lock, std::chrono::seconds(10),
                                                   [&] { return failed; });
                                throw std::logic_error("after the failure");
                              }),
                 std::exception);
    EXPECT_LE(calls.load(), 4 + (workers - 1)) << workers << " workers";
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
