// The interface's chrome in the real application: the top bar on one row in both languages, the
// settings place opening each of its sections (and from the palette), the word target's progress
// in the status bar, find and replace in the document with the file on disk following, and the
// background's dialog reached by keyboard. One launch with a fresh application-data folder;
// the tests run in order on one project.
// Screenshots go to the build folder's e2e-artefacts/.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <vector>

#include "suite_app.hpp"

namespace velmora::e2e {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

struct Shared {
  fs::path root;
  std::string doc_ulid;
} g;

// The rows the top bar's visible items stand on: their vertical centres, grouped within 4 px,
// and whether every item lies inside the bar (nothing cut off at its right edge).
constexpr const char* kTopBarRows = R"(
  const bar = document.querySelector('.top-bar');
  const b = bar.getBoundingClientRect();
  const items = [...bar.querySelectorAll(':scope > *, :scope .project-tools > *, :scope .mode-toggles > *, :scope .top-bar-item > *')]
    .filter((e) => !e.matches('.spacer, .project-tools, .mode-toggles, .top-bar-item'))
    .map((e) => e.getBoundingClientRect()).filter((r) => r.width > 0 && r.height > 0);
  const centres = [];
  for (const r of items) {
    const c = r.top + r.height / 2;
    if (!centres.some((x) => Math.abs(x - c) <= 4)) centres.push(c);
  }
  const inside = items.every((r) => r.left >= b.left - 1 && r.right <= b.right + 1);
  return {rows: centres.length, inside, items: items.length, height: b.height, scroll: bar.scrollWidth <= bar.clientWidth + 1,
          width: window.innerWidth};
)";

class Chrome : public SuiteApp<Chrome> {
 protected:
  // Shown or not, for elements that stay in the page while hidden (the settings place).
  bool visible(const std::string& css) {
    return wait_for("const e = document.querySelector(arguments[0]); return !!e && e.getClientRects().length > 0;", kWaitLimit, {css}) == true;
  }
  bool hidden(const std::string& css) {
    return wait_for("const e = document.querySelector(arguments[0]); return !e || e.getClientRects().length === 0;", kWaitLimit, {css}) == true;
  }
  bool focused(const std::string& id) {
    return wait_for("return !!document.activeElement && document.activeElement.id === arguments[0];", kWaitLimit, {id}) == true;
  }
  // Until the element's box has stayed put for a moment (a list filling in above it).
  bool settled(const std::string& css) {
    Json last;
    return eventually([&] {
      Json now = driver().execute(
          "const e = document.querySelector(arguments[0]); if (!e) return null; const r = e.getBoundingClientRect();"
          "return [r.x, r.y, r.width, r.height];", {css});
      bool same = !now.is_null() && now == last;
      last = now;
      if (!same) std::this_thread::sleep_for(300ms);
      return same;
    });
  }
  // The interface language, applied once the Settings button reads in it.
  void speak(const std::string& l) {
    set_locale(l);
    wait_for("return document.querySelector('#open-settings .label').textContent === arguments[0];", kWaitLimit,
             {l == "es" ? "Ajustes" : "Settings"});
  }
  void resize(int width, int height) {
    driver().command("POST", "/window/rect", {{"width", width}, {"height", height}});
    wait_for("return Math.abs(window.innerWidth - arguments[0]) <= 16;", 5s, {width});
    next_frames();  // the bar's resize observer refits it on the next frame
  }
  void shot(const std::string& name) { screenshot("chrome-" + name); }
  // Closes the settings place if it is open, by its own close button.
  void close_place() {
    if (driver().execute("return !document.getElementById('settings-place').hidden;") == true) click("#settings-place .place-head button");
    ASSERT_TRUE(hidden("#settings-place"));
  }
};

