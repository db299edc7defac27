// The engine records' locks as start-up takes them: an engine whose lock a failed holder
// poisoned cannot be configured safely, so the process stops with the lock's message.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "velmora/util-io/guarded.hpp"

namespace velmora::app::detail {

template <typename T>
typename util_io::Guarded<T>::Lock lock_engine(util_io::Guarded<T>& guarded) {
  auto held = guarded.lock();
  if (!held) {
    std::fprintf(stderr, "velmora: %s\n", std::string(util_io::kLockPoisonedMessage).c_str());
    std::fflush(stderr);
    std::abort();
  }
  return std::move(*held);
}

}  // namespace velmora::app::detail
