// Index updates that a save answers before making. Re-tokenising a whole body for the full-text
// index costs more than writing the file, so a save queues its index rows here and a writer
// thread applies them, in order, under the index lock. Every other holder of that lock applies
// what is still queued before it uses the index (SearchState::lock_index), so nothing that reads
// or changes the index after a save has answered can see the index without that save.
//
// Thread-safety: enqueue takes only the queue's own mutex, never the index lock, so a save never
// waits for the writer. Lock order: the index lock, then the queue's mutex.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "velmora/db-index/index_db.hpp"
#include "velmora/util-io/guarded.hpp"

namespace velmora::command_api {

// Target of the log lines of failed queued writes.
inline constexpr std::string_view kIndexWritesLogTarget = "command_api::index_writes";

class IndexWriteQueue {
 public:
  using Index = std::optional<db_index::IndexDb>;
  using Write = std::function<void(db_index::IndexDb&)>;

  // Starts the writer thread for `index`, which must outlive the queue.
  explicit IndexWriteQueue(util_io::Guarded<Index>& index);
  // Applies what is still queued, then stops the writer.
  ~IndexWriteQueue();
  IndexWriteQueue(const IndexWriteQueue&) = delete;
  IndexWriteQueue& operator=(const IndexWriteQueue&) = delete;

  // Queues `write`. A queued write with the same key is superseded: it is dropped and `write`
  // goes to the end, so writes of one document apply once, in the order of the last save.
  void enqueue(std::string key, Write write);

  // The caller holds the index lock and `index` is its value: applies every queued write in order
  // (none when no index is open) and empties the queue. A write that throws leaves the rest
  // unapplied; the exception reaches the caller, whose lock is then poisoned.
  void apply_queued(Index& index);
  // A poisoned index lock skips the index steps: the queued writes are dropped.
  void drop_queued();

 private:
  void run(std::stop_token stop);

  util_io::Guarded<Index>& index_;
  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::deque<std::pair<std::string, Write>> queued_;
  std::jthread writer_;  // last: stopped and joined before the members it uses go
};

}  // namespace velmora::command_api
