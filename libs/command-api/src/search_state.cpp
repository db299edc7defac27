#include <exception>

#include "velmora/command-api/project_states.hpp"
#include "velmora/util-io/log.hpp"

namespace velmora::command_api {

std::vector<std::unique_ptr<Guarded<SearchState::Index>>> SearchState::first_slot() {
  std::vector<std::unique_ptr<Guarded<Index>>> slots;
  slots.push_back(std::make_unique<Guarded<Index>>());
  return slots;
}

SearchState::SearchState()
    : slots_(first_slot()), current_(slots_.back().get()), queued_([this] { (void)lock_index(); }) {}

std::expected<SearchState::Lock, util_io::LockPoisoned> SearchState::lock_index() {
  for (;;) {
    Guarded<Index>* slot = current_.load();
    try {
      auto held = slot->lock();
      // An open replaced the lock while this thread waited for the old one: use the new one.
      if (slot != current_.load()) continue;
      if (!held) {
        queued_.drop_queued(generation_.load());
        return std::unexpected(held.error());
      }
      queued_.apply_queued(**held, generation_.load());
      return std::move(*held);
    } catch (const std::exception& e) {
      // Unwinding the lock poisoned it, as for any holder that throws.
      util_io::log_error(kIndexWritesLogTarget, "index write failed: {}", e.what());
      return std::unexpected(util_io::LockPoisoned{});
    }
  }
}

SearchState::Lock SearchState::lock_index_ignoring_poison() {
  for (;;) {
    Guarded<Index>* slot = current_.load();
    Lock held = slot->lock_ignoring_poison();
    if (slot != current_.load()) continue;
    if (slot->is_poisoned()) {
      queued_.drop_queued(generation_.load());
      return held;
    }
    try {
      queued_.apply_queued(*held, generation_.load());
    } catch (const std::exception& e) {
      // The opener replaces the index next; the write is lost with it and the lock stays usable.
      util_io::log_error(kIndexWritesLogTarget, "index write failed: {}", e.what());
    }
    return held;
  }
}

void SearchState::install_index(Index index, std::uint64_t generation) {
  Lock old = lock_index_ignoring_poison();  // what was queued for the old index reaches it
  Guarded<Index>* previous = current_.load();
  old->reset();
  Guarded<Index>* slot = previous;
  if (previous->is_poisoned()) {
    auto fresh = std::make_unique<Guarded<Index>>();
    slot = fresh.get();
    std::lock_guard held(slots_mutex_);
    slots_.push_back(std::move(fresh));
  }
  {
    // Filled before it is published, and published while the old lock is still held, so that a
    // waiter on the old lock finds the new one in place.
    std::optional<Lock> own;
    if (slot != previous) own.emplace(slot->lock_ignoring_poison());
    Index& value = own ? **own : *old;
    value = std::move(index);
    generation_.store(generation);
    try {
      queued_.apply_queued(value, generation);
    } catch (const std::exception& e) {
      util_io::log_error(kIndexWritesLogTarget, "index write failed: {}", e.what());
    }
    if (slot != previous) {
      current_.store(slot);
      util_io::log_info(kIndexWritesLogTarget, "the poisoned index lock was replaced by the open");
    }
  }
}

void SearchState::queue_index_write(std::string key, IndexWriteQueue::Write write, std::uint64_t generation) {
  queued_.enqueue(std::move(key), std::move(write), generation);
}

}  // namespace velmora::command_api
