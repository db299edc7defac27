/*
 * Runs the search_documents command through a test application whose index is a real index file,
 * filled here and then moved into SearchState. The first test checks the shape of the replies:
 * hits, an empty result and two kinds of refusal. The second also puts a project root into
 * BinderState, so that hits can be held against the files on disk. In both, the index rows are
 * written before the move, because the local handle is given away by it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <utility>

#include "test_app.hpp"
#include "velmora/app/states.hpp"
#include "velmora/db-index/node_rows.hpp"

namespace velmora::app {
namespace {

using testing::TestApp;

TEST(SearchCommands, the_panel_search_answers_hits_and_refuses_malformed_filters) {
  TestApp t;
  Reply closed = t.call("search_documents", {{"query", "tide"}});
  ASSERT_FALSE(closed.ok);
  EXPECT_EQ(closed.value.dump(), R"({"kind":"internal","message":"No project open"})");

  auto db = db_index::open_index(t.dir.path() / "index.sqlite");
  ASSERT_TRUE(db);
  db_index::NodeRecord row;
  row.ulid = "D1";
  row.kind = "document";
  row.disk_path = "Tide.md";
  row.title = "Tide";
  row.label = "Draft";
  ASSERT_TRUE(db_index::upsert_node(*db, row));
  ASSERT_TRUE(db_index::update_fts_body(*db, "D1", "The tide & the moon."));
  t.app->state<SearchState>().lock_index_ignoring_poison()->emplace(std::move(*db));

  // The label matches the row and the key "unknown" is ignored, not refused.
  Reply hits = t.call("search_documents", {{"query", "tide"}, {"filters", {{"label", "Draft"}, {"unknown", 1}}}});
  ASSERT_TRUE(hits.ok) << hits.value.dump();
  ASSERT_EQ(hits.value.size(), 1u);
  Json hit = hits.value[0];
  EXPECT_EQ(hit["snippet"], "The <b>tide</b> &amp; the moon.");
  // The score itself is not pinned; only its type is checked, on the untouched reply further down.
  hit.erase("rank");
  EXPECT_EQ(hit.dump(), R"({"ulid":"D1","title":"Tide","disk_path":"Tide.md","snippet":"The <b>tide</b> &amp; the moon."})");
  EXPECT_TRUE(hits.value[0]["rank"].is_number_float());

  // Zero is a valid limit that gives an empty array; it does not mean "no limit".
  Reply none = t.call("search_documents", {{"query", "tide"}, {"filters", {{"limit", 0}}}});
  ASSERT_TRUE(none.ok);
  EXPECT_EQ(none.value, Json::array());

  // This refusal is a plain string, not an object with kind and message as for the closed project.
  Reply bad = t.call("search_documents", {{"query", "tide"}, {"filters", {{"limit", "ten"}}}});
  ASSERT_FALSE(bad.ok);
  EXPECT_EQ(bad.value, "invalid args `filters` for command `search_documents`: invalid type: string \"ten\", expected u64");
}

// A document removed from the folder by something else keeps its node and its index row until
// the project is opened again; the search must not offer its old words as a hit.
TEST(SearchCommands, a_document_whose_file_is_gone_is_not_a_hit) {
  namespace fs = std::filesystem;
  TestApp t;
  const fs::path root = t.dir.path() / "Novel";
  fs::create_directories(root / "Part");
  auto db = db_index::open_index(t.dir.path() / "index.sqlite");
  ASSERT_TRUE(db);
  // The first pair fixes the element type as two char pointers, so the ulid is wrapped in
  // std::string before the comparison with "D1"; a bare == would compare addresses.
  for (const auto& [ulid, path] : {std::pair{"D1", "Part/Kept.md"}, {"D2", "Gone.md"}, {"D3", "Part/Also gone.md"}}) {
    db_index::NodeRecord row;
    row.ulid = ulid;
    row.kind = "document";
    row.disk_path = path;
    row.title = ulid;
    ASSERT_TRUE(db_index::upsert_node(*db, row));
    // D2 and D3 mention the tide more often, so they rank first.
    ASSERT_TRUE(db_index::update_fts_body(*db, ulid, std::string(ulid) == "D1" ? "the tide" : "tide tide tide"));
  }
  { std::ofstream(root / "Part/Kept.md") << "the tide"; }
  t.app->state<SearchState>().lock_index_ignoring_poison()->emplace(std::move(*db));
  command_api::OpenBinder open;
  // The first test sets no root and still gets a hit for a Tide.md that was never written. With a
  // root, each disk_path can be looked up below it.
  open.root = root;
  *t.app->state<BinderState>().project.lock_ignoring_poison() = std::move(open);
  // With limit 1, the two missing documents rank ahead of D1. They must be dropped before the
  // limit counts, or the reply would be empty.
  for (const Json& filters : {Json(nullptr), Json{{"limit", 1}}}) {
    Reply hits = t.call("search_documents", {{"query", "tide"}, {"filters", filters}});
    ASSERT_TRUE(hits.ok) << hits.value.dump();
    ASSERT_EQ(hits.value.size(), 1u) << filters.dump() << " " << hits.value.dump();
    EXPECT_EQ(hits.value[0]["ulid"], "D1");
  }
}

}  // namespace
}  // namespace velmora::app