TEST_F(Chrome, TheTopBarIsOneRowInBothLanguagesAt1280AndAt900) {
  ASSERT_TRUE(create_project("The Lighthouse Keeper's Long Winter"));
  g.root = fs::path(app->data) / "Projects" / "The Lighthouse Keeper's Long Winter.velmora";
  g.doc_ulid = open_new_document();
  ASSERT_FALSE(g.doc_ulid.empty());

  struct Case {
    const char* locale;
    int width;
  };
  for (const Case c : {Case{"en", 1280}, Case{"es", 1280}, Case{"es", 900}, Case{"en", 900}}) {
    SCOPED_TRACE(std::string(c.locale) + " at " + std::to_string(c.width));
    speak(c.locale);
    resize(c.width, 800);
    Json m = driver().execute(kTopBarRows);
    EXPECT_EQ(m["rows"], 1) << m.dump();
    EXPECT_EQ(m["inside"], true) << m.dump();
    EXPECT_EQ(m["scroll"], true) << m.dump();
    EXPECT_LT(m["height"].get<double>(), 48) << m.dump();
    EXPECT_GE(m["items"].get<int>(), 12) << m.dump();
    shot(std::string("top-bar-") + c.locale + "-" + std::to_string(c.width));
  }
  // The home screen's bar too.
  click("#go-home");
  ASSERT_TRUE(wait_for("return !!document.getElementById('new-project-name');") == true);
  for (const char* l : {"es", "en"}) {
    speak(l);
    Json m = driver().execute(kTopBarRows);
    EXPECT_EQ(m["rows"], 1) << l << " " << m.dump();
    shot(std::string("home-") + l);
  }
  resize(1280, 800);
  // Back into the project for the tests that follow.
  click(".project-list .project");
  ASSERT_TRUE(wait_for("return !!document.getElementById('project-name');") == true);
  click("[role=treeitem][data-ulid='" + g.doc_ulid + "']");
  ASSERT_TRUE(wait_for("return document.getElementById('editor').dataset.ulid === arguments[0];", kWaitLimit, {g.doc_ulid}) == true);
}

TEST_F(Chrome, TheSettingsPlaceOpensEachSection) {
  ASSERT_FALSE(g.doc_ulid.empty());
  speak("en");
  // Appearance: the theme and the interface language, in the sheet.
  click("#open-settings");
  ASSERT_TRUE(visible("#settings-place"));
  EXPECT_EQ(driver().execute("return document.getElementById('open-settings').getAttribute('aria-expanded');"), "true");
  EXPECT_TRUE(visible("#settings-place #theme"));
  EXPECT_TRUE(visible("#settings-place #locale"));
  EXPECT_EQ(driver().execute("return [...document.querySelectorAll('#settings-place .place-row')].map((r) => r.dataset.section);"),
            (Json::array({"appearance", "projectSettings", "dictionaries", "thesaurus", "languageTools", "grammar", "assistant", "sync"})));
  // Grammar and Cloud sync unfold in the sheet with their status.
  click("#settings-place [data-section=grammar] summary");
  EXPECT_TRUE(visible("#grammar-status"));
  click("#settings-place [data-section=sync] summary");
  EXPECT_TRUE(visible("#sync-status"));
  shot("settings-en");
  // The assistant's dialog opens over the sheet, which is still there when it closes.
  click("#open-assistant-settings");
  EXPECT_TRUE(visible("#assistant-settings"));
  // Its catalogue arrives after it shows and moves the button down: click where it settles.
  EXPECT_TRUE(settled("#assistant-close"));
  click("#assistant-close");
  EXPECT_TRUE(hidden("#assistant-settings"));
  EXPECT_TRUE(visible("#settings-place"));

  // The dialogs take over from the sheet; closed, they give the focus back to Settings.
  struct Dialog {
    const char* opener;
    const char* dialog;
    const char* close;
  };
  for (const Dialog d : {Dialog{"#open-dictionaries", "#dictionaries", "#dictionaries-close"},
                         Dialog{"#open-language-tools", "#language-tools", "#language-tools-close"},
                         Dialog{"#settings-project-settings", "#project-settings", "#project-settings .dialog-head button"}}) {
    SCOPED_TRACE(d.opener);
    if (driver().execute("return document.getElementById('settings-place').hidden;") == true) click("#open-settings");
    click(d.opener);
    EXPECT_TRUE(visible(d.dialog));
    EXPECT_TRUE(hidden("#settings-place"));
    EXPECT_TRUE(settled(d.close));  // the dialogs fill in their lists after they show
    click(d.close);
    EXPECT_TRUE(hidden(d.dialog));
    EXPECT_TRUE(focused("open-settings"));
  }
  // The thesaurus looks up the word at the cursor.
  driver().execute("const v = document.querySelector('.editor-host').editorView; v.dispatch({changes: {from: 0, insert: 'Quiet '}, selection: {anchor: 2}});");
  click("#open-settings");
  click("#open-thesaurus");
  EXPECT_TRUE(visible("#thesaurus"));
  EXPECT_EQ(driver().execute("return document.getElementById('thesaurus-word').value;"), "Quiet");
  chord("#thesaurus-word", {}, kEscape);
  EXPECT_TRUE(hidden("#thesaurus"));

  // Escape closes the sheet and the focus goes back to its button.
  click("#open-settings");
  ASSERT_TRUE(visible("#settings-place"));
  chord("#settings-place select", {}, kEscape);
  EXPECT_TRUE(hidden("#settings-place"));
  EXPECT_TRUE(focused("open-settings")) << driver().execute("return document.activeElement.outerHTML.slice(0, 120);").dump();

  // From the palette: "Settings: Language tools".
  chord(".cm-content", {kCtrl}, "k");
  ASSERT_TRUE(visible("#palette-input"));
  type("#palette-input", "Settings: Language tools");
  ASSERT_TRUE(wait_for("const a = document.querySelector('#palette-list li.active'); return a ? a.textContent : null;")
                  .get<std::string>()
                  .find("Language tools") != std::string::npos);
  chord("#palette-input", {}, kEnter);
  EXPECT_TRUE(visible("#language-tools"));
  EXPECT_TRUE(settled("#language-tools-close"));
  click("#language-tools-close");

  // In Spanish, the same sheet.
  speak("es");
  click("#open-settings");
  ASSERT_TRUE(visible("#settings-place"));
  EXPECT_EQ(text_of("#settings-place-title"), "Ajustes");
  EXPECT_EQ(text_of("#open-language-tools"), "Herramientas de idioma");
  shot("settings-es");
  set_value("#theme", "dark");
  shot("settings-es-dark");
  set_value("#theme", "light");
  close_place();
  speak("en");
}

