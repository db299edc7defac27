// Fixture of the rebuild and alignment tests: a project folder with its index beside it, and
// helpers to write layouts, documents and index rows and to read single values back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velmora/db-index/db_index.hpp"
#include "velmora/project-manager/rebuild.hpp"
#include "velmora/project-model/layout.hpp"
#include "velmora/util-io/content_hash.hpp"
#include "velmora/util-io/text_stats.hpp"
#include "velmora/util-io/testing/log_capture.hpp"
#include "velmora/util-io/testing/temp_dir.hpp"

namespace velmora::project_manager::testing {

// Distinct 26-character ulids: "01J" then `tag` left-padded with zeros.
inline std::string ulid(std::string_view tag) {
  // The tag may have at most 23 characters, since 3 + 23 makes 26; the subtraction is unsigned and
  // would wrap for a longer one. For example, "D1" gives "01J", 21 zeros and "D1".
  std::string id = "01J";
  id.append(23 - tag.size(), '0');
  id += tag;
  return id;
}

inline project_model::ProjectNode layout_node(std::string_view id, project_model::NodeKind kind, std::string_view path,
                               std::vector<project_model::ProjectNode> children = {},
                               std::optional<std::string> section_type = std::nullopt) {
  project_model::ProjectNode node;
  node.ulid = std::string(id);
  node.kind = kind;
  node.path = std::string(path);
  node.children = std::move(children);
  node.section_type = std::move(section_type);
  return node;
}

inline db_index::NodeRecord row(std::string_view id, std::string_view disk_path,
                                std::string_view kind = "document") {
  db_index::NodeRecord r;
  r.ulid = std::string(id);
  r.kind = std::string(kind);
  r.disk_path = std::string(disk_path);
  // The title starts out as the path, which no test file uses as its title, so a test can see
  // whether the title was read again from disk.
  r.title = std::string(disk_path);
  // Other paths keep the record's default scope, so a row agrees with the scope its folder
  // implies.
  if (disk_path.starts_with("StoryBible/")) r.scope = "bible";
  return r;
}

class RebuildTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(root());
    // The index lies beside the project folder and not inside it, so the scans under test never
    // meet the database file. A failed assertion here also keeps the test body from running
    // without a database.
    auto opened = db_index::open_index(dir_ / "index.sqlite");
    ASSERT_TRUE(opened) << opened.error().message();
    db_.emplace(std::move(*opened));
  }

  std::filesystem::path root() const { return dir_ / "Novel.velmora"; }
  // Valid only while db_ holds a connection; a test that resets db_ has to fill it again before
  // using any helper below.
  db_index::IndexDb& db() { return *db_; }

  void write(std::string_view rel, std::string_view text) {
    util_io::testing::write_file(root() / rel, text);
  }

  void save_nodes(std::vector<project_model::ProjectNode> nodes) {
    // Only the nodes are replaced, and the rest is the default layout. A second call replaces the
    // nodes saved by the first.
    project_model::ProjectLayout layout = project_model::default_layout();
    layout.nodes = std::move(nodes);
    auto saved = project_model::save_layout(root(), layout);
    // An assertion in a helper returns from the helper only. The test is marked as failed but goes
    // on with its next line.
    ASSERT_TRUE(saved) << saved.error().message();
  }

  void upsert(const db_index::NodeRecord& record) {
    auto done = db_index::upsert_node(db(), record);
    ASSERT_TRUE(done) << done.error().message();
  }

  void exec(std::string_view sql, std::initializer_list<db_index::SqlValue> params = {}) {
    auto done = db().execute(sql, params);
    ASSERT_TRUE(done) << sql << ": " << done.error().message();
  }

  // Every value of the first column, integers rendered, NULL as "<null>".
  std::vector<std::string> column(std::string_view sql,
                                  std::initializer_list<db_index::SqlValue> params = {}) {
    std::vector<std::string> values;
    auto done = db().for_each_row(
        sql, params, [&](const db_index::Row& r) -> std::expected<void, db_index::DbError> {
          // Null is checked first, then an integer is tried, and text comes last. A value that is
          // none of these ends the reading with an error, which the expectation below reports
          // along with the statement.
          if (r.is_null(0)) {
            values.push_back("<null>");
          } else if (auto i = r.integer(0)) {
            values.push_back(std::to_string(*i));
          } else {
            auto t = r.text(0);
            if (!t) return std::unexpected(t.error());
            values.push_back(*t);
          }
          return {};
        });
    EXPECT_TRUE(done) << sql << ": " << done.error().message();
    return values;
  }

  std::string scalar(std::string_view sql, std::initializer_list<db_index::SqlValue> params = {}) {
    auto values = column(sql, params);
    return values.empty() ? "<none>" : values.front();
  }

  // A failed query is reported and then looks like a missing row to the caller, so test the result
  // before dereferencing it when the row may be absent.
  std::optional<db_index::NodeRecord> at(std::string_view disk_path) {
    auto found = db_index::node_by_path(db(), disk_path);
    EXPECT_TRUE(found) << found.error().message();
    return found ? *found : std::nullopt;
  }

  std::string body_of(std::string_view id) {
    return scalar("SELECT body FROM doc_fts WHERE ulid = ?1", {id});
  }

  // Declared before db_ because members are destroyed in reverse order: the connection has to
  // close before the folder with its file goes away.
  util_io::testing::TempDir dir_;
  std::optional<db_index::IndexDb> db_;
};

}  // namespace velmora::project_manager::testing
