// Comments as the writer uses them in the real application: going from the panel to a passage
// far down a long chapter, by mouse and by keyboard, and a document whose comments another
// program changed on disk together with its text (a synchronised project folder). One launch;
// the tests run in order on one project. Screenshots go to the build folder's e2e-artefacts/.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

#include "driving.hpp"

namespace velmora::e2e {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::unique_ptr<AppSession> g_app;
struct Shared {
  fs::path root;
  std::string doc_ulid;
  std::string comment_id;
} g;

// The caret's place and the anchor's opening marker's place in the editor's text.
constexpr const char* kCaretAtAnchor =
    "const v = document.querySelector('.editor-host').editorView; const id = arguments[0];"
    "return v.state.selection.main.head === v.state.doc.toString().indexOf('<!--c:' + id + '-->');";

class Comments : public Driving {
 public:
  static void SetUpTestSuite() { g_app = AppSession::start(VELMORA_PATH); }
  static void TearDownTestSuite() { g_app.reset(); }

 protected:
  WebDriver& driver() override { return *g_app->driver; }

  // The caret back at the top of the text, the passage out of view and so not drawn.
  void caret_to_top() {
    driver().execute("const v = document.querySelector('.editor-host').editorView;"
                     "v.dispatch({selection: {anchor: 0}, scrollIntoView: true});");
    next_frames();
  }
};

TEST_F(Comments, ACommentFarDownALongChapterIsReachedFromThePanel) {
  ASSERT_TRUE(create_project("Harbour"));
  g.root = fs::path(g_app->data) / "Projects" / "Harbour.velmora";
  g.doc_ulid = open_new_document();
  ASSERT_FALSE(g.doc_ulid.empty());
  std::string text;
  for (int i = 0; i < 400; ++i) text += "The tide came in over the rocks and went out again.\n\n";
  set_editor_text(text + "At last the keeper lit the lamp.");
  ASSERT_TRUE(wait_saved());
  driver().execute(
      "const v = document.querySelector('.editor-host').editorView; const d = v.state.doc.toString();"
      "const at = d.indexOf('lit the lamp'); v.dispatch({selection: {anchor: at, head: at + 'lit the lamp'.length}, scrollIntoView: true});");
  chord(".cm-content", {kCtrl, kShift}, "M");
  ASSERT_TRUE(shown("#comment-text")) << text_of(".toasts");
  type("#comment-text", "Too late in the chapter?");
  click("#comment-save");
  ASSERT_TRUE(shown("#comments .thread")) << text_of(".toasts");
  g.comment_id = attribute("#comments .thread", "data-comment");
  ASSERT_FALSE(g.comment_id.empty());

  caret_to_top();
  ASSERT_TRUE(wait_for("return !document.querySelector('.cm-editor .cm-comment');") == true) << "the passage is still drawn";
  click("#comments .thread .quote");
  EXPECT_TRUE(wait_for(kCaretAtAnchor, kWaitLimit, {g.comment_id}) == true);
  EXPECT_TRUE(shown(".cm-editor .cm-comment-active"));
  screenshot("comments-far-passage");
}

TEST_F(Comments, TheKeyboardGoesFromTheAddButtonToAThreadAndToItsPassage) {
  ASSERT_FALSE(g.comment_id.empty());
  caret_to_top();
  driver().execute("document.getElementById('add-comment').focus();");
  press(kTab);
  ASSERT_TRUE(wait_for("const a = document.activeElement; return !!a && !!a.closest('#comments .thread');") == true)
      << driver().execute("return document.activeElement && document.activeElement.outerHTML;").dump();
  press(kEnter);
  EXPECT_TRUE(wait_for(kCaretAtAnchor, kWaitLimit, {g.comment_id}) == true);
  EXPECT_TRUE(shown(".cm-editor .cm-comment-active"));
}

// Another program writes the comment store and the document, as a synchronisation tool brings
// another machine's changes: the panel shows the store as it now is, and no error comes up.
TEST_F(Comments, CommentsChangedOnDiskWithTheirDocumentAreShownWithoutAnError) {
  ASSERT_FALSE(g.comment_id.empty());
  const fs::path file = g.root / disk_path_of(g.doc_ulid);
  const fs::path store = g.root / ".velmora" / "comments" / (g.doc_ulid + ".json");
  ASSERT_TRUE(fs::exists(store));
  const std::string open = "<!--c:" + g.comment_id + "-->";
  const std::string close = "<!--/c:" + g.comment_id + "-->";
  std::string doc = read_text(file);
  ASSERT_NE(doc.find(open), std::string::npos) << doc;

  // Deleted there: its store entry and its anchor gone.
  fs::remove(store);
  doc.erase(doc.find(open), open.size());
  doc.erase(doc.find(close), close.size());
  write_text(file, doc);
  ASSERT_TRUE(eventually([&] { return editor_text().find(open) == std::string::npos; })) << "the outside edit was not shown";
  EXPECT_TRUE(gone("#comments .thread")) << text_of("#comments");
  next_frames();
  std::this_thread::sleep_for(1500ms);  // the orphan check runs a moment after the text changed
  EXPECT_EQ(text_of(".toasts"), "");
  EXPECT_FALSE(fs::exists(store));

  // Added there: a new comment on the lamp, in the store and in the text.
  const std::string id = "01JCOMMENTFROMELSEWHERE000";
  write_text(store, "{\n  \"comments\": [\n    {\n      \"id\": \"" + id + "\",\n      \"node_ulid\": \"" + g.doc_ulid +
                        "\",\n      \"quote\": \"the lamp\",\n      \"resolved\": false,\n      \"orphaned\": false,\n"
                        "      \"thread\": [\n        {\n          \"author\": \"Ann\",\n          \"text\": \"From the other "
                        "machine.\",\n          \"at\": \"2026-01-01T00:00:00Z\"\n        }\n      ]\n    }\n  ]\n}");
  const std::string::size_type at = doc.find("the lamp.");
  ASSERT_NE(at, std::string::npos);
  doc.replace(at, 8, "<!--c:" + id + "-->the lamp<!--/c:" + id + "-->");
  write_text(file, doc);
  EXPECT_TRUE(wait_for("return !!document.querySelector('#comments .thread[data-comment=\"' + arguments[0] + '\"]');",
                       kWaitLimit, {id}) == true)
      << text_of("#comments");
  EXPECT_EQ(text_of(".toasts"), "");
  EXPECT_EQ(read_text(store).find("\"orphaned\": true"), std::string::npos) << read_text(store);
}

}  // namespace
}  // namespace velmora::e2e
