// The Snapshots panel in the real application, driven the way a writer using the keyboard
// would: the comparison's summary of a small change, a restore confirmed from the keyboard (where
// the focus goes afterwards), typing after it saved without a conflict, and a deletion confirmed
// from the keyboard. One launch with a fresh application-data folder; the tests run in order on it.
#include <gtest/gtest.h>

#include <filesystem>

#include "driving.hpp"

namespace velmora::e2e {
namespace {

namespace fs = std::filesystem;

std::unique_ptr<AppSession> g_app;
struct Shared {
  fs::path document;
} g;

class Snapshots : public Driving {
 public:
  static void SetUpTestSuite() { g_app = AppSession::start(VELMORA_PATH); }
  static void TearDownTestSuite() { g_app.reset(); }

 protected:
  WebDriver& driver() override { return *g_app->driver; }

  // The focused control's id (or class, or tag), once it is `expected` or the wait gave up: the
  // dialogs move the focus in the effect after their render.
  std::string focused(const std::string& expected) {
    wait_for("const a = document.activeElement; return !!a && a.id === arguments[0];", kWaitLimit, Json::array({expected}));
    return focused();
  }
  std::string focused() {
    Json id = driver().execute("const a = document.activeElement; return a ? (a.id || a.className || a.tagName) : null;");
    return id.is_string() ? id.get<std::string>() : "";
  }
  // Whether the focus is on a control inside `css` (not left on the page's body).
  bool focus_within(const std::string& css) {
    return wait_for("const a = document.activeElement; return !!a && a !== document.body && !!a.closest(arguments[0]);",
                    kWaitLimit, Json::array({css})) == true;
  }
  // The button `css` pressed from the keyboard, and its confirmation answered by Tab and Enter:
  // the confirmation opens on Cancel, the safe answer.
  void confirm_from_keyboard(const std::string& css) {
    driver().execute("document.querySelector(arguments[0]).focus();", Json::array({css}));
    press(kEnter);
    ASSERT_TRUE(shown("#snapshot-confirm"));
    EXPECT_EQ(focused("snapshot-confirm-cancel"), "snapshot-confirm-cancel");
    press(kTab);
    EXPECT_EQ(focused("snapshot-confirm-ok"), "snapshot-confirm-ok");
    press(kEnter);
  }
};

TEST_F(Snapshots, OneChangedWordIsSummedUpAsOneWord) {
  ASSERT_TRUE(create_project("Lighthouse"));
  ASSERT_FALSE(open_new_document().empty());
  g.document = fs::path(g_app->data) / "Projects" / "Lighthouse.velmora" / "Untitled.md";
  type(".cm-content", "The grey harbour slept.");
  ASSERT_TRUE(wait_saved());
  click("#inspector-tab-snapshots");
  // A label that looks like markup is shown as the writer typed it.
  type("#snapshot-label", "<b>First</b> draft");
  click("#snapshot-take");
  ASSERT_TRUE(wait_for("const n = document.querySelector('.snapshot[data-kind=manual] .snapshot-name');"
                       "return !!n && n.textContent === '<b>First</b> draft' && !n.querySelector('b');") == true)
      << text_of("#snapshots-panel");

  set_editor_text("The blue harbour slept.");
  ASSERT_TRUE(wait_saved());
  click(".snapshot[data-kind=manual] .snapshot-compare");
  ASSERT_TRUE(shown("#snapshot-compare"));
  EXPECT_NE(text_of("#compare-summary").find("1 word added, 1 removed"), std::string::npos) << text_of("#compare-summary");
  // Escape closes it, once the dialog has taken the keys (the focus moved in).
  ASSERT_TRUE(focus_within("#snapshot-compare")) << focused();
  press(kEscape);
  ASSERT_TRUE(gone("#snapshot-compare"));
}

TEST_F(Snapshots, ARestoreConfirmedFromTheKeyboardKeepsTheFocusInThePanel) {
  ASSERT_FALSE(g.document.empty());
  confirm_from_keyboard(".snapshot[data-kind=manual] .snapshot-restore");
  ASSERT_TRUE(gone("#snapshot-confirm"));
  ASSERT_TRUE(wait_for("return document.querySelector('.editor-host').editorView.state.doc.toString()"
                       ".startsWith('The grey harbour slept.');") == true)
      << editor_text();
  ASSERT_TRUE(shown("#snapshot-notice"));
  ASSERT_TRUE(shown(".snapshot[data-kind='pre-rollback']")) << text_of("#snapshots-panel");
  EXPECT_TRUE(focus_within("#snapshots-panel")) << focused();

  // The editor took the restored file's hash: typing on is saved, with no conflict.
  driver().execute("const v = document.querySelector('.editor-host').editorView;"
                   "const at = v.state.doc.toString().indexOf('slept.') + 6;"
                   "v.dispatch({changes: {from: at, insert: ' The tide turned.'}});");
  ASSERT_TRUE(wait_saved());
  EXPECT_NE(body_of(read_text(g.document)).find("The grey harbour slept. The tide turned."), std::string::npos)
      << read_text(g.document);
  EXPECT_FALSE(shown("#conflict-dialog", std::chrono::milliseconds(500)));

  confirm_from_keyboard(".snapshot[data-kind='pre-rollback'] .snapshot-delete");
  ASSERT_TRUE(gone(".snapshot[data-kind='pre-rollback']")) << text_of("#snapshots-panel");
  screenshot("snapshots-keyboard");
}

// The comparison reads as the editor shows the text: a comment's anchor, a link and an
// alignment stay out of both sides and out of the words counted.
TEST_F(Snapshots, TheComparisonShowsTheTextWithoutTheMarkersTheEditorHides) {
  ASSERT_FALSE(g.document.empty());
  set_editor_text("Night\n\nThe grey harbour slept near Anna Smith.\n");
  ASSERT_TRUE(wait_saved());
  type("#snapshot-label", "Plain");
  click("#snapshot-take");
  ASSERT_TRUE(wait_for("const n = document.querySelector('.snapshot[data-kind=manual] .snapshot-name'); return !!n && n.textContent === 'Plain';") == true)
      << text_of("#snapshots-panel");
  set_editor_text("<!--align:center-->Night\n\nThe <!--c:01ARZ3NDEKTSV4RRFFQ69G5FAV-->blue harbour<!--/c:01ARZ3NDEKTSV4RRFFQ69G5FAV--> slept "
                  "near <!--wl:01BX5ZZKBKACTAV9WEVGEMMVRZ|Anna Smith-->Anna Smith.\n");
  ASSERT_TRUE(wait_saved());
  click(".snapshot[data-kind=manual] .snapshot-compare");
  ASSERT_TRUE(shown("#snapshot-compare"));
  EXPECT_EQ(text_of("#compare-before"), "Night\n\nThe grey harbour slept near Anna Smith.\n");
  EXPECT_EQ(text_of("#compare-after"), "Night\n\nThe blue harbour slept near Anna Smith.\n");
  EXPECT_NE(text_of("#compare-summary").find("1 word added, 1 removed"), std::string::npos) << text_of("#compare-summary");
  screenshot("snapshots-compare-markers");
  ASSERT_TRUE(focus_within("#snapshot-compare")) << focused();
  press(kEscape);
  ASSERT_TRUE(gone("#snapshot-compare"));
}

}  // namespace
}  // namespace velmora::e2e
