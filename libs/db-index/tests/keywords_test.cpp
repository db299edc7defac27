/*
 * Checks how keywords are stored per node, how nodes are filtered by a set of them and how they
 * are counted. Each test works in a fresh index and creates its nodes before tagging them, since a
 * keyword row needs an existing node; the one exception expects that very failure.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "index_fixture.hpp"

namespace velmora::db_index::testing {
namespace {

class KeywordsTest : public IndexTest {
 protected:
  void tag(std::string_view id, std::vector<std::string> keywords) {
    auto done = replace_keywords(db(), id, keywords);
    ASSERT_TRUE(done) << done.error().message();
  }
  // Sorted, so that the expectations do not depend on the order the query returns; an error gives
  // an empty list besides the recorded failure.
  std::vector<std::string> with_all(std::vector<std::string> keywords) {
    auto found = nodes_with_all_keywords(db(), keywords);
    EXPECT_TRUE(found) << found.error().message();
    auto ids = found.value_or(std::vector<std::string>{});
    std::sort(ids.begin(), ids.end());
    return ids;
  }
};

TEST_F(KeywordsTest, replace_stores_exactly_and_collapses_repeats) {
  upsert(node(ulid("A"), "StoryBible/A.md"));
  tag(ulid("A"), {"old"});
  // This replaces the whole earlier set, so 'old' goes. Only the exact repeat of 'hero' collapses:
  // case and surrounding spaces keep keywords apart.
  tag(ulid("A"), {" Hero ", "hero", "hero", "Hero"});
  auto rows = query_rows(db(), "SELECT keyword FROM node_keyword ORDER BY keyword", {},
                         [](const Row& row) { return row.text(0); });
  ASSERT_TRUE(rows);
  EXPECT_EQ(*rows, (std::vector<std::string>{" Hero ", "Hero", "hero"}));
}

TEST_F(KeywordsTest, replace_for_an_unknown_node_fails_on_the_foreign_key) {
  const std::vector<std::string> keywords{"x"};
  auto done = replace_keywords(db(), ulid("GHOST"), keywords);
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().message(), "SQLite error: FOREIGN KEY constraint failed");
}

TEST_F(KeywordsTest, all_keywords_filter_keeps_to_live_story_bible_nodes) {
  // T keeps a path under StoryBible/, so only its kind can exclude it; M is excluded by its scope.
  NodeRecord trashed = node(ulid("T"), "StoryBible/T.md", "trash");
  trashed.scope = "bible";
  for (const auto& r : {node(ulid("A"), "StoryBible/A.md"), node(ulid("B"), "StoryBible/B.md"),
                        node(ulid("M"), "Manuscript.md"), trashed}) {
    upsert(r);
  }
  tag(ulid("A"), {"hero", "north"});
  tag(ulid("B"), {"hero"});
  tag(ulid("M"), {"hero", "north"});
  tag(ulid("T"), {"hero", "north"});

  // No keywords means no nodes, not all of them.
  EXPECT_EQ(with_all({}), std::vector<std::string>{});
  EXPECT_EQ(with_all({"hero"}), (std::vector<std::string>{ulid("A"), ulid("B")}));
  EXPECT_EQ(with_all({"hero", "north"}), std::vector<std::string>{ulid("A")});
  EXPECT_EQ(with_all({"Hero"}), std::vector<std::string>{});
  EXPECT_EQ(with_all({"hero", "south"}), std::vector<std::string>{});
}

TEST_F(KeywordsTest, keyword_counts_most_used_first_then_by_name_ignoring_case) {
  for (const char* t : {"A", "B", "C"}) upsert(node(ulid(t), std::string("StoryBible/") + t + ".md"));
  upsert(node(ulid("M"), "Manuscript.md"));
  tag(ulid("A"), {"beta", "Alpha", "zeta"});
  tag(ulid("B"), {"beta", "zeta"});
  tag(ulid("C"), {"gamma"});
  // M's scope is 'manuscript', so gamma counts once, from C, and gamma2 is absent.
  tag(ulid("M"), {"gamma", "gamma2"});
  auto counts = keyword_counts(db(), "bible");
  ASSERT_TRUE(counts) << counts.error().message();
  EXPECT_EQ(*counts, (std::vector<KeywordCount>{
                         {"beta", 2}, {"zeta", 2}, {"Alpha", 1}, {"gamma", 1}}));
}

}  // namespace
}  // namespace velmora::db_index::testing
