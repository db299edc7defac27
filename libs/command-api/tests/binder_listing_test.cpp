/*
 * Lists the binder in two forms and checks where each gets its values. The plain listing walks the
 * tree alone; the one with metadata also looks up each node's row in the search index and so needs
 * the search state as well. A node without a row, or a project without an index, is still listed,
 * with nulls in place of the index values. Errors follow the same split: a poisoned search lock
 * fails only the listing that uses it.
 */
#include "velmora/command-api/json_bridge.hpp"
#include "velmora/command-api/binder_listing.hpp"

#include <gtest/gtest.h>

#include "binder_fixture.hpp"
#include "velmora/command-api/binder_operations.hpp"

namespace velmora::command_api {
namespace {

using testing::BinderProject;
namespace bm = binder_model;
namespace fs = std::filesystem;

// Reduces a listing to its titles, so that one comparison checks both content and order.
std::vector<std::string> titles(const std::vector<BinderNodeDto>& nodes) {
  std::vector<std::string> out;
  for (const auto& n : nodes) out.push_back(n.title);
  return out;
}

// Pre-order puts a folder directly before its children: A, A1, A2, then B. A client can rebuild
// the nesting in one pass, since a parent is listed before what it holds.
TEST(ListBinder, pre_order_from_the_top_level_and_empty_for_an_empty_binder) {
  BinderProject project;
  EXPECT_TRUE(list_binder_nodes(project.binder)->empty());
  EXPECT_TRUE(list_binder_nodes_meta(project.binder, project.search)->empty());
  const std::string a = project.add(bm::NodeKind::folder, "A");
  project.add(bm::NodeKind::document, "A1", a);
  project.add(bm::NodeKind::document, "A2", a);
  project.add(bm::NodeKind::document, "B");
  EXPECT_EQ(titles(*list_binder_nodes(project.binder)), (std::vector<std::string>{"A", "A1", "A2", "B"}));
}

TEST(ListBinderMeta, index_values_come_from_the_rows_or_are_null_together) {
  BinderProject project;
  const std::string doc = project.add(bm::NodeKind::document, "Doc");
  const std::string bare = project.add(bm::NodeKind::document, "Bare");
  const std::string canvas = project.add(bm::NodeKind::canvas, "Plot");
  project.with_db([&](db_index::IndexDb& db) {
    // Changes the row that adding the node created, so the fields not set here keep their values.
    auto row = *db_index::node_by_ulid(db, doc);
    row.synopsis = "A synopsis";
    row.status = "draft";
    row.word_count = 1200;
    ASSERT_TRUE(db_index::upsert_node(db, row));
    // Removes only the row; the node stays in the tree and must still be listed.
    ASSERT_TRUE(db.execute("DELETE FROM node WHERE ulid = ?1", {bare}));
  });
  auto listed = list_binder_nodes_meta(project.binder, project.search);
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 3u);
  EXPECT_EQ((*listed)[0].synopsis, "A synopsis");
  // A row that exists can still hold a null field: no label was set, so it is null beside a filled
  // synopsis.
  EXPECT_EQ((*listed)[0].label, std::nullopt);
  EXPECT_EQ((*listed)[0].status, "draft");
  EXPECT_EQ((*listed)[0].word_count, 1200u);
  // Null means that there is no row, while the canvas below has a row with a count of 0. The two
  // must stay distinct.
  EXPECT_EQ((*listed)[1].word_count, std::nullopt);
  EXPECT_EQ((*listed)[2].word_count, 0u);
  const auto json = to_json((*listed)[2]);
  EXPECT_FALSE(json.contains("canvas_kind"));
  EXPECT_TRUE(json["target"].is_null());
  // The canvas kind is carried by the plain listing only; the metadata form leaves the key out
  // altogether.
  EXPECT_EQ(list_binder_nodes(project.binder)->at(2).canvas_kind, "timeline");
  (void)canvas;
}

// A missing index is not an error here: the call succeeds and the nodes come back without
// metadata.
TEST(ListBinderMeta, without_an_index_every_node_has_null_metadata) {
  BinderProject project(/*with_index=*/false);
  project.add(bm::NodeKind::document, "Doc");
  auto listed = list_binder_nodes_meta(project.binder, project.search);
  ASSERT_TRUE(listed);
  EXPECT_FALSE((*listed)[0].synopsis || (*listed)[0].label || (*listed)[0].status || (*listed)[0].word_count);
}

// The node is still in the tree after this, marked trashed, so the listing has to filter it out.
TEST(ListBinder, a_trashed_node_leaves_the_listing_while_the_project_stays_open) {
  BinderProject project;
  const std::string doc = project.add(bm::NodeKind::document, "Doc");
  ASSERT_TRUE(move_to_trash(project.binder, project.search, doc));
  EXPECT_TRUE(list_binder_nodes(project.binder)->empty());
}

TEST(ListBinder, lock_and_project_failures) {
  BinderState empty;
  SearchState search;
  EXPECT_EQ(list_binder_nodes(empty).error(), CommandError::internal("No project open"));
  BinderProject project;
  // Poisons the search lock alone, to show which of the two listings depends on it.
  project.search.poison_for_test();
  EXPECT_EQ(list_binder_nodes_meta(project.binder, project.search).error(),
            CommandError::internal("internal state lock poisoned"));
  EXPECT_TRUE(list_binder_nodes(project.binder));
  project.binder.project.poison_for_test();
  EXPECT_EQ(list_binder_nodes(project.binder).error(), CommandError::internal("internal state lock poisoned"));
  // The repeat shows that a failed call does not clear the poisoned state.
  EXPECT_EQ(list_binder_nodes(project.binder).error(), CommandError::internal("internal state lock poisoned"));
}

}  // namespace
}  // namespace velmora::command_api
