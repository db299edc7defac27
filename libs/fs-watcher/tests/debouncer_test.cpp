/*
 * Checks when the Debouncer releases events, in what order, and how errors bypass the wait. Time
 * is passed in as offsets from t0, so the tests neither sleep nor depend on the real clock.
 */
#include "velmora/fs-watcher/debouncer.hpp"

#include <gtest/gtest.h>

#include "watch_event_printing.hpp"

#include <vector>

namespace velmora::fs_watcher {
namespace {

using namespace std::chrono_literals;
using Clock = Debouncer::Clock;

// The clock's epoch serves as well as any start, since only differences between time points count.
const Clock::time_point t0{};

NotifyEvent ev(NotifyKind kind, const char* path) { return {kind, path}; }

TEST(Debouncer, holds_a_path_until_it_is_quiet_for_the_timeout) {
  Debouncer debouncer(300ms);
  debouncer.add_event(ev(NotifyKind::create, "/p/a.md"), t0);
  debouncer.add_event(ev(NotifyKind::modify_data, "/p/a.md"), t0 + 200ms);
  EXPECT_TRUE(debouncer.take_ready(t0 + 300ms).empty());  // the second event restarted it
  // The last event came at 200 ms, so 500 ms is exactly the timeout later, and equality already
  // releases the path.
  auto batches = debouncer.take_ready(t0 + 500ms);
  ASSERT_EQ(batches.size(), 1u);
  ASSERT_TRUE(batches[0].has_value());
  EXPECT_EQ(*batches[0], (std::vector{ev(NotifyKind::create, "/p/a.md"),
                                      ev(NotifyKind::modify_data, "/p/a.md")}));
  EXPECT_TRUE(debouncer.empty());
}

TEST(Debouncer, releases_each_path_on_its_own_in_arrival_order) {
  Debouncer debouncer(300ms);
  debouncer.add_event(ev(NotifyKind::modify_data, "/p/z.md"), t0);
  debouncer.add_event(ev(NotifyKind::modify_data, "/p/a.md"), t0 + 10ms);
  debouncer.add_event(ev(NotifyKind::modify_data, "/p/late.md"), t0 + 100ms);
  // A repeated kind keeps only its latest place.
  debouncer.add_event(ev(NotifyKind::modify_data, "/p/z.md"), t0 + 20ms);
  // At 350 ms a.md has been quiet for 340 ms and z.md for 330 ms, but late.md for only 250 ms. The
  // repeat at 20 ms moved z.md behind a.md.
  auto batches = debouncer.take_ready(t0 + 350ms);
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(*batches[0], (std::vector{ev(NotifyKind::modify_data, "/p/a.md"),
                                      ev(NotifyKind::modify_data, "/p/z.md")}));
  batches = debouncer.take_ready(t0 + 400ms);
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(*batches[0], (std::vector{ev(NotifyKind::modify_data, "/p/late.md")}));
}

TEST(Debouncer, errors_come_at_once_in_a_batch_of_their_own) {
  Debouncer debouncer(300ms);
  debouncer.add_event(ev(NotifyKind::remove, "/p/a.md"), t0);
  debouncer.add_error(NotifyError{"queue overflowed"});
  // The removal is 1 ms old and stays pending, so the error batch comes alone.
  auto batches = debouncer.take_ready(t0 + 1ms);
  ASSERT_EQ(batches.size(), 1u);
  ASSERT_FALSE(batches[0].has_value());
  EXPECT_EQ(batches[0].error(), std::vector{NotifyError{"queue overflowed"}});
  // The error was handed out once and does not return; the removal has now waited its 300 ms.
  batches = debouncer.take_ready(t0 + 300ms);
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_TRUE(batches[0].has_value());
}

}  // namespace
}  // namespace velmora::fs_watcher
