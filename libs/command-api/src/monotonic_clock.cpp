/*
 * Gives out one shared clock object that reads std::chrono::steady_clock; it is made on the first
 * call and handed to each later caller.
 */
#include "velmora/command-api/services.hpp"

namespace velmora::command_api {

namespace {

class SteadyClock final : public MonotonicClock {
 public:
  std::chrono::steady_clock::time_point now() const override { return std::chrono::steady_clock::now(); }
};

}  // namespace

std::shared_ptr<const MonotonicClock> steady_monotonic_clock() {
  static const auto clock = std::make_shared<const SteadyClock>();
  return clock;
}

}  // namespace velmora::command_api
