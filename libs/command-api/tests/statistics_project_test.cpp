// Statistics over a real project folder: the manuscript as export assembles it, the scopes, the
// home screen's figures and the command's state handling.
#include <gtest/gtest.h>

#include <future>

#include "velmora/command-api/statistics.hpp"
#include "velmora/document-io/document.hpp"
#include "velmora/project-model/layout.hpp"
#include "velmora/util-io/testing/temp_dir.hpp"

namespace velmora::command_api {
namespace {

namespace fs = std::filesystem;
using util_io::testing::TempDir;
using util_io::testing::write_file;

// Children default to none, so one helper builds leaves and folders alike. The last field of the
// node stays unset.
project_model::ProjectNode node(std::string ulid, project_model::NodeKind kind, std::string path, std::vector<project_model::ProjectNode> children = {}) {
  return project_model::ProjectNode{std::move(ulid), kind, std::move(path), std::move(children), std::nullopt};
}

// "The Tide Clock": two chapters, an empty scene, a canvas and a story-bible entry.
class TideClock : public ::testing::Test {
 protected:
  // The tree is written to disk and the binder then opened on it. The documents lie in the files,
  // the nodes in the saved layout, and the two meet only through the relative path, so a path in a
  // node must match the one given to doc().
  void SetUp() override {
    root = dir.path() / "Tide Clock";
    doc("Book/One.md", "One", "The tide *rose*. It rose again.\n<!--c:k1-->Anchored<!--/c:k1--> words.");
    doc("Book/Two.md", "Two", "Night fell.");
    // This body holds only white space and an anchor pair around nothing. The whole manuscript
    // skips such a document, while a selection that lists it counts it with zero words.
    doc("Book/Empty.md", "Empty", "  <!--c:z--><!--/c:z-->\n");
    doc("StoryBible/Harbour.md", "Harbour", "A stone harbour.");
    project_model::ProjectLayout layout = project_model::default_layout();
    layout.nodes = {node("F1", project_model::NodeKind::folder, "Book",
                         {node("D1", project_model::NodeKind::document, "Book/One.md"),
                          node("C1", project_model::NodeKind::canvas, "Book/Plan.flow.json"),
                          node("D2", project_model::NodeKind::document, "Book/Two.md"),
                          node("D3", project_model::NodeKind::document, "Book/Empty.md")}),
                    node("SB", project_model::NodeKind::folder, "StoryBible",
                         {node("B1", project_model::NodeKind::document, "StoryBible/Harbour.md")})};
    layout.compile_options.excluded_ulids = {"D2"};  // the project's own compile choices do not apply
    ASSERT_TRUE(project_model::save_layout(root, layout));
    // Only the root is set. Tests that rewrite project.json after this point see their change in
    // the result, so the statistics read the layout from disk and not from anything kept in the
    // open binder.
    OpenBinder open;
    open.root = root;
    binder.project.lock_ignoring_poison()->emplace(std::move(open));
  }

  // The title doubles as the id in the file, so "Two" is the file's id while its node is D2.
  // Selections by D2 work because the scope is matched against the nodes of the layout.
  void doc(const std::string& rel, const std::string& title, const std::string& body) {
    document_io::DocumentMeta meta;
    meta.id = title;
    meta.title = title;
    write_file(root / rel, document_io::serialize_document(meta, body));
  }

  // Turns the callback interface into a plain call. The task runs on a thread of its own and get()
  // blocks until the callback has delivered, which keeps the promise and the arguments held by
  // reference alive meanwhile. The callback must come exactly once: a second set_value would
  // throw, and without any answer the test would hang.
  std::expected<ProjectStatistics, CommandError> compute(const StatsScope& scope, std::string_view lang = "en",
                                                         std::shared_ptr<const PosEngine> en = nullptr) {
    std::promise<std::expected<ProjectStatistics, CommandError>> result;
    compute_project_statistics(lang, scope, binder, std::move(en), nullptr,
                               [](std::function<void()> task) { std::thread(std::move(task)).detach(); },
                               [&](std::expected<ProjectStatistics, CommandError> r) { result.set_value(std::move(r)); });
    return result.get_future().get();
  }

