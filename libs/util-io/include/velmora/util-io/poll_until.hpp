// A bounded wait for a state another process reaches (a server answering its first request):
// attempts a pause apart until one succeeds, the deadline passes or the caller gives up.
#pragma once

#include <chrono>
#include <functional>

namespace velmora::util_io {

enum class PollEnd { done, timed_out, cancelled };

// Before each attempt the deadline is checked, then `cancelled` (when given); `attempt` answers
// whether the state is reached. `pause` is slept after each failed attempt.
PollEnd poll_until(std::chrono::steady_clock::time_point deadline, std::chrono::milliseconds pause,
                   const std::function<bool()>& attempt, const std::function<bool()>& cancelled = {});

}  // namespace velmora::util_io
