/*
 * Checks the tables that link nodes to each other: relationships, story links, craft links and
 * craft scaffolds. The replace_ functions swap the rows of one source node as a set, so calling
 * one again for the same source discards what it wrote before. The readers then filter by the
 * state of the nodes, so a stored row can exist without being listed. For that reason some checks
 * go through the readers and others count or select from the tables directly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "index_fixture.hpp"

namespace velmora::db_index::testing {
namespace {

// Holds three live nodes and two trashed ones, each trashed in one way only: K by its kind, with
// an ordinary path, and T by its path under Trash/, with the default kind of node(). A filter that
// tests only one of the two conditions lets the other node through.
class RelationshipsTest : public IndexTest {
 protected:
  void SetUp() override {
    IndexTest::SetUp();
    for (const char* t : {"A", "B", "C"}) {
      upsert(node(ulid(t), std::string("StoryBible/") + t + ".md"));
    }
    NodeRecord binned = node(ulid("K"), "StoryBible/K.md", "trash");
    upsert(binned);
    upsert(node(ulid("T"), "Trash/T.md"));
  }

  // Lists the relationships of a node in short form, such as "A>B:knows", sorted so that
  // expectations do not depend on the query's order.
  std::vector<std::string> rows_of(std::string_view id) {
    auto rows = relationships_of(db(), id);
    EXPECT_TRUE(rows) << rows.error().message();
    std::vector<std::string> out;
    for (const auto& r : rows.value_or(std::vector<RelationshipRow>{})) {
      // An id has 26 characters and the tag's last letter stands at the end, so substr(25) keeps
      // that letter. It throws for an id shorter than 25 characters, so a target such as
      // "BEAT-NOT-A-NODE" cannot be shown this way.
      out.push_back(r.from_ulid.substr(25) + ">" + r.to_ulid.substr(25) + ":" + r.type);
    }
    std::sort(out.begin(), out.end());
    return out;
  }
};

// The two writers share one table but own different rows: replace_fulfills those of type
// "fulfills", replace_relationships the others. Step by step, A gets two fulfills rows, then ally
// and rival, then sibling in place of ally and rival, then a single fulfills row in place of the
// first two. One row of each sort remains.
TEST_F(RelationshipsTest, replace_relationships_leaves_fulfills_and_replace_fulfills_the_rest) {
  // A fulfills target need not be an indexed node; the write must accept an unknown id.
  const std::vector<std::string> beats{ulid("B"), "BEAT-NOT-A-NODE"};
  ASSERT_TRUE(replace_fulfills(db(), ulid("A"), beats));
  const std::vector<NewRelationship> first{{ulid("B"), "ally", "trusts", "is trusted by"},
                                           {ulid("C"), "rival", std::nullopt, std::nullopt},
                                           {ulid("C"), "rival", "dup", std::nullopt}};
  ASSERT_TRUE(replace_relationships(db(), ulid("A"), first));
  const std::vector<NewRelationship> second{{ulid("C"), "sibling", std::nullopt, std::nullopt}};
  ASSERT_TRUE(replace_relationships(db(), ulid("A"), second));
  const std::vector<std::string> one_beat{ulid("C")};
  ASSERT_TRUE(replace_fulfills(db(), ulid("A"), one_beat));

  // Reads the table itself, since relationships_of leaves out rows whose ends are not live nodes.
  // SQL's substr counts from 1, so 26 here is the same last letter as 25 in rows_of.
  auto rows = query_rows(db(),
                         "SELECT substr(to_ulid, 26) || ':' || type FROM story_relationship "
                         "WHERE from_ulid = ?1 ORDER BY type, to_ulid",
                         {ulid("A")}, [](const Row& row) { return row.text(0); });
  ASSERT_TRUE(rows);
  EXPECT_EQ(*rows, (std::vector<std::string>{"C:fulfills", "C:sibling"}));
}

TEST_F(RelationshipsTest, first_duplicate_wins_and_labels_round_trip) {
  const std::vector<NewRelationship> items{{ulid("B"), "ally", "trusts", "is trusted by"},
                                           {ulid("B"), "ally", "ignored", std::nullopt}};
  ASSERT_TRUE(replace_relationships(db(), ulid("A"), items));
  // The lookup passes the ends in reverse order. It must find the row either way round and return
  // it in its stored direction, so that the forward and reverse labels keep their meaning.
  auto found = find_relationship(db(), ulid("B"), ulid("A"), "ally");
  ASSERT_TRUE(found) << found.error().message();
  // The outer result tells whether the query worked, the inner optional whether a relationship
  // exists. A missing one is an empty value, not an error.
  ASSERT_TRUE(found->has_value());
  EXPECT_EQ((*found)->from_ulid, ulid("A"));
  EXPECT_EQ((*found)->to_ulid, ulid("B"));
  EXPECT_EQ((*found)->forward_label, "trusts");
  EXPECT_EQ((*found)->reverse_label, "is trusted by");
  EXPECT_EQ(find_relationship(db(), ulid("A"), ulid("B"), "rival").value(), std::nullopt);
}

TEST_F(RelationshipsTest, relationships_of_skips_trashed_and_unindexed_ends) {
  // Each call replaces the relationships of its source, so a source keeps only what its latest
  // call gave it.
  auto relate = [&](const char* from, const char* to) {
    const std::vector<NewRelationship> items{{ulid(to), "knows", std::nullopt, std::nullopt}};
    ASSERT_TRUE(replace_relationships(db(), ulid(from), items));
  };
  relate("A", "B");
  relate("C", "A");
  relate("B", "K");  // trash kind
  relate("T", "A");  // under Trash/
  const std::vector<NewRelationship> ghost{{ulid("GHOST"), "knows", std::nullopt, std::nullopt}};
  // Replaces the row from C to A written above, so A is left with A>B alone: T>A has a trashed
  // end. C now points only to an id without a node, so its list is empty.
  ASSERT_TRUE(replace_relationships(db(), ulid("C"), ghost));

  EXPECT_EQ(rows_of(ulid("A")), (std::vector<std::string>{"A>B:knows"}));
  EXPECT_EQ(rows_of(ulid("B")), (std::vector<std::string>{"A>B:knows"}));
  EXPECT_EQ(rows_of(ulid("C")), std::vector<std::string>{});
}

// SQLite treats NULLs as distinct in a unique key, so both rounds store the link without a
// location, while the second "p3" row repeats the first and is ignored. That makes 2 + 1 = 3
// links.
TEST_F(RelationshipsTest, story_links_keep_repeated_null_locations_and_read_as_backlinks) {
  for (int i = 0; i < 2; ++i) {
    exec("INSERT OR IGNORE INTO story_link (src_ulid, target_ulid, location) VALUES (?1, ?2, ?3)",
         {ulid("A"), ulid("B"), std::nullopt});
    exec("INSERT OR IGNORE INTO story_link (src_ulid, target_ulid, location) VALUES (?1, ?2, ?3)",
         {ulid("C"), ulid("B"), "p3"});
  }
  auto links = story_links_to(db(), ulid("B"));
  ASSERT_TRUE(links) << links.error().message();
  ASSERT_EQ(links->size(), 3u);
  std::size_t with_null = 0;
  for (const auto& link : *links) {
    EXPECT_EQ(link.target_ulid, ulid("B"));
    if (!link.location) ++with_null;
  }
  EXPECT_EQ(with_null, 2u);
}

// Scene S is stored before O but its title sorts after, so a list in insertion order cannot pass
// for one in title order. K is a trashed scene and TH serves as the theme.
class CraftTest : public IndexTest {
 protected:
  void SetUp() override {
    IndexTest::SetUp();
    NodeRecord scene = node(ulid("S"), "StoryBible/Scene.md");
    scene.title = "b scene";
    NodeRecord other = node(ulid("O"), "StoryBible/Other.md");
    other.title = "A scene";
    NodeRecord binned = node(ulid("K"), "StoryBible/Binned.md", "trash");
    for (const auto& r : {scene, other, binned, node(ulid("TH"), "StoryBible/Hope.md")}) {
      upsert(r);
    }
  }
};

TEST_F(CraftTest, craft_links_replace_and_read_back_theme_links_only) {
  const std::vector<CraftLink> first{{"beat", "BEAT1", std::nullopt}, {"theme", "OLD", "gone"}};
  ASSERT_TRUE(replace_craft_links(db(), ulid("S"), first));
  const std::vector<CraftLink> links{{"beat", "BEAT1", std::nullopt},
                                     {"theme", ulid("TH"), "hope in ruins"},
                                     {"theme", ulid("TH"), "repeat ignored"}};
  // Drops the "OLD" theme with the rest of the first set. Of the two links to TH the first is
  // kept, with its meaning.
  ASSERT_TRUE(replace_craft_links(db(), ulid("S"), links));
  auto themes = craft_links_of(db(), ulid("S"));
  ASSERT_TRUE(themes) << themes.error().message();
  EXPECT_EQ(*themes, (std::vector<ThemeLink>{{ulid("TH"), "hope in ruins"}}));
  // The beat link was written in both sets and is hidden from craft_links_of. One row shows that
  // it is stored, and that the second write replaced it instead of adding to it.
  EXPECT_EQ(count("SELECT COUNT(*) FROM craft_link WHERE kind = 'beat'"), 1);

  const std::vector<CraftLink> binned{{"theme", ulid("TH"), std::nullopt}};
  ASSERT_TRUE(replace_craft_links(db(), ulid("K"), binned));
  // The links of a trashed scene can be written but read back as none.
  EXPECT_TRUE(craft_links_of(db(), ulid("K")).value().empty());
}

TEST_F(CraftTest, theme_appearances_list_live_scenes_by_title) {
  for (const char* scene : {"S", "O", "K"}) {
    const std::vector<CraftLink> links{{"theme", ulid("TH"), std::nullopt}};
    ASSERT_TRUE(replace_craft_links(db(), ulid(scene), links));
  }
  const std::vector<CraftLink> meaning{{"theme", ulid("TH"), "loss"}};
  // Replaces the link of S from the loop, so S appears once, with "loss", while O keeps an empty
  // meaning. K is linked too but is trashed and stays out.
  ASSERT_TRUE(replace_craft_links(db(), ulid("S"), meaning));
  auto rows = theme_appearances(db(), ulid("TH"));
  ASSERT_TRUE(rows) << rows.error().message();
  EXPECT_EQ(*rows, (std::vector<ThemeAppearanceRow>{{ulid("O"), "A scene", std::nullopt},
                                                    {ulid("S"), "b scene", "loss"}}));
}

TEST_F(CraftTest, applied_methodology_is_the_newest_live_scaffold_per_family) {
  // The age that decides between scaffolds is the node's created_at, so it is set on the node row.
  // These timestamps have one fixed format, so comparing them as text gives the order in time.
  auto scaffold = [&](const char* tag, const char* family, const char* methodology,
                      const char* created) {
    ASSERT_TRUE(set_craft_scaffold(db(), ulid(tag), CraftScaffold{family, methodology}));
    exec("UPDATE node SET created_at = ?2 WHERE ulid = ?1", {ulid(tag), created});
  };
  scaffold("S", "plot", "three-act", "2024-01-01T00:00:00Z");
  scaffold("O", "plot", "save-the-cat", "2024-02-01T00:00:00Z");
  scaffold("K", "plot", "binned-newest", "2024-03-01T00:00:00Z");
  scaffold("TH", "character", "arc", "2023-01-01T00:00:00Z");
  auto applied = applied_methodologies(db());
  ASSERT_TRUE(applied) << applied.error().message();
  // For "plot" the March entry is the newest but belongs to the trashed K, so February's
  // "save-the-cat" wins over January's "three-act". "character" is decided separately, and its
  // older date does not matter.
  EXPECT_EQ(*applied, (std::vector<AppliedMethodology>{{"character", "arc"},
                                                       {"plot", "save-the-cat"}}));

  // Re-scaffolding updates in place; removing drops the row.
  ASSERT_TRUE(set_craft_scaffold(db(), ulid("O"), CraftScaffold{"plot", "hero-journey"}));
  ASSERT_TRUE(set_craft_scaffold(db(), ulid("TH"), std::nullopt));
  EXPECT_EQ(applied_methodologies(db()).value(),
            (std::vector<AppliedMethodology>{{"plot", "hero-journey"}}));
  // Four nodes were given a scaffold; the update of O adds no row and TH loses its own, which
  // leaves S, O and K. The trashed K keeps its row although it is never reported.
  EXPECT_EQ(count("SELECT COUNT(*) FROM craft_scaffold"), 3);
}

}  // namespace
}  // namespace velmora::db_index::testing