  TempDir dir;
  fs::path root;
  BinderState binder;
};

TEST_F(TideClock, the_whole_manuscript_leaves_out_the_bible_canvases_and_empty_bodies) {
  auto s = compute(StatsScope{});
  ASSERT_TRUE(s.has_value()) << s.error().message;
  EXPECT_FALSE(s->scope_is_selection);
  EXPECT_EQ(s->document_count, 2u);
  // One.md gives 8 words (The, tide, rose, It, rose, again, Anchored, words) and Two.md gives 2.
  // Two.md is here although D2 stands in the excluded ulids.
  EXPECT_EQ(s->word_count, 10u);  // the anchors are gone, "Anchored" stays
  EXPECT_EQ(s->sentence_count, 4u);
  // The single line break inside One.md does not split its paragraph, so each of the two documents
  // gives one.
  EXPECT_EQ(s->paragraph_count, 2u);
  EXPECT_EQ(s->longest_document_words, 8u);
  EXPECT_EQ(s->shortest_document_words, 2u);
  EXPECT_EQ(s->word_frequency.front(), (WordFrequencyEntry{"rose", 2}));
  EXPECT_FALSE(s->pos_counts.has_value());
}

TEST_F(TideClock, a_selection_counts_exactly_the_listed_documents) {
  // The list is taken literally: a repeated ulid counts again, while the folder F1 and the unknown
  // NOPE add nothing and raise no error. F1 does not stand for the documents below it, or One.md
  // would add 8 words.
  auto s = compute(StatsScope{true, {"D2", "D2", "F1", "D3", "B1", "NOPE"}});
  ASSERT_TRUE(s.has_value()) << s.error().message;
  EXPECT_TRUE(s->scope_is_selection);
  EXPECT_EQ(s->document_count, 4u);  // D2 twice, the empty scene, the bible entry
  EXPECT_EQ(s->word_count, 2u + 2u + 0u + 3u);
  EXPECT_EQ(s->shortest_document_words, 0u);

  // An empty selection is not the same as the whole manuscript: it gives zeros and still reports
  // itself as a selection.
  auto none = compute(StatsScope{true, {}});
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->scope_is_selection);
  EXPECT_EQ(none->document_count, 0u);
  EXPECT_EQ(none->word_count, 0u);
}

// Reports one fixed state and calls every token an adjective, so the adjective count equals the
// number of tokens that reached the engine.
class FixedEngine final : public PosEngine {
 public:
  explicit FixedEngine(PosStatus::Kind kind) : kind_(kind) {}
  PosStatus status() const override { return PosStatus{kind_, 0.0, {}}; }
  std::expected<std::vector<TaggedSentence>, std::string> tag(const std::vector<PosSentence>& sentences) const override {
    std::vector<TaggedSentence> out;
    // Each tagged sentence gets as many tags as the sentence has tokens. Both flags stay false,
    // which keeps adverbs and gerunds at zero.
    for (const auto& s : sentences) out.push_back(TaggedSentence(s.size(), TaggedToken{"", UposTag::ADJ, false, false}));
    return out;
  }

