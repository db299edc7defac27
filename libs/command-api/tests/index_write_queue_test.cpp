// The index writes a save queues: applied in order, superseded per document, never lost at
// shut-down, and always applied before anything else uses the index.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "document_fixture.hpp"
#include "velmora/command-api/index_write_queue.hpp"
#include "velmora/command-api/search.hpp"
#include "velmora/command-api/state_access.hpp"
#include "velmora/db-index/node_rows.hpp"
#include "velmora/util-io/testing/temp_dir.hpp"

namespace velmora::command_api {
namespace {

namespace fs = std::filesystem;
using testing::OpenProjectFixture;
constexpr const char* kId = "01ARZ3NDEKTSV4RRFFQ69G5FAV";

TEST(IndexWriteQueue, applies_in_order_with_a_later_write_of_one_key_superseding_the_earlier) {
  util_io::testing::TempDir dir;
  util_io::Guarded<IndexWriteQueue::Index> index;
  auto db = db_index::open_index(dir / "index.sqlite");
  ASSERT_TRUE(db);
  index.lock_ignoring_poison()->emplace(std::move(*db));
  IndexWriteQueue queue(index);

  std::vector<std::string> applied;
  {
    // Holding the lock keeps the writer out: this thread applies the queue itself.
    auto held = index.lock_ignoring_poison();
    const auto write = [&](std::string name) {
      return [&applied, name](db_index::IndexDb&) { applied.push_back(name); };
    };
    queue.enqueue("a", write("a1"));
    queue.enqueue("b", write("b1"));
    queue.enqueue("a", write("a2"));
    queue.apply_queued(*held);
  }
  EXPECT_EQ(applied, (std::vector<std::string>{"b1", "a2"}));
}

// Another connection holds the index's write lock (an open's rebuild in another window): a
// transactional write refused it waits first in line with the writes after it, a later write of
// one key still supersedes the earlier, and a write refused every time is dropped in the end.
TEST(IndexWriteQueue, writes_refused_by_an_index_held_elsewhere_wait_in_order_a_bounded_number_of_times) {
  util_io::testing::TempDir dir;
  util_io::Guarded<IndexWriteQueue::Index> index;
  auto db = db_index::open_index(dir / "index.sqlite");
  ASSERT_TRUE(db);
  ASSERT_TRUE(db->execute_batch("PRAGMA busy_timeout = 20"));
  index.lock_ignoring_poison()->emplace(std::move(*db));
  auto other = db_index::open_index(dir / "index.sqlite");
  ASSERT_TRUE(other);
  IndexWriteQueue queue(index);

  std::vector<std::string> applied;
  // Holding the lock keeps the writer out: this thread applies the queue itself.
  auto held = index.lock_ignoring_poison();
  const auto write = [&](std::string name) {
    return IndexWriteQueue::Write::in_transaction([&applied, name](db_index::IndexDb&) { applied.push_back(name); });
  };
  ASSERT_TRUE(other->execute_batch("BEGIN IMMEDIATE"));
  queue.enqueue("a", write("a1"));
  queue.enqueue("b", write("b1"));
  queue.enqueue("c", [&applied](db_index::IndexDb&) { applied.push_back("c1"); });
  queue.apply_queued(*held);
  EXPECT_TRUE(applied.empty());
  queue.enqueue("b", write("b2"));
  ASSERT_TRUE(other->execute_batch("COMMIT"));
  queue.apply_queued(*held);
  EXPECT_EQ(applied, (std::vector<std::string>{"a1", "c1", "b2"}));

  applied.clear();
  ASSERT_TRUE(other->execute_batch("BEGIN IMMEDIATE"));
  queue.enqueue("d", write("d1"));
  for (int i = 0; i < IndexWriteQueue::kLockedAttempts; ++i) queue.apply_queued(*held);
  ASSERT_TRUE(other->execute_batch("COMMIT"));
  queue.enqueue("e", write("e1"));
  queue.apply_queued(*held);
  EXPECT_EQ(applied, (std::vector<std::string>{"e1"}));
}

TEST(IndexWriteQueue, destroying_the_search_state_applies_every_queued_write) {
  util_io::testing::TempDir dir;
  const fs::path file = dir / "index.sqlite";
  {
    SearchState search;
    auto db = db_index::open_index(file);
    ASSERT_TRUE(db);
    search.lock_index_ignoring_poison()->emplace(std::move(*db));
    for (int i = 0; i < 50; ++i) {
      const std::string ulid = fmt::format("01ARZ3NDEKTSV4RRFFQ69G{:04}", i);
      search.queue_index_write(ulid, [ulid](db_index::IndexDb& db) {
        db_index::NodeRecord row;
        row.ulid = ulid;
        row.kind = "document";
        row.disk_path = ulid + ".md";
        row.title = "T";
        ASSERT_TRUE(db_index::upsert_node(db, row));
      });
    }
  }
  auto db = db_index::open_index(file);
  ASSERT_TRUE(db);
  for (int i = 0; i < 50; ++i) {
    EXPECT_TRUE(db_index::node_by_ulid(*db, fmt::format("01ARZ3NDEKTSV4RRFFQ69G{:04}", i))) << i;
  }
}

TEST(IndexWriteQueue, a_throwing_write_poisons_the_index_lock_instead_of_ending_the_process) {
  OpenProjectFixture f;
  f.search.queue_index_write("x", [](db_index::IndexDb&) { throw std::runtime_error("disk on fire"); });
  // Whether the writer or this lock ran it, the index is poisoned now.
  EXPECT_FALSE(f.search.lock_index());
  EXPECT_EQ(query_search_index("anything", std::nullopt, f.search).error(),
            CommandError::internal("internal state lock poisoned"));
  // Later saves still answer; their index steps are skipped.
  EXPECT_TRUE(f.save("Later.md", OpenProjectFixture::meta(kId, "Later"), "Text\n", ""));
}

// The reply of a save comes before its index rows are written; nothing that asks the index
// afterwards may notice.
TEST(IndexWriteQueue, every_search_after_an_answered_save_finds_that_save) {
  OpenProjectFixture f;
  std::string hash;
  for (int i = 0; i < 40; ++i) {
    const std::string word = fmt::format("lanternword{}", i);
    auto saved = f.save("Scene.md", OpenProjectFixture::meta(kId, "Scene"), "The " + word + " glows.\n", hash);
    ASSERT_TRUE(saved) << saved.error().message;
    hash = *saved;
    auto hits = query_search_index(word, std::nullopt, f.search);
    ASSERT_TRUE(hits);
    ASSERT_EQ(hits->size(), 1u) << word;
    EXPECT_EQ((*hits)[0].ulid, kId);
    EXPECT_TRUE(query_search_index(fmt::format("lanternword{}", i - 1), std::nullopt, f.search)->empty()) << i;
  }
}

TEST(IndexWriteQueue, a_row_removed_after_a_save_is_not_brought_back_by_that_save) {
  OpenProjectFixture f;
  for (int i = 0; i < 40; ++i) {
    ASSERT_TRUE(f.save("Scene.md", OpenProjectFixture::meta(kId, "Scene"), fmt::format("Take {}\n", i), ""));
    auto index = lock_index(f.search);
    ASSERT_TRUE(index);
    ASSERT_TRUE((*index)->has_value());
    ASSERT_TRUE((**index)->execute("DELETE FROM node WHERE ulid = ?1", {std::string(kId)}));
  }
  // Writes apply in queue order: once a marker queued now has run, any save's write still held
  // back would have run before it and brought the row back.
  auto marker = std::make_shared<std::promise<void>>();
  auto reached = marker->get_future();
  f.search.queue_index_write("marker", [marker](db_index::IndexDb&) { marker->set_value(); });
  ASSERT_EQ(reached.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  auto index = lock_index(f.search);
  ASSERT_TRUE(index);
  EXPECT_FALSE(db_index::node_by_ulid(***index, std::string(kId)));
}

}  // namespace
}  // namespace velmora::command_api
