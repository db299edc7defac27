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
// A write made with Write::in_transaction runs in a transaction of its own, begun IMMEDIATE: when
// another connection of the file (an open's rebuild in another window) holds it past the busy
// time-out, the write changed nothing and stays queued, first in line, to be tried again: by
// the writer after a pause, and by every holder of the index lock, at most kLockedAttempts
// times; then it is dropped with a warning (the next open indexes its file again).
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
#include <type_traits>
#include <utility>

#include "velmora/db-index/index_db.hpp"
#include "velmora/util-io/guarded.hpp"

namespace velmora::command_api {

// Target of the log lines of failed queued writes.
inline constexpr std::string_view kIndexWritesLogTarget = "command_api::index_writes";

class IndexWriteQueue {
 public:
  using Index = std::optional<db_index::IndexDb>;
  using Step = std::function<void(db_index::IndexDb&)>;

  // One queued index update: any callable taking the index, run once as it is, or one made by
  // in_transaction.
  class Write {
   public:
    template <typename F>
      requires std::is_invocable_v<F&, db_index::IndexDb&>
    Write(F step) : step_(std::move(step)) {}  // NOLINT: a plain callable is a plain write
    // Runs `step` in a transaction of its own (joining a caller's one), retried while another
    // connection holds the index. `step` must leave the transaction open: its statements use
    // savepoints or none, never BEGIN or COMMIT of their own.
    static Write in_transaction(Step step) {
      Write write(std::move(step));
      write.transactional_ = true;
      return write;
    }

   private:
    friend class IndexWriteQueue;
    Step step_;
    bool transactional_ = false;
  };

  // How often a write is tried against an index another connection holds (each try waits out
  // the busy time-out first).
  static constexpr int kLockedAttempts = 12;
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
    int locked_attempts = 0;  // tries that found the index held by another connection
  };

  // Runs one write; false when the index was held elsewhere and the write changed nothing.
  static bool run_write(db_index::IndexDb& db, Queued& queued);
  // Puts writes that could not run back at the front, in their order, unless superseded since.
  void put_back(std::deque<Queued>& writes, std::size_t from);
  void run(std::stop_token stop);

  Drain drain_;
  std::mutex mutex_;
  std::condition_variable_any wake_;
  bool woken_ = false;  // writes were queued since the writer last drained
  bool retry_waiting_ = false;  // a write waits for an index held by another connection
  std::deque<Queued> queued_;
  std::jthread writer_;  // last: stopped and joined before the members it uses go
};

}  // namespace velmora::command_api