 private:
  PosStatus::Kind kind_;
};

TEST_F(TideClock, parts_of_speech_only_with_a_ready_engine_of_exactly_that_language) {
  const auto ready = std::make_shared<FixedEngine>(PosStatus::Kind::ready);
  auto s = compute(StatsScope{}, "en", ready);
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(s->pos_counts, (PosCounts{10, 0, 0}));

  // The code is compared as it stands, with no folding of case and no fallback from a region to
  // its language. The request itself still succeeds, only without these counts.
  EXPECT_FALSE(compute(StatsScope{}, "EN", ready)->pos_counts.has_value());
  EXPECT_FALSE(compute(StatsScope{}, "en-US", ready)->pos_counts.has_value());
  // An engine that is still downloading leaves the counts out and does not make the request wait
  // or fail.
  const auto downloading = std::make_shared<FixedEngine>(PosStatus::Kind::downloading);
  EXPECT_FALSE(compute(StatsScope{}, "en", downloading)->pos_counts.has_value());
}

TEST_F(TideClock, the_states_and_the_pool_answer_their_errors) {
  BinderState closed;
  std::optional<std::expected<ProjectStatistics, CommandError>> answer;
  // The task runs inside the call, so the answer can be read as soon as compute_project_statistics
  // returns.
  const SpawnBlocking run_inline = [](std::function<void()> task) { task(); };
  compute_project_statistics("en", {}, closed, nullptr, nullptr, run_inline, [&](auto r) { answer = std::move(r); });
  ASSERT_TRUE(answer && !answer->has_value());
  EXPECT_EQ(answer->error(), no_project_open());

  // The fixture's project is open, so the error can only come from the poisoned lock.
  binder.project.poison_for_test();
  compute_project_statistics("en", {}, binder, nullptr, nullptr, run_inline, [&](auto r) { answer = std::move(r); });
  // The answer of the first call was not cleared, but its message was another one, so a match
  // proves that the callback ran again.
  EXPECT_EQ(answer->error().message, "internal state lock poisoned");

  BinderState open;
  // An OpenBinder without a root is enough, because the task that would read the project is never
  // run.
  open.project.lock_ignoring_poison()->emplace(OpenBinder{});
  answer.reset();
  // This pool destroys the task without running it. The caller must still get an answer, or it
  // would wait forever.
  compute_project_statistics("en", {}, open, nullptr, nullptr, [](std::function<void()>) {},
                             [&](auto r) { answer = std::move(r); });
  ASSERT_TRUE(answer && !answer->has_value());
  EXPECT_EQ(answer->error().message, "task cancelled");
}

TEST_F(TideClock, an_invalid_project_file_is_an_internal_error_with_its_text) {
  // The project is already open when its file is broken, so the error arises while the statistics
  // are computed.
  write_file(root / "project.json", "{ not json");
  auto s = compute(StatsScope{});
  ASSERT_FALSE(s.has_value());
  EXPECT_EQ(s.error().kind, ErrorKind::internal);
  EXPECT_TRUE(s.error().message.starts_with("JSON error in ")) << s.error().message;
  EXPECT_FALSE(s.error().details.has_value());

  auto quick = quick_stats_task(root);
  ASSERT_FALSE(quick.has_value());
  // Both ways of counting must report the same text, including the part after the prefix that is
  // not spelled out above.
  EXPECT_EQ(quick.error().message, s.error().message);
}

// A project.json from elsewhere whose folders nest far past what the binder allows: refused with
// the reader's text, in the dialog and on the home screen, not walked into a stack overflow.
TEST_F(TideClock, a_binder_nested_ten_thousand_deep_is_an_internal_error) {
  std::string nodes;
  // Each turn opens one folder inside the previous one, with its own ulid from F0 to F9999. The
  // next loop closes them all, so the text is well-formed JSON and only its depth can be refused.
  for (int i = 0; i < 10'000; ++i) nodes += R"({"ulid":"F)" + std::to_string(i) + R"(","kind":"folder","path":"x","children":[)";
  for (int i = 0; i < 10'000; ++i) nodes += "]}";
  write_file(root / "project.json", R"({"version":1,"nodes":[)" + nodes + "]}");
  auto s = compute(StatsScope{});
  ASSERT_FALSE(s.has_value());
  EXPECT_EQ(s.error().kind, ErrorKind::internal);
  EXPECT_TRUE(s.error().message.starts_with("JSON error in ")) << s.error().message;
  EXPECT_NE(s.error().message.find("recursion limit exceeded"), std::string::npos) << s.error().message;
  auto quick = quick_stats_task(root);
  ASSERT_FALSE(quick.has_value());
  EXPECT_EQ(quick.error().message, s.error().message);
}

TEST_F(TideClock, quick_figures_count_the_whole_manuscript_without_an_open_project) {
  // Takes just the root and agrees with the full statistics of the same project: 8 + 2 words in 2
  // documents.
  EXPECT_EQ(quick_stats_task(root), (QuickStats{10, 2}));
  // A folder without a project file gives zeros, not an error.
  TempDir empty;
  EXPECT_EQ(quick_stats_task(empty.path()), (QuickStats{0, 0}));
}

// A body that opens with a scene break is not front matter: every scene up to the next break
// counts, in the dialog and on the home screen alike.
TEST_F(TideClock, a_body_opening_with_a_scene_break_counts_every_scene) {
  doc("Book/Two.md", "Two", "---\nThe first scene.\n\n---\nThe second scene.");
  auto s = compute(StatsScope{true, {"D2"}});
  ASSERT_TRUE(s.has_value()) << s.error().message;
  EXPECT_EQ(s->word_count, 6u);
  // The lines hold 0, 16, 0, 0 and 17 characters, together 33. Five line ends and the joining
  // break bring this to 39, so the dashes of the breaks are not counted.
  EXPECT_EQ(s->char_count, 39u);  // the five stripped lines (the breaks empty) and the joining break
  EXPECT_EQ(s->paragraph_count, 2u);
  EXPECT_EQ(s->sentence_count, 2u);
  // One.md keeps its 8 words and the rewritten Two.md has 6 in place of 2. The empty scene is
  // still left out.
  EXPECT_EQ(quick_stats_task(root), (QuickStats{8 + 6, 2}));
}

}  // namespace
}  // namespace velmora::command_api
