// The writing aids and the window's menu from the keyboard alone, in the real application: the
// spelling menu and a grammar mark's suggestion opened with Shift+F10 where the caret is, walked
// with the arrows, chosen with Enter or left with Escape, the focus back in the text each time;
// the menu's items waiting while a dialog holds the keyboard, and the palette's field showing
// that it has the focus.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "suite_app.hpp"

namespace velmora::e2e {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class AidsKeyboard : public SuiteApp<AidsKeyboard> {
 public:
  static void TearDownTestSuite() {
    // The grammar server stopped the orderly way: the session's end kills the application.
    if (app && app->driver) {
      invoke_on(*app->driver, "lt_stop");
      eventually([] { return invoke_on(*app->driver, "lt_get_status")["value"]["kind"] == "stopped"; });
    }
    app.reset();
  }

 protected:
  // The caret put at `at` in the editor, which holds the focus.
  void caret(int at) {
    driver().execute("const v = document.querySelector('.editor-host').editorView; v.focus(); v.dispatch({selection: {anchor: arguments[0]}});", {at});
  }
  int head() { return driver().execute("return document.querySelector('.editor-host').editorView.state.selection.main.head;").get<int>(); }
  // The focused element's text when it is an item of the popup `css`, else where the focus is.
  std::string focused_item(const std::string& css) {
    return wait_for("const a = document.activeElement; return a && a.closest(arguments[0]) && a.getAttribute('role') === 'menuitem' ? a.textContent : null;",
                    kWaitLimit, {css})
        .dump();
  }
  bool in_text() { return wait_for("return !!document.activeElement && !!document.activeElement.closest('.cm-content');") == true; }
  std::string text() { return driver().execute("return document.querySelector('.editor-host').editorView.state.doc.toString();").get<std::string>(); }
  void menu_item(const std::string& id) { invoke("plugin:event|emit", {{"event", "menu-invoke"}, {"payload", id}}); }
};

TEST_F(AidsKeyboard, TheSpellingMenuOpensWalksAndChoosesFromTheKeyboard) {
  ASSERT_TRUE(create_project("Keys"));
  ASSERT_FALSE(open_new_document().empty());
  type(".cm-content", "The hosue by the zorvath.");
  ASSERT_EQ(wait_for("const u = [...document.querySelectorAll('.cm-velmora-misspelt')].map((e) => e.textContent); return u.length === 2 ? u.join(',') : null;"),
            "hosue,zorvath");

  // Shift+F10 with the caret inside the word: the menu, the focus on its first item.
  caret(6);
  press(kF10, {kShift});
  ASSERT_TRUE(shown(".velmora-spelling-menu"));
  const std::string first = focused_item(".velmora-spelling-menu");
  ASSERT_NE(first, "null") << driver().execute("return document.activeElement.outerHTML.slice(0, 200);");
  EXPECT_EQ(wait_for("return document.querySelector('.velmora-spelling-menu [role=menuitem]') === document.activeElement;"), true);
  // The arrows walk the items and wrap; Escape goes back to the text, the caret where it was.
  press(kArrowUp);
  EXPECT_EQ(focused_item(".velmora-spelling-menu"), "\"Ignore\"");
  press(kArrowDown);
  EXPECT_EQ(focused_item(".velmora-spelling-menu"), first);
  press(kEscape);
  EXPECT_TRUE(gone(".velmora-spelling-menu"));
  EXPECT_TRUE(in_text());
  EXPECT_EQ(head(), 6);

  // Enter on the first suggestion puts it in place of the word, and the typing goes on in the text.
  press(kF10, {kShift});
  ASSERT_TRUE(shown(".velmora-spelling-suggestion"));
  ASSERT_EQ(wait_for("return document.activeElement && document.activeElement.classList.contains('velmora-spelling-suggestion');"), true);
  const std::string suggestion = driver().execute("return document.activeElement.textContent;").get<std::string>();
  press(kEnter);
  EXPECT_TRUE(gone(".velmora-spelling-menu"));
  EXPECT_EQ(text(), "The " + suggestion + " by the zorvath.");
  ASSERT_TRUE(in_text());

  // The whole word selected, End to "Ignore", Enter: the underline goes.
  const int z = static_cast<int>(text().find("zorvath"));
  driver().execute("const v = document.querySelector('.editor-host').editorView; v.dispatch({selection: {anchor: arguments[0], head: arguments[0] + 7}});", {z});
  press(kF10, {kShift});
  ASSERT_TRUE(shown(".velmora-spelling-menu"));
  ASSERT_NE(focused_item(".velmora-spelling-menu"), "null");
  press(kEnd);
  EXPECT_EQ(focused_item(".velmora-spelling-menu"), "\"Ignore\"");
  press(kEnter);
  EXPECT_TRUE(gone(".velmora-spelling-menu"));
  EXPECT_TRUE(wait_for("return document.querySelectorAll('.cm-velmora-misspelt').length === 0;") == true);
  EXPECT_TRUE(in_text());
  EXPECT_EQ(text(), "The " + suggestion + " by the zorvath.");

  // Off any mark the keys open nothing.
  caret(1);
  press(kF10, {kShift});
  next_frames();
  EXPECT_EQ(driver().execute("return !!document.querySelector('.velmora-spelling-menu, .cm-grammar-menu');"), false);
  EXPECT_TRUE(in_text());
}

TEST_F(AidsKeyboard, AGrammarMarksSuggestionIsReachableFromTheKeyboard) {
  install_languagetool_stand_in(app->data, STAND_IN_JAR);
  driver().execute_async("const done = arguments[0]; window.__VELMORA__.invoke('lt_start', {}).then(done, (e) => done(String(e)));");
  ASSERT_TRUE(eventually([&] { return invoke("lt_get_status")["value"]["kind"] == "ready"; }, 30s)) << invoke("lt_get_status").dump();

  if (!shown("#project-name", 1s)) {
    ASSERT_TRUE(create_project("Grammar Keys"));
  }
  ASSERT_FALSE(open_new_document().empty());
  type(".cm-content", "She saw the the moon. Then quelbrin quelbrin came.");
  // A mark the spelling underlines cut is drawn in pieces, read here as one text.
  ASSERT_EQ(wait_for("const m = [...document.querySelectorAll('.cm-grammar')].map((e) => e.textContent).join(''); return m.includes('quelbrin') ? m : null;", 20s),
            "the thequelbrin quelbrin");
  ASSERT_TRUE(wait_for("return document.querySelectorAll('.cm-velmora-misspelt').length === 2;") == true);

  // A word both misspelt and under a grammar mark: the keys open its spelling menu, as a right
  // click does.
  caret(static_cast<int>(text().find("quelbrin")) + 2);
  press(kF10, {kShift});
  ASSERT_TRUE(shown(".velmora-spelling-menu"));
  EXPECT_EQ(driver().execute("return !!document.querySelector('.cm-grammar-menu');"), false);
  press(kEscape);
  ASSERT_TRUE(gone(".velmora-spelling-menu"));

  // On "the the": the suggestion, focused; Escape leaves it and the text is as it was.
  caret(9);
  press(kF10, {kShift});
  ASSERT_TRUE(shown(".cm-grammar-menu"));
  EXPECT_EQ(focused_item(".cm-grammar-menu"), "\"Replace with “the”\"");
  press(kEscape);
  EXPECT_TRUE(gone(".cm-grammar-menu"));
  EXPECT_TRUE(in_text());
  EXPECT_EQ(head(), 9);
  // Again, and Enter applies it; the typing goes on in the text.
  press(kF10, {kShift});
  ASSERT_TRUE(shown(".cm-grammar-menu"));
  ASSERT_NE(focused_item(".cm-grammar-menu"), "null");
  press(kEnter);
  EXPECT_TRUE(gone(".cm-grammar-menu"));
  EXPECT_TRUE(eventually([&] { return text() == "She saw the moon. Then quelbrin quelbrin came."; })) << text();
  EXPECT_TRUE(in_text());
}

TEST_F(AidsKeyboard, TheMenusItemsWaitWhileADialogHoldsTheKeyboard) {
  if (!shown("#project-name", 1s)) {
    ASSERT_TRUE(create_project("Menu Keys"));
  }
  ASSERT_TRUE(shown("#settings-place[hidden]"));
  // A document open, so that a comment or the find bar could start behind the dialog.
  if (!shown(".cm-content", 1s)) ASSERT_FALSE(open_new_document().empty());
  const auto flags = [&] { return invoke("plugin:store|get", {{"key", "ui.highlights"}}).dump(); };
  const std::string stored = flags();

  // The palette, a modal dialog: its field shows that it has the focus.
  driver().execute("document.getElementById('binder-tree').focus();");
  press("k", {kCtrl});
  ASSERT_TRUE(shown("#palette-input"));
  EXPECT_EQ(wait_for("return document.activeElement && document.activeElement.id === 'palette-input';"), true);
  EXPECT_EQ(driver().execute("const s = getComputedStyle(document.getElementById('palette-input'));"
                             "return s.outlineStyle !== 'none' && parseFloat(s.outlineWidth) > 0 ? true : s.outlineStyle + ' ' + s.outlineWidth;"),
            true);
  screenshot("palette-focus");

  // Items sent by the menu while it is open do nothing behind it: the project stays open, the
  // settings stay shut, no comment or find bar starts, no highlight is switched, and the dialog
  // keeps the focus.
  for (const char* id : {"app.closeProject", "app.openSettings", "editor.addComment", "edit.find", "tools.rhymeHighlight"}) menu_item(id);
  next_frames();
  std::this_thread::sleep_for(500ms);
  EXPECT_TRUE(shown("#project-name", 1s));
  EXPECT_TRUE(shown("#settings-place[hidden]", 1s));
  EXPECT_TRUE(gone("#comment-text", 1s));
  EXPECT_TRUE(gone("#search-field", 1s));
  EXPECT_EQ(driver().execute("return document.activeElement && document.activeElement.id;"), "palette-input");
  EXPECT_EQ(flags(), stored);

  // Once the dialog is closed, the menu acts again.
  press(kEscape);
  ASSERT_TRUE(gone("#palette"));
  menu_item("app.openSettings");
  EXPECT_TRUE(shown("#settings-place:not([hidden])"));
  // Its own keys close it once it has the focus.
  EXPECT_EQ(wait_for("const a = document.activeElement; return !!a && !!a.closest('#settings-place');"), true)
      << driver().execute("const a = document.activeElement; return a ? a.outerHTML.slice(0, 120) : 'none';");
  press(kEscape);
  EXPECT_TRUE(shown("#settings-place[hidden]"));
}

}  // namespace
}  // namespace velmora::e2e
