/*
 * Supplies the shared system clock and the App's two thread pools, with a strand on the worker
 * pool for tasks that must run one at a time and in order.
 */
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

// A thread count of 0 is raised to 1, so that posted work has a thread to run on.
Runtime::Runtime(std::size_t worker_threads, std::size_t blocking_threads)
    : workers_(worker_threads == 0 ? 1 : worker_threads),
      blocking_(blocking_threads == 0 ? 1 : blocking_threads),
      queue_(boost::asio::make_strand(workers_)) {}

Runtime::~Runtime() { join(); }

void Runtime::spawn_queued(std::function<void()> task) {
  // Counted before posting, so spawn_after_queued also sees a task that has not started yet. Ended
  // lowers the count after the task has finished.
  queued_.fetch_add(1);
  boost::asio::post(queue_, [this, task = std::move(task)] {
    struct Ended {
      std::atomic<std::size_t>& count;
      ~Ended() { count.fetch_sub(1); }
    } ended{queued_};
    task();
  });
}

void Runtime::spawn_after_queued(std::function<void()> task) {
  if (queued_.load() == 0) {
    spawn(std::move(task));
    return;
  }
  // Waits its turn behind the tasks queued so far, then hands over to spawn, so the task itself
  // does not occupy the queue.
  boost::asio::post(queue_, [this, task = std::move(task)]() mutable { spawn(std::move(task)); });
}

void Runtime::join() {
  workers_.join();
  blocking_.join();
}

}  // namespace velmora::app
