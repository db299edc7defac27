// The slot of a server child an engine runs: shared between the engine's records, emptied by
// the one stop that takes the child out. The lock is held across that stop's waits, so a second
// stop waits for the first and then finds the slot empty.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>

#include "velmora/util-io/child_process.hpp"

namespace velmora::util_io {

struct ChildSlot {
  std::mutex mutex;
  std::optional<ChildProcess> child;  // taken out when the server is stopped
};

// Under the slot's lock: takes the child out, calls `ask_to_quit` (the server's own quit
// request), gives the child `grace` to end, then kills and reaps it. False, and nothing called,
// when the slot was empty.
bool stop_child(ChildSlot& slot, const std::function<void()>& ask_to_quit, std::chrono::milliseconds grace);

}  // namespace velmora::util_io