TEST_F(Chrome, TheStatusBarShowsTheWordTargetsProgressInTheLocalesForms) {
  ASSERT_FALSE(g.doc_ulid.empty());
  driver().execute(
      "const v = document.querySelector('.editor-host').editorView; const text = 'One two three four five.';"
      "v.dispatch({changes: {from: 0, to: v.state.doc.length, insert: text}, selection: {anchor: text.length}});");
  ASSERT_TRUE(wait_saved());
  EXPECT_TRUE(hidden("#word-target")) << "no target, no progress";
  click("#open-project-settings");
  ASSERT_TRUE(visible("#settings-word-target"));
  set_value("#settings-word-target", "80000");
  // Six weeks from today.
  const auto day = std::chrono::year_month_day(std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now()) + std::chrono::days(42));
  char deadline[16];
  std::snprintf(deadline, sizeof deadline, "%04d-%02u-%02u", static_cast<int>(day.year()), static_cast<unsigned>(day.month()),
                static_cast<unsigned>(day.day()));
  set_value("#settings-deadline", deadline);
  click("#settings-save");
  ASSERT_TRUE(hidden("#project-settings"));
  // The files' count arrives, then typing moves it at once.
  EXPECT_TRUE(wait_for("const e = document.getElementById('word-target'); return !!e && e.textContent.startsWith('5 / 80,000 words · 0%');") == true)
      << text_of("#word-target");
  EXPECT_NE(text_of("#word-target").find("days left"), std::string::npos) << text_of("#word-target");
  // Typed at the end of the text (the caret put there with the editor focused first).
  driver().execute("const v = document.querySelector('.editor-host').editorView; v.focus(); v.dispatch({selection: {anchor: v.state.doc.length}});");
  type(".cm-content", " Six seven");
  EXPECT_TRUE(wait_for("return document.getElementById('word-target').textContent.startsWith('7 / 80,000 words');") == true)
      << text_of("#word-target") << " | " << editor_text();
  shot("progress-en");
  speak("es");
  EXPECT_TRUE(wait_for("return /^7 \\/ 80\\.000 palabras · 0\\s%/.test(document.getElementById('word-target').textContent);") == true)
      << text_of("#word-target");
  EXPECT_NE(text_of("#word-target").find("quedan"), std::string::npos) << text_of("#word-target");
  shot("progress-es");
  speak("en");
  ASSERT_TRUE(wait_saved());
  // Saved and counted again from the files: the same figure.
  std::this_thread::sleep_for(1500ms);  // the recount's debounce: nothing to poll for, the figure stays
  EXPECT_TRUE(wait_for("return document.getElementById('word-target').textContent.startsWith('7 / 80,000 words');") == true)
      << text_of("#word-target");
}

