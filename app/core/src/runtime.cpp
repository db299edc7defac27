#include "velmora/app/runtime.hpp"

namespace velmora::app {

namespace {

class SystemClock final : public Clock {
 public:
  std::chrono::system_clock::time_point now() const override { return std::chrono::system_clock::now(); }
};

}  // namespace

std::shared_ptr<const Clock> system_clock() {
  static const auto clock = std::make_shared<const SystemClock>();
  return clock;
}

Runtime::Runtime(std::size_t worker_threads, std::size_t blocking_threads)
    : workers_(worker_threads == 0 ? 1 : worker_threads), blocking_(blocking_threads == 0 ? 1 : blocking_threads) {}

Runtime::~Runtime() { join(); }

void Runtime::join() {
  workers_.join();
  blocking_.join();
}

}  // namespace velmora::app
