/*
 * Checks that the fingerprint is the project file's compact text without the revision vector. One
 * test pins the exact text, another changes one field at a time to show that everything tried
 * except `rev` alters the result. The remaining tests cover default settings written out in the
 * file and characters that need escaping inside strings. Most start from a small sample layout
 * with two folders and one document.
 */
#include "velmora/binder-layout-merge/layout_fingerprint.hpp"

#include <functional>

#include <gtest/gtest.h>

#include "layout_builder.hpp"

namespace velmora::binder_layout_merge {
namespace {

using project_model::ProjectLayout;
using testing::layout;
using testing::N;

// The changes below index into this shape: nodes[0] is A, which holds D, and nodes[1] is B.
ProjectLayout sample() {
  return layout({{"A"}, {"B"}, {"D", "A", {}, project_model::NodeKind::document}},
                {{"inst0001", 3}});
}

TEST(LayoutFingerprint, IsTheCompactFileTextWithoutRev) {
  ProjectLayout l = project_model::default_layout();
  l.labels = {{"red", "Needs work", "#e74c3c"}};
  l.statuses = {{"draft", "First draft"}};
  l.nodes = layout({{"A"}, {"D", "A", "chapter one", project_model::NodeKind::document}}).nodes;
  // A non-empty vector, so that its absence from the expected text shows it was cleared.
  l.rev = {{"inst0001", 9}};
  EXPECT_EQ(layout_fingerprint(l),
            R"({"version":1,"nodes":[{"ulid":"A","kind":"folder","path":"A","children":[)"
            R"({"ulid":"D","kind":"document","path":"D.md","section_type":"chapter one"}]}],)"
            R"("labels":[{"id":"red","name":"Needs work","color":"#e74c3c"}],)"
            R"("statuses":[{"id":"draft","name":"First draft"}]})");
}

// Two layouts with different installations and counters must match, while every listed edit must
// give a different text.
TEST(LayoutFingerprint, IgnoresRevOnly) {
  ProjectLayout other = sample();
  other.rev = {{"peer0002", 40}};
  EXPECT_EQ(layout_fingerprint(sample()), layout_fingerprint(other));

  // Each entry pairs a name for the failure message with one edit. The last adds a space at the
  // end of a label's name, which compaction must keep because it lies inside a string.
  const std::vector<std::pair<std::string, std::function<void(ProjectLayout&)>>> changes = {
      {"path", [](ProjectLayout& l) { l.nodes[0].path = "A2"; }},
      {"order", [](ProjectLayout& l) { std::swap(l.nodes[0], l.nodes[1]); }},
      {"section type", [](ProjectLayout& l) { l.nodes[1].section_type = "part"; }},
      {"label", [](ProjectLayout& l) { l.labels[0].color = "#000000"; }},
      {"status", [](ProjectLayout& l) { l.statuses[0].name = "Idea"; }},
      {"font", [](ProjectLayout& l) { l.font = project_model::ProjectFont{"Lora", {}}; }},
      {"target", [](ProjectLayout& l) { l.word_target = 80000; }},
      {"deadline", [](ProjectLayout& l) { l.word_deadline = "2027-03-01"; }},
      {"writing mode", [](ProjectLayout& l) { l.writing_mode.typewriter = true; }},
      {"typography", [](ProjectLayout& l) { l.typography.font_scale = 1.25f; }},
      {"compile option", [](ProjectLayout& l) { l.compile_options.format_id = "manuscript"; }},
      {"space in a text", [](ProjectLayout& l) { l.labels[0].name += " "; }},
  };
  for (const auto& [what, change] : changes) {
    // A fresh sample for each edit, so that one change cannot hide behind an earlier one.
    ProjectLayout changed = sample();
    change(changed);
    EXPECT_NE(layout_fingerprint(changed), layout_fingerprint(sample())) << what;
  }
}

// The second text spells out writing mode values that the first leaves to the defaults. Both must
// parse to layouts that are written alike, or the reconcile would see a difference where there is
// none.
TEST(LayoutFingerprint, DefaultWritingModeListedOrNotIsTheSame) {
  const std::string bare = R"({"version":1,"nodes":[]})";
  const std::string listed =
      R"({"version":1,"nodes":[],"writing_mode":{"focus":false,"df_content_width":680}})";
  auto a = project_model::parse_project_layout(bare);
  auto b = project_model::parse_project_layout(listed);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(layout_fingerprint(*a), layout_fingerprint(*b));
}

// The path holds quotes, a backslash, a newline and spaces. The writer escapes the first three and
// `compact` must pass the escapes and the spaces through, so the expected JSON fragment reads just
// like the C++ literal above it.
TEST(LayoutFingerprint, QuotesAndEscapesInTextsSurvive) {
  ProjectLayout l = sample();
  l.nodes[0].path = "Say \"hi\"\\ \n there";
  const std::string fp = layout_fingerprint(l);
  EXPECT_NE(fp.find(R"("path":"Say \"hi\"\\ \n there")"), std::string::npos) << fp;
}

}  // namespace
}  // namespace velmora::binder_layout_merge
