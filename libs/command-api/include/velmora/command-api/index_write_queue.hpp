// Index updates that a save answers before making. Re-tokenising a whole body for the full-text
// index costs more than writing the file, so a save queues its index rows here and a writer
// thread applies them, in order, under the index lock. Every other holder of that lock applies
// what is still queued before it uses the index (SearchState::lock_index), so nothing that reads
// or changes the index after a save has answered can see the index without that save.
//
// Every write carries the generation of the index it is meant for (SearchState): applying the
// queue to the index of generation G applies the writes of G, drops older ones and keeps newer
// ones for their index.
//
// Thread-safety: enqueue takes only the queue's own mutex, never the index lock, so a save never
// waits for the writer. Lock order: the index lock, then the queue's mutex.
#pragma once

#include <condition_variable>
#include <cstdint>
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
  // Takes the index lock and applies the queue (as SearchState::lock_index does).
  using Drain = std::function<void()>;

  // Starts the writer thread for `index`, which must outlive the queue.
  explicit IndexWriteQueue(util_io::Guarded<Index>& index);
  // Starts the writer thread, which calls `drain` whenever writes were queued.
  explicit IndexWriteQueue(Drain drain);
  // Applies what is still queued, then stops the writer.
  ~IndexWriteQueue();
  IndexWriteQueue(const IndexWriteQueue&) = delete;
  IndexWriteQueue& operator=(const IndexWriteQueue&) = delete;

  // Queues `write` for the index of `generation`. A queued write with the same key and
  // generation is superseded: it is dropped and `write` goes to the end, so writes of one
  // document apply once, in the order of the last save.
  void enqueue(std::string key, Write write, std::uint64_t generation = 0);

  // The caller holds the index lock and `index` is its value, of `generation`: applies the
  // queued writes of that generation in order (none when no index is open), drops older ones and
  // keeps newer ones. A write that throws leaves the rest unapplied; the exception reaches the
  // caller, whose lock is then poisoned.
  void apply_queued(Index& index, std::uint64_t generation = 0);
  // A poisoned index lock skips the index steps: the queued writes up to `generation` are dropped.
  void drop_queued(std::uint64_t generation = UINT64_MAX);

 private:
  struct Queued {
    std::string key;
    std::uint64_t generation = 0;
    Write write;
  };

  void run(std::stop_token stop);

  Drain drain_;
  std::mutex mutex_;
  std::condition_variable_any wake_;
  bool woken_ = false;  // writes were queued since the writer last drained
  std::deque<Queued> queued_;
  std::jthread writer_;  // last: stopped and joined before the members it uses go
};

}  // namespace velmora::command_api
