/*
 * Repeats an attempt until it succeeds, is cancelled or the deadline passes.
 */
#include "velmora/util-io/poll_until.hpp"

#include <thread>

namespace velmora::util_io {

PollEnd poll_until(std::chrono::steady_clock::time_point deadline, std::chrono::milliseconds pause,
                   const std::function<bool()>& attempt, const std::function<bool()>& cancelled) {
  while (true) {
    // Checked first, so a deadline already past returns without a single attempt.
    if (std::chrono::steady_clock::now() >= deadline) return PollEnd::timed_out;
    if (cancelled && cancelled()) return PollEnd::cancelled;
    if (attempt()) return PollEnd::done;
    std::this_thread::sleep_for(pause);
  }
}

}  // namespace velmora::util_io
