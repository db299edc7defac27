/*
 * Runs the project statistics command and the quick count for a project path against one small
 * project on disk. The first needs an open project and the second only a path, so the test goes
 * from no open project, to one placed directly in BinderState, to a missing folder and a broken
 * one.
 */
#include <gtest/gtest.h>

#include "test_app.hpp"
#include "velmora/app/states.hpp"
#include "velmora/document-io/document.hpp"
#include "velmora/project-model/layout.hpp"

namespace velmora::app {
namespace {

using testing::TestApp;
using util_io::testing::write_file;
namespace fs = std::filesystem;

TEST(StatisticsCommands, the_dialog_and_the_badge_count_on_the_blocking_pool) {
  TestApp t;
  const fs::path root = t.dir.path() / "Lantern";
  document_io::DocumentMeta meta;
  meta.id = "D1";
  meta.title = "One";
  // The body has five words in two sentences; the totals below show that the title is not counted.
  write_file(root / "One.md", document_io::serialize_document(meta, "Light the lantern. Then wait."));
  project_model::ProjectLayout layout = project_model::default_layout();
  layout.nodes = {project_model::ProjectNode{"D1", project_model::NodeKind::document, "One.md", {}, std::nullopt}};
  ASSERT_TRUE(project_model::save_layout(root, layout));

  Reply closed = t.call("project_statistics_cmd", {{"scope", {{"kind", "whole"}}}, {"lang", "en"}});
  ASSERT_FALSE(closed.ok);
  EXPECT_EQ(closed.value["message"], "No project open");

  command_api::OpenBinder open;
  open.root = root;
  // The project is put straight into the state without an open command, so root is the one field
  // the test sets.
  t.app->state<BinderState>().project.lock_ignoring_poison()->emplace(std::move(open));
  // D1 is asked for twice and counted twice: 2 x 5 words, 2 x 2 sentences and 2 documents.
  Reply stats = t.call("project_statistics_cmd", {{"scope", {{"kind", "documents"}, {"ulids", {"D1", "D1"}}}}, {"lang", "en"}});
  ASSERT_TRUE(stats.ok) << stats.value.dump();
  EXPECT_EQ(stats.value["scopeIsSelection"], true);
  EXPECT_EQ(stats.value["wordCount"], 10);
  EXPECT_EQ(stats.value["sentenceCount"], 4);
  EXPECT_EQ(stats.value["documentCount"], 2);
  EXPECT_TRUE(stats.value["posCounts"].is_null());
  // The reply keeps its fields in the order they were added; sorted keys would put documentCount
  // before scopeIsSelection.
  EXPECT_EQ(stats.value.begin().key(), "scopeIsSelection");

  Reply bad = t.call("project_statistics_cmd", {{"scope", {{"kind", "folder"}}}, {"lang", "en"}});
  ASSERT_FALSE(bad.ok);
  EXPECT_EQ(bad.value, "invalid args `scope` for command `project_statistics_cmd`: "
                       "unknown variant `folder`, expected `whole` or `documents`");

  Reply badge = t.call("home_project_quick_stats_cmd", {{"path", root.string()}});
  ASSERT_TRUE(badge.ok) << badge.value.dump();
  EXPECT_EQ(badge.value.dump(), R"({"wordCount":5,"documentCount":1})");
  Reply empty = t.call("home_project_quick_stats_cmd", {{"path", (t.dir.path() / "nothing").string()}});
  EXPECT_EQ(empty.value.dump(), R"({"wordCount":0,"documentCount":0})");
  // A missing folder counts as zero, but a project.json that does not parse must come back as an
  // error, not as an empty project.
  write_file(root / "project.json", "[");
  Reply broken = t.call("home_project_quick_stats_cmd", {{"path", root.string()}});
  ASSERT_FALSE(broken.ok);
  EXPECT_EQ(broken.value["kind"], "internal");
}

}  // namespace
}  // namespace velmora::app
