/*
 * Checks how the channel behaves at its limits: refusal when full, the Rescan owed for refused
 * events, closing from either end, and waiting across threads. An end is dropped at a chosen point
 * by moving it into a variable whose block ends at once, which leaves the original without a core.
 */
#include "velmora/fs-watcher/event_channel.hpp"

#include <gtest/gtest.h>

#include "watch_event_printing.hpp"

#include <optional>
#include <string>
#include <thread>

namespace velmora::fs_watcher {
namespace {

using namespace std::chrono_literals;

WatchEvent event(int n) { return {WatchEventKind::Modified, "/p/file" + std::to_string(n)}; }

TEST(EventChannel, refuses_without_waiting_once_sixty_four_are_queued) {
  auto [sender, receiver] = make_event_channel();
  for (int n = 0; n < 64; ++n) ASSERT_EQ(sender.try_send(event(n)), SendOutcome::sent);
  EXPECT_EQ(sender.try_send(event(64)), SendOutcome::full);
  ASSERT_EQ(receiver.try_recv(), event(0));
  // No rescan root is set here, so the refusal of event 64 owes nothing and the slot freed by
  // event 0 goes to event 65.
  EXPECT_EQ(sender.try_send(event(65)), SendOutcome::sent);
  EXPECT_EQ(receiver.queued(), 64u);
}

TEST(EventChannel, closes_after_the_last_sender_once_drained) {
  auto [sender, receiver] = make_event_channel();
  // The optional lets the second sender be destroyed in the middle of the test by reset().
  std::optional<EventSender> copy(sender);
  { EventSender gone = std::move(sender); }
  EXPECT_EQ(receiver.try_recv().error(), RecvError::empty);  // the copy still sends
  ASSERT_EQ(copy->try_send(event(1)), SendOutcome::sent);
  ASSERT_EQ(copy->try_send(event(2)), SendOutcome::sent);
  copy.reset();
  EXPECT_EQ(receiver.recv(), event(1));
  EXPECT_EQ(receiver.recv(), event(2));
  EXPECT_EQ(receiver.recv().error(), RecvError::closed);
  // Closed is already true when the wait begins, so this returns without using up the second.
  EXPECT_EQ(receiver.recv_for(1s).error(), RecvError::closed);
}

TEST(EventChannel, sending_to_a_dropped_receiver_is_refused) {
  auto [sender, receiver] = make_event_channel();
  { EventReceiver gone = std::move(receiver); }
  EXPECT_EQ(sender.try_send(event(1)), SendOutcome::closed);
}

// Refusals for want of room are owed as one Rescan of the root, handed over once the receiver
// has made room, after the events queued before them; a Rescan still queued covers later ones.
TEST(EventChannel, refusals_of_a_full_channel_come_back_as_one_rescan_once_there_is_room) {
  const WatchEvent rescan{WatchEventKind::Rescan, "/p"};
  auto [sender, receiver] = make_event_channel(2, "/p");
  ASSERT_EQ(sender.try_send(event(1)), SendOutcome::sent);
  ASSERT_EQ(sender.try_send(event(2)), SendOutcome::sent);
  EXPECT_EQ(sender.try_send(event(3)), SendOutcome::full);
  EXPECT_EQ(sender.try_send(event(4)), SendOutcome::full);
  // An owed Rescan is only a flag until a receive makes room, so it is not counted yet.
  EXPECT_EQ(receiver.queued(), 2u);
  EXPECT_EQ(receiver.try_recv(), event(1));
  // Taking event 1 put the Rescan in its slot, so the queue is back at two.
  EXPECT_EQ(sender.try_send(event(5)), SendOutcome::full);  // the queued Rescan covers it
  EXPECT_EQ(receiver.try_recv(), event(2));
  EXPECT_EQ(receiver.try_recv(), rescan);
  // Event 5 was refused while a Rescan was queued, so it did not cause a second one.
  EXPECT_EQ(receiver.try_recv().error(), RecvError::empty);

  // Refused just before the last sender went: still handed over before the channel closes.
  ASSERT_EQ(sender.try_send(event(6)), SendOutcome::sent);
  ASSERT_EQ(sender.try_send(event(7)), SendOutcome::sent);
  EXPECT_EQ(sender.try_send(event(8)), SendOutcome::full);
  { EventSender gone = std::move(sender); }
  // No sender is left, yet this receive still queues the owed Rescan behind event 7, and closed
  // follows once the queue is empty.
  EXPECT_EQ(receiver.recv(), event(6));
  EXPECT_EQ(receiver.recv(), event(7));
  EXPECT_EQ(receiver.recv(), rescan);
  EXPECT_EQ(receiver.recv().error(), RecvError::closed);
}

TEST(EventChannel, receive_waits_for_another_thread_or_times_out) {
  auto [sender, receiver] = make_event_channel();
  // The sender is still alive, so the empty queue gives timed_out and not closed.
  EXPECT_EQ(receiver.recv_for(1ms).error(), RecvError::timed_out);
  // The thread's closure takes over the only sender, so its destruction closes the channel and
  // lets the final recv return.
  std::thread producer([s = std::move(sender)] { s.try_send(event(7)); });
  EXPECT_EQ(receiver.recv(), event(7));
  producer.join();
  EXPECT_EQ(receiver.recv().error(), RecvError::closed);
}

}  // namespace
}  // namespace velmora::fs_watcher
