// Runtime: the asynchronous runtime of the application — one thread pool for command tasks and
// background work, one blocking pool for file-heavy work — and the injectable wall clock.
// Thread-safe; owned by the App and joined when it is destroyed.
#pragma once

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>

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
};

}  // namespace velmora::app
