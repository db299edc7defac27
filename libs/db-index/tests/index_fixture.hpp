// Shared fixture of the index tests: a fresh index file in a temporary folder and small
// helpers to make rows and read single values back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "velmora/db-index/db_index.hpp"
#include "velmora/util-io/testing/temp_dir.hpp"

namespace velmora::db_index::testing {

// Distinct 26-character ulids: "01J0000000000000000000000" followed by `tag`, padded.
inline std::string ulid(std::string_view tag) {
  std::string id = "01J";
  id.append(23 - tag.size(), '0');
  id += tag;
  return id;
}

inline NodeRecord node(std::string_view id, std::string_view disk_path,
                       std::string_view kind = "document") {
  NodeRecord r;
  r.ulid = std::string(id);
  r.kind = std::string(kind);
  r.disk_path = std::string(disk_path);
  r.title = std::string(disk_path);
  r.content_hash = "hash-" + std::string(disk_path);
  if (disk_path.starts_with("StoryBible/")) r.scope = "bible";
  return r;
}

class IndexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = open_index(path());
    ASSERT_TRUE(opened) << opened.error().message();
    db_.emplace(std::move(*opened));
  }

  std::filesystem::path path() const { return dir_ / "index.sqlite"; }
  IndexDb& db() { return *db_; }

  void upsert(const NodeRecord& record) {
    auto done = upsert_node(db(), record);
    ASSERT_TRUE(done) << done.error().message();
  }

  void exec(std::string_view sql, std::initializer_list<SqlValue> params = {}) {
    auto done = db().execute(sql, params);
    ASSERT_TRUE(done) << sql << ": " << done.error().message();
  }

  // The first column of the first row as text (integers rendered), "<none>" without a row.
  std::string scalar(std::string_view sql, std::initializer_list<SqlValue> params = {}) {
    std::string value = "<none>";
    auto done = db().for_each_row(sql, params, [&](const Row& row) -> std::expected<void, DbError> {
      if (value != "<none>") return {};
      if (row.is_null(0)) {
        value = "<null>";
      } else if (auto i = row.integer(0)) {
        value = std::to_string(*i);
      } else {
        auto t = row.text(0);
        if (!t) return std::unexpected(t.error());
        value = *t;
      }
      return {};
    });
    EXPECT_TRUE(done) << sql << ": " << done.error().message();
    return value;
  }

  std::int64_t count(std::string_view sql, std::initializer_list<SqlValue> params = {}) {
    return std::stoll(scalar(sql, params));
  }

  util_io::testing::TempDir dir_;
  std::optional<IndexDb> db_;
};

}  // namespace velmora::db_index::testing