TEST_F(Chrome, FindAndReplaceReplacesAWordAndTheFileFollowsWithItsMarkersIntact) {
  ASSERT_FALSE(g.doc_ulid.empty());
  const std::string body = "The cat sat. The cat ran.<!--wl:cat--> A cat!";
  set_editor_text(body);
  ASSERT_TRUE(wait_saved());
  // Ctrl+H: the find bar of the document with its replace row.
  chord(".cm-content", {kCtrl}, "h");
  ASSERT_TRUE(visible("#search-panel.in-document"));
  ASSERT_TRUE(visible("#replace-field"));
  set_value("#search-field", "cat");
  EXPECT_TRUE(wait_for("return document.getElementById('find-count').textContent.includes('4');") == true) << text_of("#find-count");
  type("#replace-field", "dog");
  // The bar and its replace row stand over the editor, clear of the inspector's fields, and the
  // text starts below them.
  EXPECT_TRUE(wait_for("const i = document.querySelector('.inspector').getBoundingClientRect();"
                       "const bars = ['#search-panel', '.replace-row'].map((c) => document.querySelector(c).getBoundingClientRect());"
                       "const line = document.querySelector('.cm-line').getBoundingClientRect();"
                       "return bars.every((b) => b.right <= i.left && b.bottom <= line.top);") == true)
      << driver().execute("return [...document.querySelectorAll('#search-panel, .replace-row, .inspector, .cm-line')].map((e) => e.getBoundingClientRect().toJSON());");
  shot("replace-en");
  click("#replace-one");
  EXPECT_EQ(editor_text(), "The dog sat. The cat ran.<!--wl:cat--> A cat!");
  click("#replace-all");
  // The word link's marker is left as it was.
  EXPECT_EQ(editor_text(), "The dog sat. The dog ran.<!--wl:cat--> A dog!");
  EXPECT_NE(text_of("#replace-verdict").find("left as they are"), std::string::npos) << text_of("#replace-verdict");
  ASSERT_TRUE(wait_saved());
  fs::path file = g.root / disk_path_of(g.doc_ulid);
  EXPECT_TRUE(eventually([&] { return read_text(file).find("The dog sat. The dog ran.<!--wl:cat--> A dog!") != std::string::npos; }))
      << read_text(file);
  // Undo takes the replacement back, as any edit.
  chord(".cm-content", {kCtrl}, "z");
  EXPECT_EQ(editor_text(), "The dog sat. The cat ran.<!--wl:cat--> A cat!");
  ASSERT_TRUE(wait_saved());
  EXPECT_TRUE(eventually([&] { return read_text(file).find("The dog sat. The cat ran.<!--wl:cat--> A cat!") != std::string::npos; }))
      << read_text(file);

  // Ctrl+F finds; the replace row waits folded under the find bar, a button away.
  chord("#search-field", {}, kEscape);
  ASSERT_TRUE(hidden("#search-panel"));
  chord(".cm-content", {kCtrl}, "f");
  ASSERT_TRUE(visible("#replace-toggle"));
  shot("find-en");
  click("#replace-toggle");
  EXPECT_TRUE(focused("replace-field"));
  chord("#replace-field", {}, kEscape);
  EXPECT_TRUE(hidden("#search-panel"));

  speak("es");
  chord(".cm-content", {kCtrl}, "h");
  ASSERT_TRUE(visible("#replace-field"));
  EXPECT_EQ(text_of("#replace-all"), "Reemplazar todo");
  shot("replace-es");
  chord("#replace-field", {}, kEscape);
  EXPECT_TRUE(hidden("#search-panel"));
  speak("en");
}

// The background's dialog, opened from the palette by keyboard alone, takes the focus, and
// Escape closes it and gives the focus back to the text; typing meanwhile never lands in the
// manuscript behind it.
TEST_F(Chrome, TheBackgroundDialogFromThePaletteTakesTheKeyboard) {
  ASSERT_FALSE(g.doc_ulid.empty());
  speak("en");
  const std::string before = editor_text();
  chord(".cm-content", {kCtrl}, "k");
  ASSERT_TRUE(visible("#palette-input"));
  type("#palette-input", "Distraction-free background");
  ASSERT_TRUE(wait_for("const a = document.querySelector('#palette-list li.active'); return !!a && a.dataset.id === 'view.background';") == true);
  chord("#palette-input", {}, kEnter);
  ASSERT_TRUE(visible("#background-dialog"));
  EXPECT_TRUE(wait_for("return document.getElementById('background-dialog').contains(document.activeElement);") == true)
      << driver().execute("return document.activeElement.outerHTML.slice(0, 120);").dump();
  // Typed, it goes into the dialog's address field.
  press("x");
  EXPECT_EQ(editor_text(), before);
  EXPECT_EQ(driver().execute("return document.getElementById('background-url').value;"), "x");
  press(kEscape);
  EXPECT_TRUE(hidden("#background-dialog"));
  // Back in the text the palette was called from.
  EXPECT_TRUE(wait_for("return !!document.activeElement && !!document.activeElement.closest('.cm-content');") == true)
      << driver().execute("return document.activeElement.outerHTML.slice(0, 120);").dump();
}

}  // namespace
}  // namespace velmora::e2e
