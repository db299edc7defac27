// The decisions of the reactions to outside changes, over a small binder held in memory.
#include "velmora/command-api/watcher_react_plan.hpp"

#include "watcher_react_fixture.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "velmora/util-io/testing/temp_dir.hpp"
#include "velmora/util-io/ulid.hpp"

namespace velmora::command_api {
namespace {

namespace fs = std::filesystem;
using binder_model::BinderNode;
using binder_model::BinderTree;
using binder_model::NodeKind;
using fs_watcher::WatchEventKind;

// Exercises the planning functions as plain calls: values go in, and a step, a path class, a node
// record or a path comes out. The decision tables run against one small tree whose ids are these
// constants, so an expected parent can be named directly. The record tests need no tree, and only
// the last test makes anything on disk, because resolving links needs real folders.
constexpr std::string_view kFolder = "01HZZZZZZZZZZZZZZZZZZFOLD1";
constexpr std::string_view kChapter = "01HZZZZZZZZZZZZZZZZZZCHAP1";
constexpr std::string_view kCover = "01HZZZZZZZZZZZZZZZZZZCOVER";
constexpr std::string_view kPlot = "01HZZZZZZZZZZZZZZZZZZPLOT1";

using testing_nodes::node;

// Part One/            (folder)
//   Chapter 1.md       (document)
// cover.png            (image)
// Plot.flow.json       (canvas)
BinderTree small_binder() {
  // The tree lives in memory and the root need not exist. The folder goes in before the chapter
  // that names it as parent. The cover carries a disk name because its title lacks the ".png"; the
  // chapter needs none, its path following from its title as "Part One/Chapter 1.md".
  BinderTree tree = binder_model::new_tree("/novels/Harbour.velmora");
  (void)binder_model::insert_node(tree, node(kFolder, "Part One", NodeKind::folder));
  (void)binder_model::insert_node(
      tree, node(kChapter, "Chapter 1", NodeKind::document, std::string(kFolder)));
  (void)binder_model::insert_node(
      tree, node(kCover, "cover", NodeKind::image, std::nullopt, std::string("cover.png")));
  (void)binder_model::insert_node(tree, node(kPlot, "Plot", NodeKind::canvas));
  return tree;
}

// One event and the plan expected for it. `file_present` is handed in instead of being looked up,
// so a late event for a file already gone can be described without a disk. An empty `parent`
// stands both for the top level and for steps that add no node.
struct PlanCase {
  WatchEventKind kind;
  std::string_view rel_path;
  bool file_present;
  ReactionStep step;
  std::optional<std::string_view> parent;
};

TEST(WatcherReactionPlan, decides_each_event_against_the_open_binder) {
  const BinderTree tree = small_binder();
  using K = WatchEventKind;
  using S = ReactionStep;
  // The event kind alone does not decide. A Created event for "cover.png" with the file absent
  // plans a removal, and a Modified event for an unknown "photo.jpeg" plans an addition. "Part
  // One/Deep/Chapter 2.md" gets the Part One folder as parent because "Deep" has no node and the
  // nearest ancestor that has one is taken.
  const PlanCase cases[] = {
      // new files become nodes under the folder that holds them
      {K::Created, "Chapter 2.md", true, S::add_document, std::nullopt},
      {K::Created, "Part One/Chapter 2.md", true, S::add_document, kFolder},
      {K::Created, "Part One/Deep/Chapter 2.md", true, S::add_document, kFolder},
      {K::Created, "art.png", true, S::add_image, std::nullopt},
      {K::Created, "Part One/map.flow.json", true, S::add_canvas, kFolder},
      {K::Modified, "Part One/Chapter 3.md", true, S::add_document, kFolder},
      {K::Modified, "photo.jpeg", true, S::add_image, std::nullopt},
      // a creation at a path that has a node is an edit
      {K::Created, "Part One/Chapter 1.md", true, S::announce_change, std::nullopt},
      {K::Modified, "Part One/Chapter 1.md", true, S::announce_change, std::nullopt},
      {K::Modified, "Plot.flow.json", true, S::announce_change, std::nullopt},
      // paths that never become nodes
      {K::Created, "Trash/Old.md", true, S::nothing, std::nullopt},
      {K::Created, "conflicts/Scene.md", true, S::nothing, std::nullopt},
      {K::Created, ".velmora/comments/x.json", true, S::nothing, std::nullopt},
      {K::Created, "StoryBible/assets/face.png", true, S::nothing, std::nullopt},
      {K::Created, "notes.txt", true, S::nothing, std::nullopt},
      {K::Created, "New Folder", true, S::nothing, std::nullopt},
      // ... but their edits are still announced
      {K::Modified, "Trash/Old.md", true, S::announce_change, std::nullopt},
      {K::Modified, ".velmora/comments/x.json", true, S::announce_change, std::nullopt},
      {K::Modified, "project.json", true, S::announce_change, std::nullopt},
      {K::Modified, "notes.txt", true, S::announce_change, std::nullopt},
      // rclone's copies that no longer end in ".md"
      {K::Created, "Scene.md..path1", true, S::merge_copy_only, std::nullopt},
      {K::Modified, "Part One/Scene.md.conflict1", true, S::merge_copy_only, std::nullopt},
      {K::Created, "Trash/Scene.md..path2", true, S::nothing, std::nullopt},
      // disappearing files: only images take their nodes with them
      {K::Removed, "cover.png", false, S::remove_image, std::nullopt},
      {K::Modified, "cover.png", false, S::remove_image, std::nullopt},
      {K::Created, "cover.png", false, S::remove_image, std::nullopt},
      {K::Removed, "Part One/Chapter 1.md", false, S::nothing, std::nullopt},
      {K::Removed, "Plot.flow.json", false, S::nothing, std::nullopt},
      {K::Removed, "Part One", false, S::nothing, std::nullopt},
      {K::Removed, "other.png", false, S::nothing, std::nullopt},
      {K::Modified, "Part One/Chapter 1.md", false, S::nothing, std::nullopt},
      {K::Modified, "other.png", false, S::nothing, std::nullopt},
  };
  for (const PlanCase& c : cases) {
    const PlannedReaction plan = plan_reaction(c.kind, c.rel_path, c.file_present, &tree);
    EXPECT_EQ(plan.step, c.step) << watch_event_kind_name(c.kind) << " " << c.rel_path;
    std::optional<std::string> parent;
    // The table holds views while the plan owns a string, so the expected value is converted
    // before the comparison.
    if (c.parent) parent = std::string(*c.parent);
    EXPECT_EQ(plan.parent, parent) << watch_event_kind_name(c.kind) << " " << c.rel_path;
  }
}

// A null tree means that no project is open. With a tree, a Modified event for an unknown document
// or image plans an addition; without one it is an announcement, since there is no binder to say
// that the node is lacking.
TEST(WatcherReactionPlan, without_an_open_project_nothing_is_removed_and_edits_are_announced) {
  using K = WatchEventKind;
  EXPECT_EQ(plan_reaction(K::Modified, "Chapter 1.md", true, nullptr).step,
            ReactionStep::announce_change);
  EXPECT_EQ(plan_reaction(K::Modified, "cover.png", true, nullptr).step,
            ReactionStep::announce_change);
  // Removing an image needs the node found at its path, and without a tree there is none to find.
  EXPECT_EQ(plan_reaction(K::Removed, "cover.png", false, nullptr).step, ReactionStep::nothing);
  EXPECT_EQ(plan_reaction(K::Modified, "cover.png", false, nullptr).step, ReactionStep::nothing);
  // the node is offered and then dropped by the add, which finds no project
  const PlannedReaction created = plan_reaction(K::Created, "Chapter 2.md", true, nullptr);
  EXPECT_EQ(created.step, ReactionStep::add_document);
  EXPECT_EQ(created.parent, std::nullopt);
}

// The ignored folders and dot names win over any suffix, so "Trash/map.flow.json" is no canvas.
// Suffixes count at the very end of the name, which makes "map.flow.json.png" an image, and they
// are case-sensitive: "a.PNG" and "Chapter 2.MD" are both `other`.
TEST(WatcherReactionPlan, classifies_paths_first_match_first) {
  struct ClassCase {
    std::string_view rel_path;
    WatchedClass kind;
    // The file name without its folders and ".flow.json", so "Part/map.flow.json" gives "map";
    // empty for the other classes.
    std::string_view canvas_name;
  };
  const ClassCase cases[] = {
      {"Trash/map.flow.json", WatchedClass::ignored, ""},
      {".velmora/x.md", WatchedClass::ignored, ""},
      {"Part/.hidden.md", WatchedClass::ignored, ""},
      {"Part/map.flow.json", WatchedClass::canvas, "map"},
      {"map.flow.json.png", WatchedClass::image, ""},
      {"a.png", WatchedClass::image, ""},
      {"a.jpeg", WatchedClass::image, ""},
      {"a.PNG", WatchedClass::other, ""},
      {"a.svg", WatchedClass::other, ""},
      {"Chapter 2.md", WatchedClass::document, ""},
      {"Chapter 2.MD", WatchedClass::other, ""},
      {"Chapter 2.markdown", WatchedClass::other, ""},
      {"project.json", WatchedClass::other, ""},
      {"Part One", WatchedClass::other, ""},
  };
  for (const ClassCase& c : cases) {
    const WatchedPath got = classify_watched_path(c.rel_path);
    EXPECT_EQ(got.kind, c.kind) << c.rel_path;
    EXPECT_EQ(got.canvas_name, c.canvas_name) << c.rel_path;
  }
}

TEST(WatcherReactionPlan, new_file_records_keep_the_file_name_as_the_node_path) {
  const BinderNode doc = document_node_record("Part One/Chapter 2.md", std::nullopt, "P");
  EXPECT_EQ(doc.title, "Chapter 2");
  // Empty because the title already leads back to the file name. A disk name is recorded only
  // where the two differ, as for "Why? Not" below.
  EXPECT_EQ(doc.disk_name, std::nullopt);
  EXPECT_EQ(doc.kind, NodeKind::document);
  EXPECT_EQ(doc.parent_ulid, std::optional<std::string>("P"));
  EXPECT_EQ(doc.order, 0u);
  EXPECT_FALSE(doc.trashed);
  // No id was passed in, so a new one is made: 26 characters of Crockford base32.
  EXPECT_TRUE(util_io::is_crockford_base32(doc.ulid)) << doc.ulid;
  EXPECT_EQ(doc.ulid.size(), 26u);

  const BinderNode with_id =
      document_node_record("Why? Not.md", std::string(kChapter), std::nullopt);
  EXPECT_EQ(with_id.ulid, kChapter);
  EXPECT_EQ(with_id.title, "Why? Not");
  EXPECT_EQ(with_id.disk_name, std::optional<std::string>("Why? Not"));  // '?' sanitises to '-'

  const BinderNode image = image_node_record("art/cover photo.png", std::nullopt);
  EXPECT_EQ(image.title, "cover photo");
  // An image's disk name keeps its extension, unlike that of a document or canvas, since the
  // node's kind does not tell ".png" from ".jpeg".
  EXPECT_EQ(image.disk_name, std::optional<std::string>("cover photo.png"));
  EXPECT_EQ(image.kind, NodeKind::image);

  const BinderNode named = canvas_node_record(
      "plot", R"({"header":{"canvasId":"01J0CANVAS0000000000000000","name":"The Plot"}})",
      std::nullopt);
  EXPECT_EQ(named.ulid, "01J0CANVAS0000000000000000");
  EXPECT_EQ(named.title, "The Plot");
  // The title comes from the header's name, so the file's own name must be kept here for the node
  // to find its file.
  EXPECT_EQ(named.disk_name, std::optional<std::string>("plot"));
  EXPECT_EQ(named.kind, NodeKind::canvas);

  // Text that does not parse still yields a node: the title falls back to the file name and the id
  // is newly made.
  const BinderNode bare = canvas_node_record("plot", "not json", std::nullopt);
  EXPECT_EQ(bare.title, "plot");
  EXPECT_EQ(bare.disk_name, std::nullopt);
  EXPECT_EQ(bare.ulid.size(), 26u);
}

TEST(WatcherReactionPlan, finds_image_nodes_and_conflict_targets_by_path) {
  const BinderTree tree = small_binder();
  EXPECT_EQ(find_image_node_by_path(tree, "cover.png"), std::optional<std::string>(kCover));
  // The chapter has a node at this path, but only image nodes count here.
  EXPECT_EQ(find_image_node_by_path(tree, "Part One/Chapter 1.md"), std::nullopt);
  EXPECT_TRUE(node_exists_at_path(tree, "Part One"));
  EXPECT_FALSE(node_exists_at_path(tree, "Part One/Chapter 2.md"));
  // The target is the path of the document whose id the copy carries, relative to the project
  // root; an id that no node holds gives no target.
  EXPECT_EQ(conflict_copy_target(tree, kChapter), std::optional<std::string>("Part One/Chapter 1.md"));
  EXPECT_EQ(conflict_copy_target(tree, "01HZZZZZZZZZZZZZZZZZZNONE1"), std::nullopt);
}

TEST(WatcherReactionPlan, event_paths_lose_the_root_as_opened_or_with_links_resolved) {
  util_io::testing::TempDir dir;
  const fs::path real = dir.path() / "Harbour.velmora";
  fs::create_directories(real / "Part One");
  const fs::path link = dir.path() / "link.velmora";
  fs::create_directory_symlink(real, link);

  const fs::path canonical = canonical_watch_root(link);
  // Compared with the resolved form of `real`, because the temporary directory may itself lie
  // behind a link.
  EXPECT_EQ(canonical, fs::canonical(real));
  // Events may spell the root either way, so both prefixes must give the same relative path.
  EXPECT_EQ(watched_rel_path(link, canonical, canonical / "Part One" / "a.md"), "Part One/a.md");
  EXPECT_EQ(watched_rel_path(link, canonical, link / "Part One" / "a.md"), "Part One/a.md");
  // `link / ""` ends in a separator, which must neither stop the prefix from matching nor cost the
  // result a character.
  EXPECT_EQ(watched_rel_path(link / "", canonical, link / "b.md"), "b.md");
  // A path below neither root comes back whole.
  EXPECT_EQ(watched_rel_path(link, canonical, "/elsewhere/c.md"), "/elsewhere/c.md");
  // A root that cannot be resolved is returned as given.
  EXPECT_EQ(canonical_watch_root(dir.path() / "missing"), dir.path() / "missing");
}

}  // namespace
}  // namespace velmora::command_api
