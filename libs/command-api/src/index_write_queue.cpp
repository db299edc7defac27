#include "velmora/command-api/index_write_queue.hpp"

#include <exception>

#include "velmora/util-io/log.hpp"

namespace velmora::command_api {

IndexWriteQueue::IndexWriteQueue(util_io::Guarded<Index>& index)
    : index_(index), writer_([this](std::stop_token stop) { run(std::move(stop)); }) {}

IndexWriteQueue::~IndexWriteQueue() {
  writer_.request_stop();
  if (writer_.joinable()) writer_.join();
}

void IndexWriteQueue::enqueue(std::string key, Write write) {
  {
    std::lock_guard held(mutex_);
    std::erase_if(queued_, [&](const auto& queued) { return queued.first == key; });
    queued_.emplace_back(std::move(key), std::move(write));
  }
  wake_.notify_one();
}

void IndexWriteQueue::apply_queued(Index& index) {
  std::deque<std::pair<std::string, Write>> writes;
  {
    std::lock_guard held(mutex_);
    writes.swap(queued_);
  }
  if (!index) return;
  for (auto& [key, write] : writes) write(*index);
}

void IndexWriteQueue::drop_queued() {
  std::lock_guard held(mutex_);
  queued_.clear();
}

void IndexWriteQueue::run(std::stop_token stop) {
  for (;;) {
    {
      std::unique_lock held(mutex_);
      // Woken by a write or by the stop request; what is queued at the stop is still applied.
      wake_.wait(held, stop, [&] { return !queued_.empty(); });
      if (queued_.empty()) return;
    }
    try {
      auto index = index_.lock();
      if (!index) {
        drop_queued();
        continue;
      }
      apply_queued(**index);
    } catch (const std::exception& e) {
      // The index lock is poisoned by now; later index steps are skipped.
      util_io::log_error(kIndexWritesLogTarget, "index write failed: {}", e.what());
    } catch (...) {
      util_io::log_error(kIndexWritesLogTarget, "index write failed");
    }
  }
}

}  // namespace velmora::command_api
