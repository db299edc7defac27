// A save whose index body SQLite refuses keeps the row's old hash, so the next open sees the
// file as changed and indexes it again instead of trusting a stale body.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <string>

#include "document_fixture.hpp"
#include "velmora/db-index/index_db.hpp"

namespace velmora::command_api {
namespace {

using testing::OpenProjectFixture;

constexpr const char* kId = "01ARZ3NDEKTSV4RRFFQ69G5FAV";

// Refuses the top-level insert of a searchable body (the row triggers' own inserts pass).
int refuse_body_insert(void*, int action, const char* table, const char*, const char*, const char* trigger) {
  if (action == SQLITE_INSERT && table != nullptr && std::strcmp(table, "doc_fts") == 0 && trigger == nullptr) {
    return SQLITE_DENY;
  }
  return SQLITE_OK;
}

std::string row_hash(OpenProjectFixture& f) {
  auto held = f.db();
  auto rows = db_index::query_rows(*held, "SELECT content_hash FROM node WHERE ulid = ?1", {std::string(kId)},
                                   [](const db_index::Row& row) { return row.text(0); });
  return rows && !rows->empty() ? (*rows)[0] : std::string("<no row>");
}

TEST(SaveIndexRows, a_refused_body_write_leaves_the_old_hash_for_the_next_open) {
  OpenProjectFixture f;
  auto first = f.save("Scene.md", f.meta(kId, "Scene"), "The grey harbour.\n", "");
  ASSERT_TRUE(first) << first.error().message;
  EXPECT_EQ(row_hash(f), *first);

  sqlite3_set_authorizer(f.db()->native_handle(), refuse_body_insert, nullptr);
  auto second = f.save("Scene.md", f.meta(kId, "Scene"), "The blue harbour.\n", *first);
  ASSERT_TRUE(second) << second.error().message;  // the file is saved whatever the index does
  EXPECT_EQ(row_hash(f), *first);                  // reading applies the queued rows first
  sqlite3_set_authorizer(f.db()->native_handle(), nullptr, nullptr);

  auto third = f.save("Scene.md", f.meta(kId, "Scene"), "The green harbour.\n", *second);
  ASSERT_TRUE(third) << third.error().message;
  EXPECT_EQ(row_hash(f), *third);
}

}  // namespace
}  // namespace velmora::command_api
