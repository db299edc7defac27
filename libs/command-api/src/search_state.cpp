#include <exception>

#include "velmora/command-api/states.hpp"
#include "velmora/util-io/log.hpp"

namespace velmora::command_api {

std::expected<SearchState::Lock, util_io::LockPoisoned> SearchState::lock_index() {
  try {
    auto held = index_.lock();
    if (!held) {
      queued_.drop_queued();
      return std::unexpected(held.error());
    }
    queued_.apply_queued(**held);
    return std::move(*held);
  } catch (const std::exception& e) {
    // Unwinding the lock poisoned it, as for any holder that throws.
    util_io::log_error(kIndexWritesLogTarget, "index write failed: {}", e.what());
    return std::unexpected(util_io::LockPoisoned{});
  }
}

SearchState::Lock SearchState::lock_index_ignoring_poison() {
  Lock held = index_.lock_ignoring_poison();
  if (index_.is_poisoned()) {
    queued_.drop_queued();
    return held;
  }
  try {
    queued_.apply_queued(*held);
  } catch (const std::exception& e) {
    // The opener replaces the index next; the write is lost with it and the lock stays usable.
    util_io::log_error(kIndexWritesLogTarget, "index write failed: {}", e.what());
  }
  return held;
}

void SearchState::queue_index_write(std::string key, IndexWriteQueue::Write write) {
  queued_.enqueue(std::move(key), std::move(write));
}

}  // namespace velmora::command_api
