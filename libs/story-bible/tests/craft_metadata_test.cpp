/*
 * Tests the readers of the craft keys on parsed YAML, then the indexing on a real index database
 * in a temporary folder. The indexing tests call the function twice for the same entry with
 * different front matter and read the tables with plain SQL. What is left must come from the
 * second call alone, which shows that rows are replaced and not added up.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "velmora/db-index/db_index.hpp"
#include "velmora/document-io/document.hpp"
#include "velmora/story-bible/craft_metadata.hpp"
#include "velmora/util-io/testing/temp_dir.hpp"

namespace velmora::story_bible {
namespace {

// Builds a readable id of ULID length: 3 characters of prefix, 23 - n zeros and a tag of n
// characters make 26. The tag must not exceed 23 characters, or the unsigned subtraction wraps.
std::string ulid(std::string_view tag) {
  std::string id = "01J";
  id.append(23 - tag.size(), '0');
  id += tag;
  return id;
}

// The YAML must end with a line break, because the closing "---" is appended directly. A parse
// failure is recorded and yields empty front matter, so the calling test runs on.
FrontMatterExtra extra_of(const std::string& yaml) {
  auto parsed = document_io::parse_document_text("---\n" + yaml + "---\n");
  EXPECT_TRUE(parsed) << parsed.error().message();
  return parsed ? parsed->meta.extra : FrontMatterExtra{};
}

TEST(CraftKeys, scaffold_marker_cases) {
  using A = ScaffoldMarker::Action;
  struct Case {
    std::string yaml;
    ScaffoldMarker marker;
  };
  // The value splits at its first colon, so "scene:a:b" gives the family "scene" and the
  // methodology "a:b". Text lacking either part means keep; a number or a missing key means
  // remove.
  const Case cases[] = {
      {"scaffolded_by: plot:three-act\n", {A::set, {"plot", "three-act"}}},
      {"scaffolded_by: \"scene:a:b\"\n", {A::set, {"scene", "a:b"}}},
      {"scaffolded_by: plot\n", {A::keep, {}}},
      {"scaffolded_by: \":x\"\n", {A::keep, {}}},
      {"scaffolded_by: \"plot:\"\n", {A::keep, {}}},
      {"scaffolded_by: 3\n", {A::remove, {}}},
      {"title: none\n", {A::remove, {}}},
  };
  for (const auto& c : cases) EXPECT_EQ(scaffold_marker_of(extra_of(c.yaml)), c.marker) << c.yaml;
}

TEST(CraftKeys, entry_type_and_theme_appearances) {
  const std::string scene = ulid("S"), other = ulid("O");
  // Of the five items only two survive: the plain id, and the id taken out of the link comment. A
  // scene that is no ULID, a bare string and an item without a scene are dropped, and the empty
  // meaning is read as none.
  const auto extra = extra_of("type: ThEmE\nappears_in:\n  - scene: " + scene +
                              "\n    meaning: grief\n  - scene: \"<!--wl: " + other +
                              " |Other-->\"\n    meaning: \"\"\n  - scene: not-a-ulid\n"
                              "  - just text\n  - meaning: no scene\n");
  EXPECT_EQ(entry_type_of(extra), "theme");
  EXPECT_EQ(theme_appearances_of(extra),
            (std::vector<ThemeAppearance>{{scene, "grief"}, {other, std::nullopt}}));
  EXPECT_EQ(entry_type_of(extra_of("type: [a]\n")), "");
}

// Opens a fresh index for each test and gives one theme and two scenes their node rows.
class IndexCraftMetadataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = db_index::open_index(dir_ / "index.sqlite");
    ASSERT_TRUE(opened) << opened.error().message();
    db_.emplace(std::move(*opened));
    // The scenes need node rows because a theme link is only inserted for a scene that has one.
    for (const auto& [id, path] : {std::pair{theme_, "StoryBible/Loss.md"},
                                   {scene_, "StoryBible/Storm.md"},
                                   {other_scene_, "StoryBible/Calm.md"}}) {
      db_index::NodeRecord r;
      r.ulid = id;
      r.kind = "document";
      r.disk_path = path;
      r.title = path;
      r.scope = "bible";
      ASSERT_TRUE(db_index::upsert_node(*db_, r));
    }
  }

  // Returns the first column of each row as text. Queries with several columns therefore join them
  // in SQL.
  std::vector<std::string> rows(std::string_view sql) {
    std::vector<std::string> out;
    auto done = db_->for_each_row(sql, {}, [&](const db_index::Row& r)
                                              -> std::expected<void, db_index::DbError> {
      auto t = r.text(0);
      if (!t) return std::unexpected(t.error());
      out.push_back(*t);
      return {};
    });
    EXPECT_TRUE(done) << done.error().message();
    return out;
  }

  util_io::testing::TempDir dir_;
  // Empty until SetUp has opened the index. Declared after dir_, so it is destroyed first and the
  // database is closed before its folder object goes.
  std::optional<db_index::IndexDb> db_;
  std::string theme_ = ulid("TH"), scene_ = ulid("SC"), other_scene_ = ulid("SC2");
};

TEST_F(IndexCraftMetadataTest, rewrites_theme_links_in_the_scenes_it_names) {
  // Leaves one link, to other_scene_; the id without a node row gets none.
  index_craft_metadata(*db_, theme_,
                       extra_of("type: theme\nappears_in:\n  - scene: " + other_scene_ +
                                "\n  - scene: " + ulid("NOROW") + "\n"));
  // Names scene_ twice, the second time without a meaning. The one link left must keep "grief",
  // and the link to other_scene_ must be gone.
  index_craft_metadata(*db_, theme_,
                       extra_of("type: theme\nappears_in:\n  - scene: " + scene_ +
                                "\n    meaning: grief\n  - scene: " + scene_ +
                                "\nscaffolded_by: theme:arc\n"));
  // Joining with NULL gives NULL in SQL, so COALESCE shows a missing meaning as "-".
  EXPECT_EQ(rows("SELECT source_ulid || ' ' || target_id || ' ' || COALESCE(meaning, '-') FROM "
                 "craft_link"),
            std::vector<std::string>{scene_ + " " + theme_ + " grief"});
  EXPECT_EQ(rows("SELECT family || ':' || methodology_id FROM craft_scaffold"),
            std::vector<std::string>{"theme:arc"});
}

TEST_F(IndexCraftMetadataTest, rewrites_relationships_beats_and_scaffold_of_a_scene) {
  const std::string beat = ulid("B1");
  index_craft_metadata(*db_, scene_,
                       extra_of("type: scene\nbeats_fulfilled:\n  - " + ulid("B0") +
                                "\nrelationships:\n  - target: " + theme_ +
                                "\n    type: echoes\nscaffolded_by: plot:three-act\n"));
  // The second front matter has another beat and neither relationships nor a marker, so the
  // "echoes" row, the old beat and the scaffold row must all disappear.
  index_craft_metadata(*db_, scene_,
                       extra_of("type: scene\nbeats_fulfilled:\n  - " + beat + "\n"));
  // The beat has no node row here, yet its row is stored, unlike a theme link to an unknown scene.
  EXPECT_EQ(rows("SELECT type || ' ' || to_ulid FROM story_relationship"),
            std::vector<std::string>{"fulfills " + beat});
  EXPECT_TRUE(rows("SELECT node_ulid FROM craft_scaffold").empty());
}

}  // namespace
}  // namespace velmora::story_bible
