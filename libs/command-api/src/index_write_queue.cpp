#include "velmora/command-api/index_write_queue.hpp"

#include <algorithm>
#include <chrono>
#include <exception>

#include "velmora/util-io/log.hpp"

namespace velmora::command_api {

namespace {

using namespace std::chrono_literals;

// Between two tries of the writer at an index another connection holds (each try also waits
// out the connection's busy time-out).
constexpr auto kLockedPause = 250ms;

// SQLITE_BUSY, whatever its extended code: another connection holds the write lock.
bool is_locked(const db_index::DbError& error) { return (error.code & 0xff) == 5; }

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
  for (std::size_t i = 0; i < writes.size(); ++i) {
    Queued& queued = writes[i];
    if (run_write(*index, queued)) continue;
    if (++queued.locked_attempts < kLockedAttempts) {
      // The writes after it wait with it, or they would overtake it (and each wait in vain).
      put_back(writes, i);
      return;
    }
    util_io::log_warn(kIndexWritesLogTarget, "index write {} dropped: the index stayed held by another connection",
                      queued.key);
  }
}

bool IndexWriteQueue::run_write(db_index::IndexDb& db, Queued& queued) {
  const Step& step = queued.write.step_;
  if (!queued.write.transactional_ || db.in_transaction()) {
    step(db);
    return true;
  }
  if (auto begun = db.execute_batch("BEGIN IMMEDIATE"); !begun) {
    if (is_locked(begun.error())) {
      util_io::log_info(kIndexWritesLogTarget, "index write {} waits: {}", queued.key, begun.error().message());
      return false;
    }
    step(db);  // as without a transaction: its statements report their own failures
    return true;
  }
  try {
    step(db);
  } catch (...) {
    if (db.in_transaction()) (void)db.execute_batch("ROLLBACK");
    throw;
  }
  if (!db.in_transaction()) return true;
  if (auto committed = db.execute_batch("COMMIT"); !committed) {
    (void)db.execute_batch("ROLLBACK");
    if (is_locked(committed.error())) return false;
    util_io::log_warn(kIndexWritesLogTarget, "index write {} failed: {}", queued.key, committed.error().message());
  }
  return true;
}

void IndexWriteQueue::put_back(std::deque<Queued>& writes, std::size_t from) {
  {
    std::lock_guard held(mutex_);
    for (std::size_t i = writes.size(); i-- > from;) {
      Queued& queued = writes[i];
      const bool superseded = std::any_of(queued_.begin(), queued_.end(), [&](const Queued& later) {
        return later.key == queued.key && later.generation == queued.generation;
      });
      if (!superseded) queued_.push_front(std::move(queued));
    }
    retry_waiting_ = true;
  }
  wake_.notify_one();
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
      wake_.wait(held, stop, [&] { return woken_ || retry_waiting_; });
      if (!woken_ && retry_waiting_) wake_.wait_for(held, stop, kLockedPause, [&] { return woken_; });
      stopping = stop.stop_requested();
      if (stopping && queued_.empty()) return;
      woken_ = false;
      retry_waiting_ = false;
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
    if (stopping) {
      std::lock_guard held(mutex_);
      if (retry_waiting_) {
        util_io::log_warn(kIndexWritesLogTarget,
                          "{} index write(s) left unapplied at shut-down: the index was held by another connection",
                          queued_.size());
      }
      return;
    }
  }
}

}  // namespace velmora::command_api
