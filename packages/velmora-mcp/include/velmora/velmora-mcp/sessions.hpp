// The session table of the agent endpoint: one entry per agent that said hello, with its client
// text, its last-seen instant, its queue of changed-resource notices and the notifier that wakes
// its waiting events request. One table per application run, shared by the server, its sweep
// and the application's event emitter; every holder takes its lock only for short updates.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "velmora/util-io/guarded.hpp"

namespace velmora::velmora_mcp {

// A wake-up with a single permit: notify() wakes the oldest registered waiter, or stores the
// permit when nobody waits (a second notify still leaves one). Thread-safe; waking never blocks.
class Notifier {
 public:
  using WaiterId = std::uint64_t;

  void notify();
  // Wakes every registered waiter, and leaves the permit for a waiter still on its way: the end
  // of a session or of the run, which every poll on it must hear of.
  void notify_all();
  // Takes a stored permit (true).
  bool try_take();
  // Takes a stored permit (true, `wake` is dropped) or registers `wake` to be called by the next
  // notify (false, `id` names the registration).
  bool take_or_register(std::function<void()> wake, WaiterId& id);
  // Drops a registration that notify has not used yet.
  void unregister(WaiterId id);

 private:
  std::mutex mutex_;
  bool permit_ = false;
  WaiterId next_id_ = 0;
  std::list<std::pair<WaiterId, std::function<void()>>> waiters_;
};

// The monotonic clock of last-seen instants; tests move it by hand.
class MonotonicClock {
 public:
  virtual ~MonotonicClock() = default;
  virtual std::chrono::steady_clock::time_point now() const = 0;
};
std::shared_ptr<const MonotonicClock> steady_clock();

struct Session {
  std::vector<std::string> pending_notices;  // no duplicates, in the order queued
  std::shared_ptr<Notifier> notifier = std::make_shared<Notifier>();
  std::string client;                         // the hello's `client`, unchanged
  std::chrono::steady_clock::time_point last_seen{};
  std::uint64_t run = 0;  // the server run whose hello made it; that run's end removes it
};

using SessionMap = std::map<std::string, Session>;  // by session id
using SessionTable = util_io::Guarded<SessionMap>;

// What the endpoint tells the application about one session.
struct SessionInfo {
  std::string session;
  std::string client;
  bool operator==(const SessionInfo&) const = default;
};

// 32 bytes of the operating system's random source as 64 lowercase hexadecimal characters, or
// "OS random source unavailable".
std::expected<std::string, std::string> random_token();

// Appends `notice` to every session whose queue does not hold it yet and wakes every session.
// Reaches the table also after a holder failed: notices must still reach the agents.
void queue_resource_notice(SessionTable& table, const std::string& notice);

// Sorted by session id (byte order).
std::vector<SessionInfo> session_list(const SessionMap& sessions);

// Removes every session last seen `idle_limit` or longer before `now`; the number removed.
std::size_t remove_idle_sessions(SessionMap& sessions, std::chrono::steady_clock::time_point now,
                                 std::chrono::steady_clock::duration idle_limit);

}  // namespace velmora::velmora_mcp
