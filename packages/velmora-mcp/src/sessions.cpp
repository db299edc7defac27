/*
 * Holds a wake-up primitive and the helpers that work on sessions and tokens. A Notifier keeps at
 * most one permit and a first-in, first-out queue of callbacks under one mutex: a notification
 * goes to the oldest waiter or, with none queued, stays as the permit for the next take. Notices
 * are stored in a session before its notifier is signalled. The listing and idle-removal helpers
 * take a bare SessionMap and do no locking themselves.
 */
#include "velmora/velmora-mcp/sessions.hpp"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>

namespace velmora::velmora_mcp {

void Notifier::notify() {
  // Moved out under the lock but run after its release, so the callback may call this Notifier
  // again without deadlocking.
  std::function<void()> wake;
  {
    std::lock_guard lock(mutex_);
    if (waiters_.empty()) {
      permit_ = true;
      return;
    }
    wake = std::move(waiters_.front().second);
    waiters_.pop_front();
  }
  wake();
}

void Notifier::notify_all() {
  std::list<std::pair<WaiterId, std::function<void()>>> woken;
  {
    std::lock_guard lock(mutex_);
    permit_ = true;
    woken.swap(waiters_);
  }
  for (auto& [id, wake] : woken) wake();
}

bool Notifier::try_take() {
  std::lock_guard lock(mutex_);
  return std::exchange(permit_, false);
}

bool Notifier::take_or_register(std::function<void()> wake, WaiterId& id) {
  std::lock_guard lock(mutex_);
  // The permit check and the queueing share one lock, so no notify() can fall between them; id
  // stays untouched when this returns true.
  if (std::exchange(permit_, false)) return true;
  id = ++next_id_;
  waiters_.emplace_back(id, std::move(wake));
  return false;
}

void Notifier::unregister(WaiterId id) {
  std::lock_guard lock(mutex_);
  waiters_.remove_if([id](const auto& w) { return w.first == id; });
}

namespace {

class SteadyClock final : public MonotonicClock {
 public:
  std::chrono::steady_clock::time_point now() const override { return std::chrono::steady_clock::now(); }
};

}  // namespace

std::shared_ptr<const MonotonicClock> steady_clock() {
  static const auto clock = std::make_shared<const SteadyClock>();
  return clock;
}

std::expected<std::string, std::string> random_token() {
  unsigned char bytes[32];
  std::size_t filled = 0;
  // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop
  // continues from what is filled.
  while (filled < sizeof bytes) {
    ssize_t got = getrandom(bytes + filled, sizeof bytes - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(std::string("OS random source unavailable"));
    }
    filled += static_cast<std::size_t>(got);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(64);
  for (unsigned char b : bytes) {
    // High nibble first: 0xA7 gives "a7", so 32 bytes become 64 characters.
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 0xF]);
  }
  return out;
}

void queue_resource_notice(SessionTable& table, const std::string& notice) {
  auto sessions = table.lock_ignoring_poison();
  for (auto& [id, session] : *sessions) {
    auto& pending = session.pending_notices;
    if (std::find(pending.begin(), pending.end(), notice) == pending.end()) pending.push_back(notice);
    if (session.notifier) session.notifier->notify();
  }
}

std::vector<SessionInfo> session_list(const SessionMap& sessions) {
  std::vector<SessionInfo> out;
  out.reserve(sessions.size());
  for (const auto& [id, session] : sessions) out.push_back(SessionInfo{id, session.client});
  return out;  // std::map keeps byte order of the ids
}

std::size_t remove_idle_sessions(SessionMap& sessions, std::chrono::steady_clock::time_point now,
                                 std::chrono::steady_clock::duration idle_limit) {
  // The limit itself counts as idle: with a 30 s limit, a session last seen at 10 s stays at 39 s
  // and goes at 40 s.
  return std::erase_if(sessions, [&](const auto& entry) { return now - entry.second.last_seen >= idle_limit; });
}

}  // namespace velmora::velmora_mcp
