/*
 * Checks the node table through its writers and readers, together with the full-text row that the
 * triggers keep for each node. The tests cover lookups, a path passing from one node to another,
 * transactions, full-text bodies written singly or in a batch, and the errors for bad rows and
 * statements. Raw SQL sets up states such as an old timestamp, a changed ulid or text in a number
 * column. The schema's cascades, triggers and CHECK lists decide many of the expected results.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "index_fixture.hpp"

namespace velmora::db_index::testing {
namespace {

class NodeRowsTest : public IndexTest {};

TEST_F(NodeRowsTest, upsert_round_trips_every_field_and_absent_ones) {
  NodeRecord parent = node(ulid("P"), "StoryBible", "folder");
  NodeRecord full = node(ulid("F"), "StoryBible/Ana.md");
  full.parent_ulid = parent.ulid;
  full.title = "Ana Ñúñez";
  // An empty synopsis must stay distinct from an absent one, which the two raw reads at the end
  // confirm: '' for this node, NULL for the bare one.
  full.synopsis = "";
  full.word_count = 1234;
  full.language = "es";
  full.label = "red";
  full.status = "draft";
  full.order_index = 7;
  full.entry_type = "character";
  full.section_type = "chapter";
  const NodeRecord bare = node(ulid("B"), "Bare.md");
  for (const auto& r : {parent, full, bare}) upsert(r);

  for (const auto& r : {parent, full, bare}) {
    auto by_ulid = node_by_ulid(db(), r.ulid);
    ASSERT_TRUE(by_ulid) << by_ulid.error().message();
    EXPECT_EQ(*by_ulid, r);
    auto by_path = node_by_path(db(), r.disk_path);
    ASSERT_TRUE(by_path);
    EXPECT_EQ(*by_path, r);
  }
  EXPECT_EQ(scalar("SELECT synopsis FROM node WHERE ulid = ?1", {full.ulid}), "");
  EXPECT_EQ(scalar("SELECT synopsis FROM node WHERE ulid = ?1", {bare.ulid}), "<null>");
}

TEST_F(NodeRowsTest, lookups_of_absent_rows) {
  // A missing ulid is a NotFound error, while a missing path is a success without a value, so
  // callers have to test the two lookups differently.
  auto missing = node_by_ulid(db(), ulid("X"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, DbErrorKind::NotFound);
  EXPECT_EQ(missing.error().message(), "Not found: " + ulid("X"));
  auto by_path = node_by_path(db(), "Nowhere.md");
  ASSERT_TRUE(by_path);
  EXPECT_EQ(*by_path, std::nullopt);
}

TEST_F(NodeRowsTest, all_nodes_orders_by_parent_then_position) {
  NodeRecord root = node(ulid("R"), "Book", "folder");
  NodeRecord second = node(ulid("S"), "Book/Two.md");
  second.parent_ulid = root.ulid;
  second.order_index = 2;
  NodeRecord first = node(ulid("T"), "Book/One.md");
  first.parent_ulid = root.ulid;
  first.order_index = 1;
  // Two is inserted before One, so the expected order cannot come from insertion order.
  for (const auto& r : {root, second, first}) upsert(r);
  auto all = all_nodes(db());
  ASSERT_TRUE(all);
  std::vector<std::string> paths;
  for (const auto& r : *all) paths.push_back(r.disk_path);
  EXPECT_EQ(paths, (std::vector<std::string>{"Book", "Book/One.md", "Book/Two.md"}));
}

TEST_F(NodeRowsTest, stealing_a_path_removes_the_old_row_and_everything_hanging_from_it) {
  const std::string old_id = ulid("OLD");
  const std::string new_id = ulid("NEW");
  const std::string other = ulid("OTH");
  NodeRecord old_row = node(old_id, "StoryBible/Ana.md");
  upsert(old_row);
  upsert(node(other, "StoryBible/Ben.md"));
  NodeRecord child = node(ulid("KID"), "StoryBible/Ana/Note.md");
  child.parent_ulid = old_id;
  upsert(child);
  ASSERT_TRUE(update_fts_body(db(), old_id, "old body"));
  const std::vector<std::string> tags{"hero"};
  ASSERT_TRUE(replace_keywords(db(), old_id, tags));
  exec("INSERT INTO snapshot (id, node_ulid, created_at, file_path) VALUES ('s1', ?1, 'now', 'f')",
       {old_id});
  exec("INSERT INTO story_link (src_ulid, target_ulid) VALUES (?1, ?2)", {old_id, other});
  // One link leaves the old node and one points at it. The first is tied to it by the foreign key
  // on src_ulid, the second by nothing, and they end differently below.
  exec("INSERT INTO story_link (src_ulid, target_ulid) VALUES (?1, ?2)", {other, old_id});
  const std::vector<NewRelationship> rels{{other, "ally", std::nullopt, std::nullopt}};
  ASSERT_TRUE(replace_relationships(db(), old_id, rels));
  const std::vector<CraftLink> links{{"theme", other, "hope"}};
  ASSERT_TRUE(replace_craft_links(db(), old_id, links));
  ASSERT_TRUE(set_craft_scaffold(db(), old_id, CraftScaffold{"character", "arc"}));

  // disk_path is unique, so storing a new ulid at this path means the old row has to go first.
  upsert(node(new_id, "StoryBible/Ana.md"));

  EXPECT_EQ(node_by_ulid(db(), old_id).error().kind, DbErrorKind::NotFound);
  EXPECT_EQ(node_by_path(db(), "StoryBible/Ana.md").value()->ulid, new_id);
  // The last six tables refer to the node with ON DELETE CASCADE. doc_fts is a virtual table
  // without foreign keys and follows through the node_fts_delete trigger.
  const char* gone[] = {
      "SELECT COUNT(*) FROM doc_fts WHERE ulid = ?1",
      "SELECT COUNT(*) FROM node_keyword WHERE node_ulid = ?1",
      "SELECT COUNT(*) FROM snapshot WHERE node_ulid = ?1",
      "SELECT COUNT(*) FROM story_link WHERE src_ulid = ?1",
      "SELECT COUNT(*) FROM story_relationship WHERE from_ulid = ?1",
      "SELECT COUNT(*) FROM craft_link WHERE source_ulid = ?1",
      "SELECT COUNT(*) FROM craft_scaffold WHERE node_ulid = ?1",
  };
  for (const char* sql : gone) EXPECT_EQ(count(sql, {old_id}), 0) << sql;
  // Links pointing at the old row have no foreign key and stay; the child loses its parent.
  EXPECT_EQ(count("SELECT COUNT(*) FROM story_link WHERE target_ulid = ?1", {old_id}), 1);
  EXPECT_EQ(node_by_ulid(db(), child.ulid).value().parent_ulid, std::nullopt);
  EXPECT_EQ(count("SELECT COUNT(*) FROM doc_fts WHERE ulid = ?1", {new_id}), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM node"), 3);
}

TEST_F(NodeRowsTest, created_at_is_kept_while_updated_at_moves) {
  upsert(node(ulid("A"), "A.md"));
  // Timestamps have a resolution of one second, so an upsert within the same second would not show
  // a change. Moving both stamps to 2001 makes the difference certain.
  exec("UPDATE node SET created_at = '2001-01-01T00:00:00Z', updated_at = '2001-01-01T00:00:00Z'");
  NodeRecord changed = node(ulid("A"), "A.md");
  changed.title = "Changed";
  upsert(changed);
  EXPECT_EQ(scalar("SELECT created_at FROM node"), "2001-01-01T00:00:00Z");
  EXPECT_NE(scalar("SELECT updated_at FROM node"), "2001-01-01T00:00:00Z");
  EXPECT_EQ(node_by_ulid(db(), ulid("A")).value().title, "Changed");
}

TEST_F(NodeRowsTest, a_failed_upsert_rolls_back_the_path_it_would_have_taken) {
  upsert(node(ulid("A"), "A.md"));
  NodeRecord invalid = node(ulid("B"), "A.md", "novel");  // kind outside the CHECK list
  auto done = upsert_node(db(), invalid);
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().kind, DbErrorKind::Sqlite);
  EXPECT_TRUE(done.error().message().starts_with("SQLite error: CHECK constraint failed"))
      << done.error().message();
  // The old row on A.md has to make way for the new one, so finding it here shows that its removal
  // was rolled back. upsert_node opened that transaction itself and must not leave it open.
  EXPECT_FALSE(db().in_transaction());
  EXPECT_EQ(node_by_path(db(), "A.md").value()->ulid, ulid("A"));
}

TEST_F(NodeRowsTest, upsert_inside_an_open_transaction_fails) {
  exec("BEGIN");
  // upsert_node begins a transaction of its own, and SQLite does not nest BEGIN. A caller already
  // in one uses upsert_node_in_transaction.
  auto done = upsert_node(db(), node(ulid("A"), "A.md"));
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().kind, DbErrorKind::Sqlite);
  // The caller's transaction is its own to end.
  EXPECT_TRUE(db().in_transaction());
  exec("ROLLBACK");
}

TEST_F(NodeRowsTest, fts_body_survives_title_and_ulid_changes) {
  NodeRecord r = node(ulid("A"), "A.md");
  r.synopsis = "first synopsis";
  upsert(r);
  ASSERT_TRUE(update_fts_body(db(), r.ulid, "the writer's words"));

  r.title = "New Title";
  r.synopsis = "second synopsis";
  // The update trigger copies title and synopsis to the full-text row and leaves the body column
  // alone.
  upsert(r);
  EXPECT_EQ(scalar("SELECT title || '|' || synopsis || '|' || body FROM doc_fts WHERE ulid = ?1",
                   {r.ulid}),
            "New Title|second synopsis|the writer's words");

  // The trigger finds the full-text row by the old ulid and renames it. Its second statement then
  // finds a row for the new ulid and inserts nothing, which is why one row remains.
  exec("UPDATE node SET ulid = ?2 WHERE ulid = ?1", {r.ulid, ulid("B")});
  EXPECT_EQ(count("SELECT COUNT(*) FROM doc_fts WHERE ulid = ?1", {r.ulid}), 0);
  EXPECT_EQ(scalar("SELECT body FROM doc_fts WHERE ulid = ?1", {ulid("B")}),
            "the writer's words");
  EXPECT_EQ(count("SELECT COUNT(*) FROM doc_fts"), 1);
}

TEST_F(NodeRowsTest, update_fts_body_replaces_the_row_and_needs_a_node) {
  upsert(node(ulid("A"), "A.md"));
  ASSERT_TRUE(update_fts_body(db(), ulid("A"), "one"));
  ASSERT_TRUE(update_fts_body(db(), ulid("A"), ""));
  EXPECT_EQ(scalar("SELECT body FROM doc_fts WHERE ulid = ?1", {ulid("A")}), "");
  EXPECT_EQ(count("SELECT COUNT(*) FROM doc_fts"), 1);

  // A ulid without a node row is a success that writes nothing; otherwise doc_fts would hold a row
  // that no deletion of a node ever removes.
  ASSERT_TRUE(update_fts_body(db(), ulid("GHOST"), "nobody"));
  EXPECT_EQ(count("SELECT COUNT(*) FROM doc_fts WHERE ulid = ?1", {ulid("GHOST")}), 0);
}

// Every full-text row with its row id, in row id order.
std::string fts_rows(IndexDb& db) {
  std::string out;
  // Row ids are part of the line, so two indexes compare equal only if their rows are also
  // numbered alike. COALESCE is needed because joining a NULL synopsis with || would make the
  // whole line NULL.
  auto done = db.for_each_row(
      "SELECT rowid || ':' || ulid || '|' || title || '|' || COALESCE(synopsis, '-') || '|' || body "
      "FROM doc_fts ORDER BY rowid",
      {}, [&](const Row& row) -> std::expected<void, DbError> {
        auto line = row.text(0);
        if (!line) return std::unexpected(line.error());
        out += *line + "\n";
        return {};
      });
  EXPECT_TRUE(done) << done.error().message();
  return out;
}

TEST_F(NodeRowsTest, update_fts_bodies_writes_what_update_fts_body_in_turn_writes) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> bodies;  // ulid tag, body
  };
  const Case cases[] = {
      {"in row order", {{"A", "alpha"}, {"B", "beta"}, {"C", "gamma"}}},
      // The last row's own row goes first, so the first insert cannot take the old highest id.
      {"last row first", {{"D", "delta"}, {"A", "alpha"}}},
      {"without a node row", {{"GHOST", "nobody"}, {"B", "beta"}, {"GHOST2", "none"}}},
      {"a ulid twice", {{"B", "first"}, {"C", "gamma"}, {"B", "second"}}},
      {"empty bodies", {{"C", ""}, {"A", ""}}},
      {"none", {}},
  };
  for (const Case& c : cases) {
    std::string expected;
    // The pass with single calls runs first and records the expected rows; the batch pass must
    // reproduce them, row ids included. For 'a ulid twice' this means that B ends with 'second',
    // as the later call overwrites the earlier.
    for (const bool batched : {false, true}) {
      // Each pass starts from a new file, so that both number their rows from the same start.
      util_io::testing::TempDir folder;
      auto opened = open_index(folder.path() / "index.sqlite");
      ASSERT_TRUE(opened) << opened.error().message();
      IndexDb& fresh = *opened;
      for (const char* tag : {"A", "B", "C", "D"}) {
        NodeRecord r = node(ulid(tag), std::string(tag) + ".md");
        // Only B has a synopsis, so the comparison shows both a present and an absent one being
        // carried over when a body is rewritten.
        if (std::string_view(tag) == "B") r.synopsis = "bee";
        ASSERT_TRUE(upsert_node(fresh, r));
        // Nodes a case does not name must keep this old body.
        ASSERT_TRUE(update_fts_body(fresh, r.ulid, std::string("old ") + tag));
      }
      std::vector<std::string> ulids;
      for (const auto& entry : c.bodies) ulids.push_back(ulid(entry.first));
      if (batched) {
        std::vector<FtsBody> bodies;
        for (std::size_t i = 0; i < ulids.size(); ++i) bodies.push_back({ulids[i], c.bodies[i].second});
        // The batch runs inside a transaction of the caller, which it must join and leave open.
        ASSERT_TRUE(fresh.execute_batch("BEGIN"));
        auto done = update_fts_bodies(fresh, bodies);
        ASSERT_TRUE(done) << c.name << ": " << done.error().message();
        EXPECT_TRUE(fresh.in_transaction()) << c.name << ": the caller's transaction is its own to end";
        ASSERT_TRUE(fresh.execute_batch("COMMIT"));
        EXPECT_EQ(fts_rows(fresh), expected) << c.name;
      } else {
        for (std::size_t i = 0; i < ulids.size(); ++i) {
          ASSERT_TRUE(update_fts_body(fresh, ulids[i], c.bodies[i].second));
        }
        expected = fts_rows(fresh);
      }
    }
  }
}

// Another connection of the file writes for a moment, as the open project's does beside an
// open's rebuild: a write that reads before it writes waits for it within the busy time-out, as
// a single statement does, instead of being refused the moment it first writes.
TEST_F(NodeRowsTest, a_batch_of_bodies_waits_for_another_connection_that_is_writing) {
  const std::string id = ulid("A");
  upsert(node(id, "A.md"));
  auto other = open_index(path());
  ASSERT_TRUE(other) << other.error().message();
  // Takes the write lock before the batch is called, so that the batch meets a held lock instead
  // of racing for a free one.
  ASSERT_TRUE(other->execute_batch("BEGIN IMMEDIATE"));
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(other->execute("INSERT INTO backup (id, created_at, file_path) VALUES ('b', 'now', 'x')"));
    EXPECT_TRUE(other->execute_batch("COMMIT"));
  });
  const std::vector<FtsBody> bodies{{id, "alpha"}};
  auto done = update_fts_bodies(db(), bodies);
  // Joined before any check on the result: leaving the scope with a thread still joinable would
  // end the program.
  releaser.join();
  EXPECT_TRUE(done) << done.error().message();
  EXPECT_FALSE(db().in_transaction());
  EXPECT_EQ(scalar("SELECT body FROM doc_fts WHERE ulid = ?1", {id}), "alpha");
}

TEST_F(NodeRowsTest, upsert_in_a_transaction_joins_it_and_a_failure_is_undone_alone) {
  upsert(node(ulid("A"), "A.md"));
  exec("BEGIN");
  ASSERT_TRUE(upsert_node_in_transaction(db(), node(ulid("B"), "B.md")));
  // Over another row's path: the removal of that row is undone with the refused write.
  auto refused = upsert_node_in_transaction(db(), node(ulid("C"), "A.md", "novel"));
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().message().starts_with("SQLite error: CHECK constraint failed"))
      << refused.error().message();
  auto refused_alone = upsert_node_in_transaction(db(), node(ulid("E"), "E.md", "novel"));
  ASSERT_FALSE(refused_alone);
  EXPECT_TRUE(db().in_transaction());
  exec("COMMIT");
  EXPECT_EQ(node_by_path(db(), "A.md").value()->ulid, ulid("A"));
  EXPECT_EQ(node_by_path(db(), "B.md").value()->ulid, ulid("B"));
  // A from before the transaction and B from within it; C and E left neither a node nor a
  // full-text row.
  EXPECT_EQ(count("SELECT COUNT(*) FROM node"), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM doc_fts"), 2);

  // Outside a transaction it is a transaction of its own, as upsert_node is.
  ASSERT_TRUE(upsert_node_in_transaction(db(), node(ulid("D"), "A.md")));
  EXPECT_FALSE(db().in_transaction());
  EXPECT_EQ(node_by_path(db(), "A.md").value()->ulid, ulid("D"));
}

TEST_F(NodeRowsTest, deleting_a_node_removes_its_fts_row) {
  upsert(node(ulid("A"), "A.md"));
  upsert(node(ulid("B"), "B.md"));
  ASSERT_TRUE(update_fts_body(db(), ulid("B"), "bee"));
  exec("DELETE FROM node WHERE ulid = ?1", {ulid("A")});
  // With two rows left this would be a comma-separated pair, so equality also proves the count.
  EXPECT_EQ(scalar("SELECT group_concat(ulid) FROM doc_fts"), ulid("B"));
}

TEST_F(NodeRowsTest, row_shape_faults_are_sqlite_errors) {
  upsert(node(ulid("A"), "A.md"));
  // Written around the record type, as a damaged or foreign file could hold them.
  const std::string select_null_scope =
      "SELECT ulid, kind, parent_ulid, disk_path, title, synopsis, content_hash, word_count, "
      "language, label, status, order_index, entry_type, NULL, section_type FROM node";
  // scope is the fourteenth column and is selected as NULL here; the reader falls back to
  // 'manuscript' instead of failing.
  auto rows = query_rows(db(), select_null_scope, {}, read_node_record);
  ASSERT_TRUE(rows) << rows.error().message();
  EXPECT_EQ(rows->at(0).scope, "manuscript");

  // An INTEGER column in SQLite keeps text it cannot convert, so this stores a string that the
  // reader has to refuse. The error must name the column.
  exec("UPDATE node SET word_count = 'many'");
  auto text_for_integer = node_by_ulid(db(), ulid("A"));
  ASSERT_FALSE(text_for_integer);
  EXPECT_EQ(text_for_integer.error().kind, DbErrorKind::Sqlite);
  EXPECT_NE(text_for_integer.error().message().find("word_count"), std::string::npos)
      << text_for_integer.error().message();

  // word_count is selected as 0 because the row still holds 'many', which would cause an error of
  // its own and hide the one for the title.
  const std::string null_title =
      "SELECT ulid, kind, parent_ulid, disk_path, NULL, synopsis, content_hash, 0, language, "
      "label, status, order_index, entry_type, scope, section_type FROM node";
  auto null_for_text = query_rows(db(), null_title, {}, read_node_record);
  ASSERT_FALSE(null_for_text);
  EXPECT_EQ(null_for_text.error().kind, DbErrorKind::Sqlite);
}

TEST_F(NodeRowsTest, statement_faults_are_sqlite_errors) {
  upsert(node(ulid("A"), "A.md"));
  struct Case {
    const char* sql;
    std::vector<SqlValue> params;
    std::string message_part;
  };
  // execute takes one statement, with as many values as parameters and no result rows; each case
  // breaks one of these or names a table that is not there.
  const std::vector<Case> cases = {
      {"SELECT ulid FROM node", {}, "rows where none were expected"},
      {"DELETE FROM node WHERE ulid = ?1", {}, "wrong number of parameters"},
      {"DELETE FROM node WHERE ulid = ?1", {"a", "b"}, "wrong number of parameters"},
      {"DELETE FROM missing_table", {}, "no such table: missing_table"},
      {"DELETE FROM node; DELETE FROM node", {}, "more than one statement"},
  };
  for (const auto& c : cases) {
    auto done = db().execute(c.sql, c.params);
    ASSERT_FALSE(done) << c.sql;
    EXPECT_EQ(done.error().kind, DbErrorKind::Sqlite);
    EXPECT_NE(done.error().message().find(c.message_part), std::string::npos)
        << done.error().message();
  }
}

TEST_F(NodeRowsTest, a_statement_can_be_reused_while_an_outer_use_is_still_stepping) {
  for (const char* tag : {"A", "B", "C"}) upsert(node(ulid(tag), std::string(tag) + ".md"));
  std::vector<std::string> seen;
  auto outer = db().for_each_row(
      "SELECT ulid FROM node ORDER BY ulid", {}, [&](const Row& row) -> std::expected<void, DbError> {
        auto id = row.text(0);
        auto inner = node_by_ulid(db(), *id);
        if (!inner) return std::unexpected(inner.error());
        // Uses the same SQL text as the outer loop. If both shared one running statement, the
        // inner run would move or reset the outer one and rows would be lost or repeated; three
        // entries, each with a count of 3, show that this does not happen.
        auto nested = query_rows(db(), "SELECT ulid FROM node ORDER BY ulid", {},
                                 [](const Row& r) { return r.text(0); });
        if (!nested) return std::unexpected(nested.error());
        seen.push_back(inner->disk_path + ":" + std::to_string(nested->size()));
        return {};
      });
  ASSERT_TRUE(outer) << outer.error().message();
  EXPECT_EQ(seen, (std::vector<std::string>{"A.md:3", "B.md:3", "C.md:3"}));
}

TEST_F(NodeRowsTest, entry_and_trash_listings) {
  NodeRecord zed = node(ulid("Z"), "StoryBible/zed.md");
  zed.title = "zed";
  zed.entry_type = "place";
  NodeRecord ana = node(ulid("A"), "StoryBible/Ana.md");
  ana.title = "Ana";
  ana.entry_type = "character";
  // A document by kind, trashed only by its path, so the listing cannot go by kind alone.
  NodeRecord trashed = node(ulid("T"), "Trash/Old.md");
  // zed is stored before Ana, so the expected order of entries is not the insertion order.
  // Chapter.md has no entry type and belongs in neither list.
  for (const auto& r : {zed, ana, trashed, node(ulid("M"), "Chapter.md")}) upsert(r);
  auto entries = entry_nodes(db());
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 2u);
  EXPECT_EQ((*entries)[0].title, "Ana");
  EXPECT_EQ((*entries)[1].title, "zed");
  auto in_trash = trashed_nodes(db());
  ASSERT_TRUE(in_trash);
  ASSERT_EQ(in_trash->size(), 1u);
  EXPECT_EQ((*in_trash)[0].ulid, ulid("T"));
}

}  // namespace
}  // namespace velmora::db_index::testing
