// What an engine needs to run a server child: a free loopback port, a bounded readiness wait,
// and the stop that empties the child's slot once.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <thread>

#include "velmora/util-io/child_slot.hpp"
#include "velmora/util-io/loopback_port.hpp"
#include "velmora/util-io/poll_until.hpp"

using namespace std::chrono_literals;
using namespace velmora::util_io;

TEST(ServerChild, free_loopback_port_can_be_bound) {
  auto port = free_loopback_port();
  ASSERT_TRUE(port.has_value()) << port.error();
  // Binding port 0 asks the system for any free port, so the bind below would succeed without
  // proving anything about the returned number.
  ASSERT_NE(*port, 0);
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(*port);
  EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ::close(fd);
}

TEST(ServerChild, poll_until_ends_done_timed_out_or_cancelled) {
  // Far enough away that the attempts or the cancel check, not the clock, end the polls that use
  // it.
  const auto soon = std::chrono::steady_clock::now() + 5s;
  int attempts = 0;
  EXPECT_EQ(poll_until(soon, 1ms, [&] { return ++attempts == 3; }), PollEnd::done);
  EXPECT_EQ(attempts, 3);

  attempts = 0;
  const auto started = std::chrono::steady_clock::now();
  // The comma expression counts the attempt and then yields false, so only the deadline can end
  // this poll.
  EXPECT_EQ(poll_until(started + 100ms, 10ms, [&] { return ++attempts, false; }), PollEnd::timed_out);
  EXPECT_GE(std::chrono::steady_clock::now() - started, 100ms);
  EXPECT_GE(attempts, 2);

  // Cancelling is asked before each attempt; a passed deadline before either.
  attempts = 0;
  int asked = 0;
  // The first ask compares 1 with 2 and lets one attempt run; the second ask is true and ends the
  // poll before another attempt, which leaves attempts at 1.
  EXPECT_EQ(poll_until(soon, 1ms, [&] { return ++attempts, false; }, [&] { return ++asked == 2; }), PollEnd::cancelled);
  EXPECT_EQ(attempts, 1);
  // This deadline has already passed, so it wins although both callbacks would return true.
  EXPECT_EQ(poll_until(started, 1ms, [&] { return true; }, [] { return true; }), PollEnd::timed_out);
}

TEST(ServerChild, stop_child_asks_waits_kills_and_empties_the_slot_once) {
  ChildSlot slot;
  auto child = ChildProcess::spawn(ChildOptions{{"/bin/sh", "-c", "sleep 30"}});
  ASSERT_TRUE(child.has_value()) << child.error();
  // Read before the move below, because the child object is handed over to the slot.
  const int pid = child->pid();
  slot.child.emplace(std::move(*child));
  int asked = 0;
  const auto started = std::chrono::steady_clock::now();
  // The callback only counts and the shell sleeps for 30 seconds, so the child outlives the whole
  // 200 ms grace.
  EXPECT_TRUE(stop_child(slot, [&] { ++asked; }, 200ms));
  EXPECT_GE(std::chrono::steady_clock::now() - started, 200ms) << "the grace is given before the kill";
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(slot.child.has_value());
  // Signal 0 only probes the pid. A killed child that was not yet reaped would still be found, so
  // a failure here shows both steps.
  EXPECT_NE(::kill(pid, 0), 0) << "killed and reaped";
  // With the slot already empty the call returns false and does not ask again.
  EXPECT_FALSE(stop_child(slot, [&] { ++asked; }, 200ms));
  EXPECT_EQ(asked, 1);
}
