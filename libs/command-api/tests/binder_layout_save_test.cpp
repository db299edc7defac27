/*
 * Saves the binder tree into project.json and checks both what lands in the file and what each
 * caller is told. One path is followed through three entry points: the outcome call names the
 * exact result (written, unchanged, unparseable, unreadable), the plain call reduces it to true or
 * false, and the structure call turns a failure into an io error for the user. The save starts
 * from the file on disk, so keys the tree knows nothing about survive. That is also why a file
 * that exists but can't be understood must stop the save rather than be replaced by defaults.
 */
#include "velmora/command-api/layout_save.hpp"

#include <gtest/gtest.h>

#include "binder_fixture.hpp"
#include "velmora/util-io/testing/log_capture.hpp"

namespace velmora::command_api {
namespace {

using testing::BinderProject;
using util_io::LogLevel;
using util_io::testing::LogCapture;
namespace bm = binder_model;
namespace fs = std::filesystem;
namespace pm = project_manager;

// The file is seeded with values the tree does not hold, the tree is changed in memory, and the
// result is read back from disk, so the test tells a merge into the existing file from a fresh
// write.
TEST(SaveBinderLayout, writes_untrashed_nodes_by_order_and_keeps_every_other_key) {
  BinderProject project;
  project_model::ProjectLayout start = project_model::default_layout();
  start.word_target = 90000;
  // A count under another key shows that the save adds its own entry beside it: one entry goes in,
  // two come out, and this one is still 4.
  start.rev = {{"OTHER123", 4}};
  ASSERT_TRUE(project_model::save_layout(project.root(), start));

  const std::string a = project.add(bm::NodeKind::folder, "A");
  const std::string a1 = project.add(bm::NodeKind::document, "A1", a);
  const std::string a2 = project.add(bm::NodeKind::document, "A2", a);
  const std::string b = project.add(bm::NodeKind::document, "B");
  const std::string gone = project.add(bm::NodeKind::folder, "Gone");
  // The child is not marked trashed itself; it has to drop out of the layout because its parent
  // is.
  project.add(bm::NodeKind::document, "Under gone", gone);
  {
    bm::BinderTree& tree = project.tree();
    bm::find_node(tree, gone)->trashed = true;
    // Orders swapped against the list: the layout follows `order`.
    bm::find_node(tree, a1)->order = 1;
    bm::find_node(tree, a2)->order = 0;
    bm::find_node(tree, b)->section_type = "chapter";
  }

  ASSERT_TRUE(save_binder_structure(project.tree()).has_value());
  const project_model::ProjectLayout saved = project.layout();
  // Three nodes stand at the top level (A, B, Gone), and the trashed one is skipped, which leaves
  // two.
  ASSERT_EQ(saved.nodes.size(), 2u);
  EXPECT_EQ(saved.nodes[0].ulid, a);
  EXPECT_EQ(saved.nodes[0].path, "A");
  ASSERT_EQ(saved.nodes[0].children.size(), 2u);
  // A2 was added second but has order 0, so it comes first.
  EXPECT_EQ(saved.nodes[0].children[0].ulid, a2);
  EXPECT_EQ(saved.nodes[0].children[0].path, "A/A2.md");
  EXPECT_EQ(saved.nodes[1].ulid, b);
  EXPECT_EQ(saved.nodes[1].section_type, "chapter");
  EXPECT_EQ(saved.word_target, 90000u);
  EXPECT_EQ(saved.rev.at("OTHER123"), 4u);
  EXPECT_EQ(saved.rev.size(), 2u);  // this installation's count was stamped
}

// A save that changes nothing must not touch the file, or each one would raise this installation's
// count without a real change.
TEST(SaveBinderLayout, an_unchanged_binder_is_neither_rewritten_nor_stamped) {
  BinderProject project;
  project.add(bm::NodeKind::document, "One");
  ASSERT_EQ(save_binder_layout_outcome(project.tree()), LayoutSaveOutcome::written);
  const std::string first = project.layout_text();
  // The time stamp catches a rewrite with identical bytes, which comparing the text alone would
  // miss.
  const auto first_time = fs::last_write_time(pm::layout_path(project.root()));

  // A title change is not stored in project.json.
  bm::find_node(project.tree(), project.children().front())->disk_name = "One";
  // With the disk name pinned to One, the stored path stays One.md. Without it the title would
  // decide the file name, and the layout would really change.
  bm::find_node(project.tree(), project.children().front())->title = "Renamed";
  EXPECT_EQ(save_binder_layout_outcome(project.tree()), LayoutSaveOutcome::unchanged);
  EXPECT_EQ(project.layout_text(), first);
  EXPECT_EQ(fs::last_write_time(pm::layout_path(project.root())), first_time);
}

// Missing is the one state of the file that may be filled with defaults, since there is nothing in
// it to lose.
TEST(SaveBinderLayout, a_missing_file_is_written_from_the_default_layout) {
  BinderProject project;
  project.add(bm::NodeKind::document, "One");
  fs::remove(pm::layout_path(project.root()));
  EXPECT_TRUE(save_binder_layout(project.tree()));
  const project_model::ProjectLayout saved = project.layout();
  EXPECT_EQ(saved.labels, project_model::default_labels());
  EXPECT_EQ(saved.nodes.size(), 1u);
}

TEST(SaveBinderLayout, an_unparseable_file_is_left_untouched_and_reported_as_a_failed_save) {
  BinderProject project;
  project.add(bm::NodeKind::document, "One");
  testing::write_file(pm::layout_path(project.root()), "{ broken");
  LogCapture logs;
  EXPECT_EQ(save_binder_layout_outcome(project.tree()), LayoutSaveOutcome::unparseable);
  // Checked before the next two saves, since each failed save logs its own warning.
  EXPECT_EQ(logs.count(LogLevel::warn, "command_api::binder_tree"), 1u);
  EXPECT_FALSE(save_binder_layout(project.tree()));
  EXPECT_EQ(project.layout_text(), "{ broken");
  auto saved = save_binder_structure(project.tree());
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error(), CommandError::io("could not save the project structure (project.json)"));
}

// A folder under the file's name must count as unreadable and not as missing; taken for missing,
// it would lead to a write from the defaults.
TEST(SaveBinderLayout, an_unreadable_file_is_left_untouched_and_reported_as_a_failed_save) {
  BinderProject project;
  project.add(bm::NodeKind::document, "One");
  fs::remove(pm::layout_path(project.root()));
  fs::create_directory(pm::layout_path(project.root()));  // exists, cannot be read as a file
  LogCapture logs;
  EXPECT_EQ(save_binder_layout_outcome(project.tree()), LayoutSaveOutcome::unreadable);
  EXPECT_FALSE(save_binder_layout(project.tree()));
  auto saved = save_binder_structure(project.tree());
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error(), CommandError::io("could not save the project structure (project.json)"));
  EXPECT_TRUE(fs::is_directory(pm::layout_path(project.root())));
  // Three saves were tried above, one through each entry point, and each logged once.
  EXPECT_EQ(logs.count(LogLevel::warn, "command_api::binder_tree"), 3u);
}

}  // namespace
}  // namespace velmora::command_api
