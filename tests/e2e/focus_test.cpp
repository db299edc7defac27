// Keys and focus around the dialogs and panels in the real application: a key pressed while the
// focus is on a dialog, a panel or the top bar never lands in the writer's text behind it; a
// dialog or panel closed by Escape gives the focus back to the text with its selection; one
// Escape closes one layer. One launch with a fresh application-data folder; the tests run in
// order on one project.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "suite_app.hpp"

namespace velmora::e2e {
namespace {

namespace fs = std::filesystem;

constexpr const char* kText = "The keeper lit the lamp at dusk.";

struct Shared {
  std::string doc;
};
Shared g;

class Focus : public SuiteApp<Focus> {
 protected:
  // The editor holds kText with `word` selected, and the focus.
  void select(const std::string& word) {
    set_editor_text(kText);
    driver().execute("const v = document.querySelector('.editor-host').editorView; const at = v.state.doc.toString().indexOf(arguments[0]);"
                     "v.focus(); v.dispatch({selection: {anchor: at, head: at + arguments[0].length}});",
                     {word});
    next_frames();
  }
  std::string active() {
    return driver().execute("const a = document.activeElement; return a ? a.outerHTML.slice(0, 120) : 'none';").get<std::string>();
  }
  bool focus_in(const std::string& css) {
    return wait_for("const a = document.activeElement; return !!a && !!a.closest(arguments[0]);", kWaitLimit, {css}) == true;
  }
  fs::path file() { return fs::path(app->data) / "Projects" / "Harbour.velmora" / disk_path_of(g.doc); }
};

// WebKit keeps the page's selection in the editor when the focus goes to a button or a dialog,
// and types what is pressed there into it: each of these put the focus outside the text, and a
// letter and a Backspace pressed then leave the text and its selection as they were.
TEST_F(Focus, KeysPressedOutsideTheTextNeverReplaceItsSelection) {
  ASSERT_TRUE(create_project("Harbour"));
  g.doc = open_new_document();
  ASSERT_FALSE(g.doc.empty());
  // The dialog and the panel grow when their answer comes (the figures, the words found), which
  // moves the buttons under a click aimed before it: each is clicked once its answer is shown.
  constexpr const char* kCounted = "const b = document.getElementById('stats-recount'); return !!b && !b.disabled;";
  constexpr const char* kLookedUp = "return !!document.getElementById('thesaurus') && !document.querySelector('#thesaurus p.faint');";
  struct Case {
    const char* what;
    bool thesaurus;                   // opened first with Ctrl+Shift+Y, from the text
    std::vector<const char*> clicks;  // with the mouse, in turn
    const char* answered;             // the page holds still for the next click
    const char* closer;
    const char* closed;
  };
  for (const Case& c :
       {Case{"the statistics dialog, opened with the mouse", false, {"#open-statistics"}, kCounted,
             "#statistics-dialog .dialog-head button", "return !document.getElementById('statistics-dialog');"},
        Case{"its Recount button, which lets the focus go while it counts", false, {"#open-statistics", "#stats-recount"}, kCounted,
             "#statistics-dialog .dialog-head button", "return !document.getElementById('statistics-dialog');"},
        Case{"the thesaurus panel's Look up button", true, {"#thesaurus-look-up"}, kLookedUp, "#thesaurus-close",
             "return !document.getElementById('thesaurus');"},
        Case{"a toggle of the top bar", false, {"#toggle-typewriter"}, "return true;", "#toggle-typewriter",
             "return document.getElementById('toggle-typewriter').getAttribute('aria-pressed') === 'false';"}}) {
    SCOPED_TRACE(c.what);
    select("lamp");
    if (c.thesaurus) press("y", {kCtrl, kShift});
    for (std::size_t i = 0; i < c.clicks.size(); ++i) {
      if (i > 0) ASSERT_TRUE(wait_for(c.answered) == true) << "before " << c.clicks[i];
      ASSERT_TRUE(shown(c.clicks[i]));
      click(c.clicks[i]);
    }
    next_frames();
    const std::string where = active();
    press("x");
    press(kBackspace);
    next_frames();
    EXPECT_EQ(editor_text(), kText) << "focus on " << where;
    EXPECT_EQ(editor_selection(), "lamp");
    ASSERT_TRUE(wait_for(c.answered) == true) << "before " << c.closer;
    click(c.closer);
    ASSERT_TRUE(wait_for(c.closed) == true) << c.closer;
  }
  ASSERT_TRUE(wait_saved());
  EXPECT_EQ(body_of(read_text(file())), std::string(kText) + "\n");
}

// Opened from the text by keyboard, each closes with Escape and gives the focus back to the text
// with the writer's selection, so the next letter typed replaces it as it would have before.
// The page is kept busy for a moment each time the text takes the focus, as under load: WebKit
// puts the caret at the start of a text focused while the page's selection is elsewhere, and the
// editor, hearing of it late, took that for the writer's own move.
TEST_F(Focus, EscapeGivesTheFocusBackToTheTextWithItsSelection) {
  ASSERT_FALSE(g.doc.empty());
  driver().execute("window.busyOnFocus = (e) => { if (!e.target.closest || !e.target.closest('.cm-content')) return;"
                   "  const until = Date.now() + 300; while (Date.now() < until); };"
                   "document.addEventListener('focusin', window.busyOnFocus);");
  struct Case {
    const char* what;
    const char* key;
    std::vector<std::string> modifiers;
    const char* palette;  // a command run from the palette instead of the key, or ""
    const char* palette_title;
    const char* shown;    // where the focus is while it is open
  };
  for (const Case& c : {Case{"project settings from the palette", "", {}, "settings.projectSettings", "Project settings", "#project-settings"},
                        Case{"a new comment (Ctrl+Shift+M)", "m", {kCtrl, kShift}, "", "", "#comment-text"},
                        Case{"the settings place (Ctrl+,)", ",", {kCtrl}, "", "", "#settings-place"},
                        Case{"the writing settings from the palette", "", {}, "view.writing", "Writing settings", "#writing-panel"}}) {
    SCOPED_TRACE(c.what);
    select("keeper");
    if (*c.palette != '\0') {
      press("k", {kCtrl});
      ASSERT_TRUE(shown("#palette-input"));
      type("#palette-input", c.palette_title);
      ASSERT_EQ(wait_for("const a = document.querySelector('#palette-list li.active'); return a && a.dataset.id === arguments[0] ? true : a && a.dataset.id;",
                         kWaitLimit, {c.palette}),
                true);
      press(kEnter);
    } else {
      press(c.key, c.modifiers);
    }
    ASSERT_TRUE(focus_in(c.shown)) << active();
    press(kEscape);
    EXPECT_TRUE(focus_in(".cm-content")) << active();
    EXPECT_EQ(editor_selection(), "keeper");
    press("y");
    EXPECT_EQ(editor_text(), "The y lit the lamp at dusk.");
  }
  driver().execute("document.removeEventListener('focusin', window.busyOnFocus);");
}

// The document's find bar: Enter on its Next button moves to the next match and keeps the
// focus on the button, so a second Enter goes on to the one after instead of replacing the
// match selected in the text with a new line.
TEST_F(Focus, TheFindBarsButtonsKeepTheFocus) {
  ASSERT_FALSE(g.doc.empty());
  select("keeper");
  press("f", {kCtrl});
  ASSERT_TRUE(focus_in("#search-field"));
  driver().execute("const f = document.getElementById('search-field'); f.value = ''; f.dispatchEvent(new Event('input', {bubbles: true}));");
  for (const char* k : {"t", "h", "e"}) press(k);
  ASSERT_TRUE(wait_for("return document.getElementById('find-count').textContent.includes(' of ');") == true);
  for (const char* label : {"Next match (Enter)", "Previous match (Shift+Enter)"}) {
    SCOPED_TRACE(label);
    driver().execute("document.getElementById('search-field').focus();");
    for (int i = 0; i < 6 && driver().execute("return document.activeElement.getAttribute('aria-label');") != label; ++i) press(kTab);
    ASSERT_EQ(driver().execute("return document.activeElement.getAttribute('aria-label');"), label);
    for (int i = 0; i < 3; ++i) {
      press(kEnter);
      next_frames();
      EXPECT_EQ(driver().execute("return document.activeElement.getAttribute('aria-label');"), label) << "Enter " << i + 1;
      EXPECT_EQ(editor_text(), kText) << "Enter " << i + 1;
      EXPECT_EQ(editor_selection().size(), 3u) << editor_selection();
    }
  }
  press(kEscape);
  EXPECT_TRUE(focus_in(".cm-content")) << active();
}

// The thesaurus panel stays open under a dialog opened over it: Escape closes the dialog alone,
// and a second Escape the panel.
TEST_F(Focus, OneEscapeClosesOneLayer) {
  ASSERT_FALSE(g.doc.empty());
  select("lamp");
  press("y", {kCtrl, kShift});
  ASSERT_TRUE(shown("#thesaurus"));
  click("#open-statistics");
  ASSERT_TRUE(focus_in("#statistics-dialog"));
  press(kEscape);
  EXPECT_TRUE(gone("#statistics-dialog"));
  EXPECT_TRUE(shown("#thesaurus"));
  driver().execute("document.querySelector('.editor-host').editorView.focus();");
  press(kEscape);
  EXPECT_TRUE(gone("#thesaurus"));
  EXPECT_EQ(editor_text(), kText);
}

// A dialog keeps the page's shortcuts from the work behind it: Ctrl+N pressed in the statistics
// dialog made a document there and moved the focus into its text, under the dialog.
TEST_F(Focus, ThePagesShortcutsWaitWhileADialogIsOpen) {
  ASSERT_FALSE(g.doc.empty());
  select("lamp");
  const std::string count = "return document.querySelectorAll('#binder-tree [role=treeitem][data-kind=document]').length;";
  const Json before = driver().execute(count);
  click("#open-statistics");
  ASSERT_TRUE(focus_in("#statistics-dialog"));
  press("n", {kCtrl});
  press("b", {kCtrl, kShift});
  next_frames();
  EXPECT_TRUE(focus_in("#statistics-dialog")) << active();
  EXPECT_EQ(driver().execute(count), before);
  EXPECT_TRUE(shown("#binder-tree"));
  press(kEscape);
  EXPECT_TRUE(gone("#statistics-dialog"));
  EXPECT_EQ(editor_text(), kText);
}

}  // namespace
}  // namespace velmora::e2e
