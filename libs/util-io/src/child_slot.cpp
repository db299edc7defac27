/*
 * Takes the child out of its slot under the mutex, asks it to quit, waits at most the grace
 * period, then kills it.
 */
#include "velmora/util-io/child_slot.hpp"

namespace velmora::util_io {

bool stop_child(ChildSlot& slot, const std::function<void()>& ask_to_quit, std::chrono::milliseconds grace) {
  std::lock_guard lock(slot.mutex);
  if (!slot.child) return false;
  ChildProcess child = std::move(*slot.child);
  slot.child.reset();
  if (ask_to_quit) ask_to_quit();
  (void)child.wait_for(grace);
  (void)child.kill();
  return true;
}

}  // namespace velmora::util_io
