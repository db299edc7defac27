/*
 * Opens index files through open_index in several starting states (new, reopened, older schema,
 * unusable) and checks what the connection and the file look like afterwards. Fixture tests use a
 * database the fixture has already opened, while the upgrade, error and log tests build their own
 * file in a TempDir and open it themselves. Where a test closes the fixture's connection, it
 * resets db_, and db() can be used again only once db_ has been filled. The concurrency tests rely
 * on write-ahead logging, where a reader keeps seeing the last committed state while another
 * connection writes.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "index_fixture.hpp"
#include "velmora/util-io/testing/log_capture.hpp"
#include "velmora/util-io/testing/temp_dir.hpp"

namespace velmora::db_index::testing {
namespace {

using util_io::LogLevel;
using util_io::testing::LogCapture;
using util_io::testing::TempDir;
using util_io::testing::write_file;

// Builds a file with the engine directly, as an older version of the application left it.
void make_file(const std::filesystem::path& path, const char* script) {
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
  char* message = nullptr;
  const int rc = sqlite3_exec(raw, script, nullptr, nullptr, &message);
  // The engine allocates the message, so it is copied before being freed. The result is asserted
  // only after the close, so a script that fails does not leave the file open.
  const std::string text = message != nullptr ? message : "";
  sqlite3_free(message);
  sqlite3_close(raw);
  ASSERT_EQ(rc, SQLITE_OK) << text;
}

// The node table and update trigger of files made before `section_type`; the old trigger
// blanked the body on every update.
constexpr const char* kOlderShape = R"sql(
CREATE TABLE node (
  ulid TEXT PRIMARY KEY NOT NULL,
  kind TEXT NOT NULL CHECK(kind IN ('document','folder','trash','canvas','image')),
  parent_ulid TEXT REFERENCES node(ulid) ON DELETE SET NULL,
  disk_path TEXT NOT NULL UNIQUE,
  title TEXT NOT NULL DEFAULT '',
  synopsis TEXT,
  content_hash TEXT NOT NULL DEFAULT '',
  word_count INTEGER NOT NULL DEFAULT 0,
  language TEXT, label TEXT, status TEXT,
  order_index INTEGER NOT NULL DEFAULT 0,
  entry_type TEXT,
  scope TEXT NOT NULL DEFAULT 'manuscript',
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%SZ','now')),
  updated_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%SZ','now')));
CREATE VIRTUAL TABLE doc_fts USING fts5(ulid UNINDEXED, title, synopsis, body,
  tokenize = 'unicode61 remove_diacritics 2');
CREATE TRIGGER node_fts_insert AFTER INSERT ON node BEGIN
  INSERT INTO doc_fts(ulid, title, synopsis, body) VALUES (new.ulid, new.title, new.synopsis, '');
END;
CREATE TRIGGER node_fts_update AFTER UPDATE ON node BEGIN
  DELETE FROM doc_fts WHERE ulid = old.ulid;
  INSERT INTO doc_fts(ulid, title, synopsis, body) VALUES (new.ulid, new.title, new.synopsis, '');
END;
INSERT INTO node (ulid, kind, disk_path, title, content_hash, word_count)
  VALUES ('01J00000000000000000000OLD', 'document', 'Old.md', 'Old', 'h', 3);
UPDATE doc_fts SET body = 'ancient words here' WHERE ulid = '01J00000000000000000000OLD';
)sql";

// Gives one string per schema object, built from its type, name and SQL, in a fixed order so that
// two snapshots compare with ==. The indexes SQLite makes itself for PRIMARY KEY and UNIQUE have a
// NULL sql column, and NULL in a || chain would make the whole string NULL, hence the IFNULL. A
// failed query is recorded as a test failure and gives an empty list.
std::vector<std::string> schema_objects(IndexDb& db) {
  auto rows = query_rows(db, "SELECT type || ' ' || name || ' ' || IFNULL(sql, '') FROM "
                             "sqlite_master ORDER BY type, name", {},
                         [](const Row& row) { return row.text(0); });
  EXPECT_TRUE(rows) << rows.error().message();
  return rows ? *rows : std::vector<std::string>{};
}

class OpenIndexTest : public IndexTest {};

TEST_F(OpenIndexTest, connection_settings_are_applied) {
  // Values are compared as the text SQLite answers. Synchronous 1 is NORMAL, temp_store 2 is
  // MEMORY, a negative cache_size counts KiB rather than pages, and busy_timeout is in
  // milliseconds. A user_version of 0 shows that opening a new file does not stamp a version;
  // set_user_version does that separately.
  const std::pair<const char*, const char*> expected[] = {
      {"PRAGMA journal_mode", "wal"},    {"PRAGMA synchronous", "1"},
      {"PRAGMA foreign_keys", "1"},      {"PRAGMA temp_store", "2"},
      {"PRAGMA cache_size", "-8000"},    {"PRAGMA busy_timeout", "5000"},
      {"PRAGMA user_version", "0"},
  };
  for (const auto& [pragma, value] : expected) EXPECT_EQ(scalar(pragma), value) << pragma;
}

TEST_F(OpenIndexTest, creates_every_table_index_and_trigger) {
  const char* names[] = {
      "table node", "table doc_fts", "table node_keyword", "table snapshot", "table backup",
      "table story_link", "table story_relationship", "table craft_link",
      "table craft_scaffold", "index idx_node_parent", "index idx_node_path",
      "index idx_node_order", "index idx_node_scope", "index idx_snapshot_node",
      "index idx_story_link_src", "index idx_story_link_target", "index idx_story_rel_from",
      "index idx_story_rel_to", "index idx_craft_link_target", "index idx_craft_link_source",
      "index idx_craft_scaffold_family", "trigger node_fts_insert", "trigger node_fts_update",
      "trigger node_fts_delete", "index idx_doc_fts_ulid"};
  for (const char* name : names) {
    // Splits at the first space: "table node" has it at 5, so the type is "table" and the object
    // is what follows from position 6, "node". An entry in the list therefore needs exactly one
    // space between type and name.
    std::string type(name, std::string_view(name).find(' '));
    std::string object(std::string_view(name).substr(type.size() + 1));
    EXPECT_EQ(count("SELECT COUNT(*) FROM sqlite_master WHERE type = ?1 AND name = ?2",
                    {type, object}),
              1)
        << name;
  }
  // Looks for the column in the live table, because a check on sqlite_master by name would pass
  // for a node table without it.
  EXPECT_EQ(count("SELECT COUNT(*) FROM pragma_table_info('node') WHERE name = 'section_type'"),
            1);
  // A body write finds its row through the index, not by reading every full-text row.
  auto plan = query_rows(db(),
                         "EXPLAIN QUERY PLAN SELECT id FROM doc_fts_content WHERE c0 = ?1 "
                         "ORDER BY id LIMIT 1",
                         {"x"}, [](const Row& row) { return row.text(3); });
  ASSERT_TRUE(plan) << plan.error().message();
  // A single plan row means one lookup and no separate sorting step: index entries with equal keys
  // are already in rowid order, which serves the ORDER BY id.
  ASSERT_EQ(plan->size(), 1u);
  // The text read from column 3 is the plan's detail, which names the index used. In the engine's
  // content table c0 is the first declared column of doc_fts, the ulid.
  EXPECT_NE(plan->front().find("idx_doc_fts_ulid"), std::string::npos) << plan->front();
}

TEST_F(OpenIndexTest, reopening_changes_nothing_and_keeps_rows_and_version) {
  upsert(node(ulid("A"), "A.md"));
  ASSERT_TRUE(update_fts_body(db(), ulid("A"), "kept body"));
  // The version is stamped by hand so that the rounds below can tell a kept version (1) from one
  // reset to 0.
  ASSERT_TRUE(set_user_version(db()));
  const auto before = schema_objects(db());
  // Closes the connection so that each round starts from what is stored in the file.
  db_.reset();

  // The second round opens a file that has itself been through a reopen, which catches a setup
  // step that adds or rewrites something on each open.
  for (int round = 0; round < 2; ++round) {
    auto reopened = open_index(path());
    ASSERT_TRUE(reopened) << reopened.error().message();
    db_.emplace(std::move(*reopened));
    EXPECT_EQ(schema_objects(db()), before);
    // A failed read becomes -1, which cannot be mistaken for the expected version.
    EXPECT_EQ(user_version(db()).value_or(-1), 1);
    EXPECT_EQ(scalar("SELECT body FROM doc_fts WHERE ulid = ?1", {ulid("A")}), "kept body");
    EXPECT_EQ(all_nodes(db()).value().size(), 1u);
    db_.reset();
  }
}

// BEGIN IMMEDIATE takes the write lock at once. The second connection must neither wait for it nor
// see the pending title: it reads "A.md" until the COMMIT and "uncommitted" on its next read.
TEST_F(OpenIndexTest, a_second_connection_reads_while_the_first_holds_a_write_transaction) {
  upsert(node(ulid("A"), "A.md"));
  auto second = open_index(path());
  ASSERT_TRUE(second) << second.error().message();

  exec("BEGIN IMMEDIATE");
  exec("UPDATE node SET title = 'uncommitted'");
  auto seen = node_by_ulid(*second, ulid("A"));
  ASSERT_TRUE(seen) << seen.error().message();
  EXPECT_EQ(seen->title, "A.md");
  exec("COMMIT");
  EXPECT_EQ(node_by_ulid(*second, ulid("A")).value().title, "uncommitted");
}

// Companions are read-only connections obtained from a main one. Each call gives as many as it is
// asked for, whatever was handed out before, and a companion cannot produce companions of its own.
TEST_F(OpenIndexTest, companions_read_what_is_committed_only_and_close_with_the_connection) {
  upsert(node(ulid("A"), "A.md"));
  auto companions = db().companions(2);
  ASSERT_EQ(companions.size(), 2u);
  EXPECT_EQ(db().companions(1).size(), 1u);
  EXPECT_TRUE(companions[1].companions(1).empty());
  for (IndexDb& companion : companions) {
    EXPECT_EQ(node_by_ulid(companion, ulid("A")).value().title, "A.md");
    // Extended result codes keep the primary code in the low byte, so the mask accepts any
    // read-only variant: 1032 & 0xff is 8, SQLITE_READONLY.
    EXPECT_EQ(companion.execute("UPDATE node SET title = 'no'").error().code & 0xff, SQLITE_READONLY);
  }
  exec("BEGIN IMMEDIATE");
  exec("UPDATE node SET title = 'uncommitted'");
  EXPECT_EQ(node_by_ulid(companions[0], ulid("A")).value().title, "A.md");
  exec("COMMIT");
  // The same companion sees the new title without being reopened, so it must not hold a read
  // transaction open between calls, which would pin it to the old state.
  EXPECT_EQ(node_by_ulid(companions[0], ulid("A")).value().title, "uncommitted");
  // The write-ahead log goes with the last connection, which must not be a read-only one.
  db_.reset();
  // The companions vector is still in scope here, and the log would remain while any of their
  // connections were open. Its absence shows that the reset closed them too.
  EXPECT_FALSE(std::filesystem::exists(path().string() + "-wal"));
}

TEST(OpenIndexUpgrade, older_file_gains_section_type_and_the_current_update_trigger) {
  TempDir dir;
  const auto path = dir / "index.sqlite";
  make_file(path, kOlderShape);

  auto opened = open_index(path);
  ASSERT_TRUE(opened) << opened.error().message();
  IndexDb& db = *opened;

  auto old = node_by_ulid(db, "01J00000000000000000000OLD");
  ASSERT_TRUE(old) << old.error().message();
  EXPECT_EQ(old->title, "Old");
  EXPECT_EQ(old->word_count, 3);
  // A row stored before the column existed reads as having no section type, not as an empty
  // string.
  EXPECT_EQ(old->section_type, std::nullopt);

  // The replaced trigger no longer blanks the body on a title change.
  old->title = "Renamed";
  old->section_type = "chapter";
  // The row already exists, so this write fires the update trigger. With the old trigger the
  // full-text row would be deleted and inserted again with an empty body.
  ASSERT_TRUE(upsert_node(db, *old));
  auto again = node_by_ulid(db, old->ulid);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->section_type, "chapter");
  auto bodies = query_rows(db, "SELECT title || '|' || body FROM doc_fts", {},
                           [](const Row& row) { return row.text(0); });
  ASSERT_TRUE(bodies);
  // Comparing the whole list also proves that there is just one full-text row: the title followed
  // the rename, the body stayed, and no second row was added.
  EXPECT_EQ(*bodies, std::vector<std::string>{"Renamed|ancient words here"});
  // Upgrading the schema leaves user_version alone, so a caller cannot take an upgraded file for a
  // stamped one.
  EXPECT_EQ(user_version(db).value_or(-1), 0);
  auto indexed = query_rows(db, "SELECT name FROM sqlite_master WHERE name = 'idx_doc_fts_ulid'",
                            {}, [](const Row& row) { return row.text(0); });
  ASSERT_TRUE(indexed);
  EXPECT_EQ(indexed->size(), 1u);
}

TEST(OpenIndexErrors, failures_are_reported_with_their_kind_and_text) {
  TempDir dir;
  std::filesystem::create_directory(dir / "folder.sqlite");
  // SQLite files begin with a fixed header, so a block of 'x' bytes is rejected as soon as the
  // engine reads it.
  write_file(dir / "garbage.sqlite", std::string(4096, 'x'));
  // A file whose node table predates `scope`: the scope index cannot be created.
  make_file(dir / "no-scope.sqlite",
            "CREATE TABLE node (ulid TEXT PRIMARY KEY NOT NULL, parent_ulid TEXT, "
            "disk_path TEXT NOT NULL UNIQUE, title TEXT, order_index INTEGER);");

  struct Case {
    const char* file;
    DbErrorKind kind;
    std::string message_prefix;
  };
  // The first two cases fail in the engine before any schema work and are of kind Sqlite. The
  // third is a readable database whose schema step fails, so its kind is Migration and its text
  // carries both prefixes.
  const Case cases[] = {
      {"folder.sqlite", DbErrorKind::Sqlite, "SQLite error: "},
      {"garbage.sqlite", DbErrorKind::Sqlite, "SQLite error: file is not a database"},
      {"no-scope.sqlite", DbErrorKind::Migration,
       "Migration error: SQLite error: no such column: scope"},
  };
  for (const auto& c : cases) {
    auto opened = open_index(dir / c.file);
    ASSERT_FALSE(opened) << c.file;
    EXPECT_EQ(opened.error().kind, c.kind) << c.file;
    EXPECT_TRUE(opened.error().message().starts_with(c.message_prefix))
        << c.file << ": " << opened.error().message();
  }
}

TEST(OpenIndexLog, logs_index_opened_with_the_path) {
  TempDir dir;
  // The capture has to exist before open_index runs, or the record would be missed.
  LogCapture capture;
  auto opened = open_index(dir / "index.sqlite");
  ASSERT_TRUE(opened);
  ASSERT_EQ(capture.count(LogLevel::info, "db_index::db"), 1u);
  // The count above covers info records only, while this loop checks records of the target at any
  // level, so an additional one with another message fails as well.
  for (const auto& record : capture.records()) {
    if (record.target != "db_index::db") continue;
    EXPECT_EQ(record.message, "index opened");
    ASSERT_EQ(record.fields.size(), 1u);
    EXPECT_EQ(record.fields[0].first, "path");
    EXPECT_EQ(record.fields[0].second, (dir / "index.sqlite").string());
  }
}

TEST(DbErrorText, messages_follow_their_kind) {
  EXPECT_EQ(DbError::sqlite("disk I/O error").message(), "SQLite error: disk I/O error");
  // A migration error wraps the engine's text in the SQLite prefix first and then adds its own,
  // which gives the doubled prefix.
  EXPECT_EQ(DbError::migration("no such table: x").message(),
            "Migration error: SQLite error: no such table: x");
  EXPECT_EQ(DbError::not_found("01J00000000000000000000ABC").message(),
            "Not found: 01J00000000000000000000ABC");
}

}  // namespace
}  // namespace velmora::db_index::testing
