#include "velmora/command-api/index_write_queue.hpp"

#include <exception>

#include "velmora/util-io/log.hpp"

namespace velmora::command_api {

namespace {

// The writer's road when the queue serves a bare index lock: the queue as lock_index applies it.
IndexWriteQueue::Drain drain_into(util_io::Guarded<IndexWriteQueue::Index>& index, IndexWriteQueue& queue) {
  return [&index, &queue] {
    auto held = index.lock();
    if (!held) {
      queue.drop_queued();
      return;
    }
    queue.apply_queued(**held);
  };
}

}  // namespace

IndexWriteQueue::IndexWriteQueue(util_io::Guarded<Index>& index)
    : drain_(drain_into(index, *this)), writer_([this](std::stop_token stop) { run(std::move(stop)); }) {}

IndexWriteQueue::IndexWriteQueue(Drain drain)
    : drain_(std::move(drain)), writer_([this](std::stop_token stop) { run(std::move(stop)); }) {}

IndexWriteQueue::~IndexWriteQueue() {
  writer_.request_stop();
  if (writer_.joinable()) writer_.join();
}

void IndexWriteQueue::enqueue(std::string key, Write write, std::uint64_t generation) {
  {
    std::lock_guard held(mutex_);
    std::erase_if(queued_, [&](const Queued& queued) { return queued.key == key && queued.generation == generation; });
    queued_.push_back(Queued{std::move(key), generation, std::move(write)});
    woken_ = true;
  }
  wake_.notify_one();
}

void IndexWriteQueue::apply_queued(Index& index, std::uint64_t generation) {
  std::deque<Queued> writes;
  std::size_t stale = 0;
  {
    std::lock_guard held(mutex_);
    std::deque<Queued> later;
    for (Queued& queued : queued_) {
      if (queued.generation == generation) {
        writes.push_back(std::move(queued));
      } else if (queued.generation < generation) {
        ++stale;
      } else {
        later.push_back(std::move(queued));
      }
    }
    queued_.swap(later);
  }
  if (stale > 0) {
    // Made for an index that has been replaced since (another project, or an earlier open of
    // this one): the next open of their project indexes their files again.
    util_io::log_info(kIndexWritesLogTarget, "dropped {} index write(s) queued for a replaced index", stale);
  }
  if (!index) return;
  for (Queued& queued : writes) queued.write(*index);
}

void IndexWriteQueue::drop_queued(std::uint64_t generation) {
  std::lock_guard held(mutex_);
  std::erase_if(queued_, [&](const Queued& queued) { return queued.generation <= generation; });
}

void IndexWriteQueue::run(std::stop_token stop) {
  for (;;) {
    bool stopping = false;
    {
      std::unique_lock held(mutex_);
      // Woken by a write or by the stop request; what is queued at the stop is still applied.
      wake_.wait(held, stop, [&] { return woken_; });
      stopping = stop.stop_requested();
      if (!woken_ && queued_.empty()) return;
      woken_ = false;
    }
    try {
      drain_();
    } catch (const std::exception& e) {
      // The index lock is poisoned by now; later index steps are skipped.
      util_io::log_error(kIndexWritesLogTarget, "index write failed: {}", e.what());
    } catch (...) {
      util_io::log_error(kIndexWritesLogTarget, "index write failed");
    }
    // Writes for an index not installed yet stay queued; at the stop they are dropped with us.
    if (stopping) return;
  }
}

}  // namespace velmora::command_api
