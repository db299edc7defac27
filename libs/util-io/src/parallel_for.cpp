/*
 * Spreads the indices of a loop over the calling thread and a process-wide pool. Each call shares
 * one Run between the caller and its helpers, and all of them claim indices from an atomic
 * counter. The caller drains too, so the loop finishes even if no pool thread ever becomes free.
 * It then closes the Run and waits only for helpers that had already started.
 */
#include "velmora/util-io/parallel_for.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace velmora::util_io {

namespace {

class SharedPool {
 public:
  static SharedPool& instance() {
    // hardware_concurrency may answer 0, hence the minimum of one thread.
    static SharedPool pool(std::max(1u, std::thread::hardware_concurrency()));
    return pool;
  }

  SharedPool(const SharedPool&) = delete;
  SharedPool& operator=(const SharedPool&) = delete;

  ~SharedPool() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    for (auto& thread : threads_) thread.join();
  }

  void post(std::function<void()> task) {
    {
      std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
  }

 private:
  explicit SharedPool(unsigned threads) {
    threads_.reserve(threads);
    for (unsigned t = 0; t < threads; ++t) threads_.emplace_back([this] { run(); });
  }

  void run() {
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
        // Reached with an empty queue only when stopping, so tasks queued before shutdown still
        // run.
        if (tasks_.empty()) return;
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      task();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
  // Declared last so that the mutex, condition and queue exist before the first thread uses them.
  std::vector<std::thread> threads_;
};

using Body = std::function<void(std::size_t, std::size_t)>;

// One loop. Helpers that the pool starts only after the caller has finished find it closed and
// leave without touching the body, which may be gone by then.
struct Run {
  Run(std::size_t count, const Body& body) : count(count), body(&body) {}

  void drain(std::size_t worker) {
    try {
      for (std::size_t i = next++; i < count; i = next++) (*body)(worker, i);
    } catch (...) {
      std::lock_guard lock(mutex);
      if (!failure) failure = std::current_exception();
      // Makes the other workers stop at their next claim; indices already claimed still run to
      // their end.
      next = count;
    }
  }

  const std::size_t count;
  const Body* body;
  std::atomic<std::size_t> next{0};
  std::mutex mutex;
  std::condition_variable helpers_done;
  std::size_t active_helpers = 0;
  bool closed = false;
  std::exception_ptr failure;
};

}  // namespace

void parallel_for(std::size_t count, std::size_t workers, const Body& body) {
  // With count 3 and workers 8 this gives 3: the caller is worker 0 and the helpers are 1 and 2.
  workers = std::min(workers, count);
  if (workers <= 1) {
    for (std::size_t i = 0; i < count; ++i) body(0, i);
    return;
  }
  // Shared ownership, because a late helper may look at the Run after this call has returned.
  auto run = std::make_shared<Run>(count, body);
  auto& pool = SharedPool::instance();
  for (std::size_t worker = 1; worker < workers; ++worker) {
    pool.post([run, worker] {
      {
        std::lock_guard lock(run->mutex);
        if (run->closed) return;
        ++run->active_helpers;
      }
      run->drain(worker);
      {
        std::lock_guard lock(run->mutex);
        --run->active_helpers;
      }
      run->helpers_done.notify_all();
    });
  }
  run->drain(0);
  {
    std::unique_lock lock(run->mutex);
    // Set under the mutex that helpers register under, so each one is either counted and waited
    // for or turned away.
    run->closed = true;
    run->helpers_done.wait(lock, [&] { return run->active_helpers == 0; });
  }
  if (run->failure) std::rethrow_exception(run->failure);
}

}  // namespace velmora::util_io
