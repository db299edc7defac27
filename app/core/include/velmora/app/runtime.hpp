// Runtime: the asynchronous runtime of the application — one thread pool for command tasks and
// background work (with one queue on it whose tasks run one at a time, in order), one blocking
// pool for file-heavy work — and the injectable wall clock.
// Thread-safe; owned by the App and joined when it is destroyed.
#pragma once

#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <future>
#include <memory>
#include <type_traits>
#include <utility>

namespace velmora::app {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::chrono::system_clock::time_point now() const = 0;
};

std::shared_ptr<const Clock> system_clock();

class Runtime {
 public:
  Runtime(std::size_t worker_threads, std::size_t blocking_threads);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Starts a task; nothing waits for it.
  void spawn(std::function<void()> task) { boost::asio::post(workers_, std::move(task)); }
  void spawn_blocking(std::function<void()> task) { boost::asio::post(blocking_, std::move(task)); }
  // Starts a task on the workers once every task queued before it has ended: the queue's tasks
  // run one at a time, in the order they were queued.
  void spawn_queued(std::function<void()> task);
  // Starts a task at once, or, while queued tasks wait or run, as soon as those queued before
  // it have ended (then beside the later ones, not one at a time with them).
  void spawn_after_queued(std::function<void()> task);

  // Runs `fn` on the blocking pool; the future carries its result (or its exception).
  template <typename F>
  auto run_blocking(F fn) -> std::future<std::invoke_result_t<F>> {
    using R = std::invoke_result_t<F>;
    auto task = std::make_shared<std::packaged_task<R()>>(std::move(fn));
    auto future = task->get_future();
    boost::asio::post(blocking_, [task] { (*task)(); });
    return future;
  }

  boost::asio::thread_pool& workers() { return workers_; }
  boost::asio::thread_pool& blocking() { return blocking_; }

  // Waits for every queued task to finish; no new work may be queued afterwards.
  void join();

 private:
  boost::asio::thread_pool workers_;
  boost::asio::thread_pool blocking_;
  boost::asio::strand<boost::asio::thread_pool::executor_type> queue_;
  std::atomic<std::size_t> queued_{0};  // queued tasks not yet ended
};

}  // namespace velmora::app
