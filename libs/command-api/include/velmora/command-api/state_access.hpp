// Reaching the managed states from a command body: the lock that turns poisoning into the
// command error "internal state lock poisoned", and the open project's root. Thread-safe; each
// call takes one lock and holds it no longer than its caller keeps the returned lock.
#pragma once

#include <expected>
#include <filesystem>

#include "velmora/command-api/command_error.hpp"
#include "velmora/command-api/project_states.hpp"
#include "velmora/util-io/guarded.hpp"

namespace velmora::command_api {

inline CommandError lock_poisoned_error() {
  return CommandError::internal(std::string(util_io::kLockPoisonedMessage));
}

// The locked value, or internal "internal state lock poisoned" (the lock already released).
template <typename T>
std::expected<typename util_io::Guarded<T>::Lock, CommandError> lock_state(util_io::Guarded<T>& state) {
  auto held = state.lock();
  if (!held) return std::unexpected(lock_poisoned_error());
  return std::move(*held);
}

// The search state's index, its queued writes applied, or "internal state lock poisoned".
inline std::expected<SearchState::Lock, CommandError> lock_index(SearchState& search) {
  auto held = search.lock_index();
  if (!held) return std::unexpected(lock_poisoned_error());
  return std::move(*held);
}

// The open project's root, from its one owner: the lock error, or "No project open".
std::expected<std::filesystem::path, CommandError> open_binder_root(BinderState& binder);

}  // namespace velmora::command_api
