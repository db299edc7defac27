// The writer's project tools in the real application: search (the project and the open
// document), comments with replies, resolving and orphans, the project settings form, the
// statistics of a known text, the story bible in the binder, both languages. One launch with a
// fresh application-data folder; the tests run in order on one project. Screenshots go to the
// build folder's e2e-artefacts/.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>
#include <vector>

#include "driving.hpp"

namespace velmora::e2e {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// One session serves every test below, so the project, the documents, the settings and the open
// document carry over from test to test. The order matters: each test starts from what the earlier
// ones left in the application and on disk.
std::unique_ptr<AppSession> g_app;
// Filled by the first test. Later tests that need it assert first that the field they use is not
// empty, so they stop at once, with a clear cause, when the project or its first document was
// never made.
struct Shared {
  fs::path root;
  std::string doc_ulid;
} g;

class Tools : public Driving {
 public:
  // Runs once for the suite, not before each test: a test that changes the language or the theme
  // has to put it back itself.
  static void SetUpTestSuite() { g_app = AppSession::start(VELMORA_PATH); }
  static void TearDownTestSuite() { g_app.reset(); }

 protected:
  WebDriver& driver() override { return *g_app->driver; }

  // A new document in the manuscript, opened, with `text` typed and saved.
  std::string new_document_with(const std::string& text) {
    // An empty answer means that no document was opened, and callers assert on that. The wait for
    // the save comes before the return, so a caller may go on to search or count the text.
    const std::string ulid = open_new_document();
    if (ulid.empty()) return {};
    type(".cm-content", text);
    wait_saved();
    return ulid;
  }
};

TEST_F(Tools, ASentenceTypedIsFoundBySearchAndOpenedAtItsMatch) {
  type("#new-project-name", "Lighthouse");
  click("#new-project-create");
  ASSERT_EQ(wait_for("const h = document.getElementById('project-name'); return h ? h.textContent : null;"), "Lighthouse");
  // The folder takes the project's name with the .velmora ending; the later tests read
  // project.json, the comment store and the documents under it.
  g.root = fs::path(g_app->data) / "Projects" / "Lighthouse.velmora";
  // The wording is counted on below: "Gulls" stands in it once, and "the", in either case, three
  // times (The keeper, the lamp, the rocks).
  g.doc_ulid = new_document_with("The keeper lit the lamp at dusk. Gulls circled the rocks.");
  ASSERT_FALSE(g.doc_ulid.empty());
  // The second document takes over the editor, so the click on the hit really has to bring the
  // first one back. It has no word beginning with "gull", which is why exactly one hit is
  // expected.
  std::string other = new_document_with("Nothing about the sea here.");
  ASSERT_FALSE(other.empty());

  // The project search, from its shortcut (Ctrl+Shift+G) in the editor.
  chord(".cm-content", {kCtrl, kShift}, "G");
  // The focus is waited for, so that the keys that follow go to the search field and not into the
  // manuscript.
  ASSERT_TRUE(wait_for("return document.activeElement && document.activeElement.id === 'search-field';") == true);
  // The star stands for the rest of the word: "gull*" has to find "Gulls", across the difference
  // in case too.
  type("#search-field", "gull*");
  std::string hit = "#search-results .hit[data-ulid='" + g.doc_ulid + "']";
  ASSERT_TRUE(wait_for("return !!document.querySelector(arguments[0]);", 10s, {hit}) == true) << text_of("#search-panel");
  EXPECT_EQ(driver().execute("return document.querySelectorAll('#search-results .hit').length;"), 1);
  // Only the marks become markup: the snippet's mark holds the matched word.
  EXPECT_EQ(text_of(hit + " mark"), "Gulls");
  screenshot("search-project");

  click(hit);
  // The document must be the open one before its selection means anything; the selection may come
  // a little later, so it is polled for.
  ASSERT_TRUE(wait_for("return document.getElementById('editor').dataset.ulid === arguments[0];", 10s, {g.doc_ulid}) == true);
  EXPECT_TRUE(eventually([&] { return editor_selection() == "Gulls"; })) << editor_selection();

  // A newer query's results replace the older ones; nothing found says so.
  click("#open-search");
  // The field is emptied first because typing adds to what it holds, and the earlier query would
  // otherwise run into the new one.
  set_value("#search-field", "");
  type("#search-field", "lighthousekeeperzzz");
  EXPECT_TRUE(wait_for("return !!document.getElementById('search-none');") == true) << text_of("#search-panel");

  // Ctrl+F finds in the open document and selects each match in turn.
  driver().execute("document.getElementById('search-close').click();");
  chord(".cm-content", {kCtrl}, "f");
  ASSERT_TRUE(wait_for("return document.activeElement && document.activeElement.id === 'search-field';") == true);
  set_value("#search-field", "");
  type("#search-field", "the");
  // Three matches belong to the first document, opened by the click on the hit; the second
  // document holds "the" only once. The count thus also shows which text is being searched.
  EXPECT_TRUE(eventually([&] { return text_of("#find-count") == "1 of 3"; })) << text_of("#find-count");
  type("#search-field", kEnter);
  EXPECT_TRUE(eventually([&] { return text_of("#find-count") == "2 of 3"; })) << text_of("#find-count");
  // The case tells the matches apart: the first is "The" at the start of the text, the second the
  // lower-case "the" before "lamp". A selection that had not moved on would fail here.
  EXPECT_EQ(editor_selection(), "the");
  screenshot("search-document");
  type("#search-field", kEscape);
  EXPECT_TRUE(wait_for("return !document.getElementById('search-panel');") == true);
}

TEST_F(Tools, ACommentIsAnchoredRepliedResolvedAndStoredOnDisk) {
  ASSERT_FALSE(g.doc_ulid.empty());
  click("#binder-tree [role=treeitem][data-ulid='" + g.doc_ulid + "']");
  ASSERT_TRUE(wait_for("return document.getElementById('editor').dataset.ulid === arguments[0];", 10s, {g.doc_ulid}) == true);
  // The selection is set by document offsets: "The keeper " is 11 characters long and the passage
  // 12, so it runs from 11 to 23.
  driver().execute(
      "const v = document.querySelector('.editor-host').editorView; const d = v.state.doc.toString();"
      "const at = d.indexOf('lit the lamp'); v.dispatch({selection: {anchor: at, head: at + 'lit the lamp'.length}});");
  // Ctrl+Shift+M, the menu's Add Comment.
  chord(".cm-content", {kCtrl, kShift}, "M");
  ASSERT_TRUE(wait_for("return !!document.getElementById('comment-text');") == true) << text_of(".toasts");
  type("#comment-text", "Too quiet for an opening?");
  click("#comment-save");
  ASSERT_TRUE(wait_for("return !!document.querySelector('#comments .thread');") == true) << text_of(".toasts");

  // The anchor is in the document's file, the comment in its store.
  std::string file = g.root / disk_path_of(g.doc_ulid);
  // The file is read afresh on each try, as the save follows the click in its own time. The
  // passage must stand directly between the end of the opening marker and the start of the closing
  // one, with nothing of it lost.
  EXPECT_TRUE(eventually([&] { return read_text(file).find("-->lit the lamp<!--/c:") != std::string::npos; })) << read_text(file);
  // Each document's comments have a file of their own, named by the document's id and not by its
  // title or path.
  fs::path store = g.root / ".velmora" / "comments" / (g.doc_ulid + ".json");
  ASSERT_TRUE(eventually([&] { return fs::exists(store); }));
  std::string json = read_text(store);
  // The search is for the literal JSON text, so it depends on the single space after the colon as
  // well as on the key and the value.
  EXPECT_NE(json.find("\"quote\": \"lit the lamp\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"text\": \"Too quiet for an opening?\""), std::string::npos) << json;
  EXPECT_TRUE(wait_for("return !!document.querySelector('.cm-comment');") == true);
  // The highlight covers the passage alone; the markers around it in the text are not part of it.
  EXPECT_EQ(text_of(".cm-comment"), "lit the lamp");

  click("#comments .thread .reply-open");
  type("#comments .thread .reply-text", "Keep it: the quiet is the point.");
  click("#comments .thread .reply-send");
  EXPECT_TRUE(eventually([&] { return read_text(store).find("Keep it: the quiet is the point.") != std::string::npos; }));
  // Two entries: the comment itself and its one reply.
  EXPECT_TRUE(wait_for("return document.querySelectorAll('#comments .thread .entry').length === 2;") == true);
  screenshot("comments");

  click("#comments .thread .resolve");
  EXPECT_TRUE(eventually([&] { return read_text(store).find("\"resolved\": true") != std::string::npos; })) << read_text(store);
  EXPECT_TRUE(wait_for("return !!document.querySelector('.cm-comment-resolved');") == true);

  // The passage deleted: the comment is orphaned, on disk and shown apart.
  driver().execute(
      "const v = document.querySelector('.editor-host').editorView; const d = v.state.doc.toString();"
      "const at = d.indexOf('lit the lamp'); v.dispatch({changes: {from: at, to: at + 'lit the lamp'.length}});");
  EXPECT_TRUE(eventually([&] { return read_text(store).find("\"orphaned\": true") != std::string::npos; })) << read_text(store);
  EXPECT_TRUE(wait_for("return !!document.querySelector('#orphaned-comments .thread');") == true);
  // Written again between its markers, it is anchored again.
  driver().execute(
      "const v = document.querySelector('.editor-host').editorView; const d = v.state.doc.toString();"
      "const at = d.indexOf('<!--/c:'); v.dispatch({changes: {from: at, insert: 'lit the lamp'}});");
  // With the passage deleted the two markers stood side by side, so inserting in front of the
  // closing one puts the words back between them. The flag must return to false in the store, not
  // just in the panel.
  EXPECT_TRUE(eventually([&] { return read_text(store).find("\"orphaned\": false") != std::string::npos; })) << read_text(store);
  // The edits made here are saved before the next test works on the same project.
  EXPECT_TRUE(wait_saved());
}

TEST_F(Tools, ALabelColourChangedInSettingsIsWrittenToProjectJson) {
  ASSERT_FALSE(g.root.empty());
  click("#open-project-settings");
  ASSERT_TRUE(wait_for("return !!document.querySelector('#settings-labels .label-color');") == true);
  // A check of the form: a word target that is no number is refused, nothing written.
  std::string before = read_text(g.root / "project.json");
  type("#settings-word-target", "many");
  click("#settings-save");
  // The selector asks for the message directly after the word target's field, so a problem shown
  // at another field does not pass.
  EXPECT_TRUE(wait_for("return !!document.querySelector('#settings-word-target + .field-problem');") == true);
  EXPECT_EQ(driver().execute("return document.getElementById('settings-word-target').value;"), "many");
  // The whole file is compared, so a refused form may not write even its valid fields.
  EXPECT_EQ(read_text(g.root / "project.json"), before);
  screenshot("settings-problem");

  // This replaces the refused "many". The statistics test later relies on this target of 20 for
  // its progress bar.
  set_value("#settings-word-target", "20");
  set_value("#settings-deadline", "2099-12-31");
  set_value("#settings-labels li:first-child .label-color", "#123456");
  click("#settings-save");
  // The form closing is the sign that the save was accepted; project.json is read only after it.
  ASSERT_TRUE(wait_for("return !document.getElementById('project-settings');") == true) << text_of("#project-settings");
  std::string after = read_text(g.root / "project.json");
  EXPECT_NE(after.find("\"#123456\""), std::string::npos) << after;
  // The target is stored as a number: the text "20" in quotes would not match.
  EXPECT_NE(after.find("\"word_target\": 20"), std::string::npos) << after;
  EXPECT_NE(after.find("2099-12-31"), std::string::npos) << after;
  // The rest of the record went back whole: the other labels, the binder nodes.
  EXPECT_NE(after.find("\"#3498db\""), std::string::npos) << after;
  EXPECT_NE(after.find(g.doc_ulid), std::string::npos) << after;
}

TEST_F(Tools, StatisticsOfAKnownTextMatchFiguresCountedByHand) {
  // The figures below come from this text: 5 + 5 words, three sentences, and two paragraphs parted
  // by the two Enter keys.
  std::string ulid = new_document_with(std::string("One two three. Four five!") + kEnter + kEnter + "Six seven eight nine ten.");
  ASSERT_FALSE(ulid.empty());
  click("#open-statistics");
  ASSERT_TRUE(wait_for("return !!document.querySelector('#stats-figures');") == true) << text_of("#statistics-dialog");
  // From the whole manuscript to chosen documents; otherwise the texts of the earlier tests would
  // be counted too.
  click("#stats-chosen");
  // Only this document: the open one is chosen first.
  ASSERT_TRUE(wait_for("const c = document.querySelectorAll('#stats-docs input:checked'); return c.length === 1 && c[0].dataset.ulid === arguments[0];",
                       10s, {ulid}) == true);
  auto figure = [&](const std::string& id) { return text_of("#stats-figures [data-figure='" + id + "'] .value"); };
  ASSERT_TRUE(eventually([&] { return figure("documentCount") == "1"; })) << text_of("#stats-figures");
  // The word count is polled for, and the figures after it are read once, as they belong to the
  // same count.
  EXPECT_TRUE(eventually([&] { return figure("wordCount") == "10"; })) << text_of("#stats-figures");
  EXPECT_EQ(figure("sentenceCount"), "3");
  EXPECT_EQ(figure("paragraphCount"), "2");
  // Without spaces, punctuation included: 12 for "One two three.", 9 for "Four five!" and 21 for
  // the second paragraph make 42.
  EXPECT_EQ(figure("charCountNoSpaces"), "42") << editor_text();
  EXPECT_EQ(text_of("[data-figure='paperbackPages']"), "1");
  // (10 × 60 + 124) div 250 = 2 seconds.
  EXPECT_EQ(driver().execute("return document.querySelector(\"[data-figure='readingTimeSeconds']\").dataset.seconds;"), "2");
  EXPECT_EQ(driver().execute("return document.querySelectorAll('#stats-frequency li').length;"), 10);
  // All ten words occur once, so the order among equals decides: "eight" comes first in the
  // alphabet, before "five" and "four".
  EXPECT_EQ(text_of("#stats-frequency li:first-child .word"), "eight");

  // The whole manuscript: the progress toward the target of 20 words set above.
  click("#stats-whole");
  EXPECT_TRUE(wait_for("return !!document.getElementById('stats-progress');") == true) << text_of("#statistics-dialog");
  // The figures above the bar, the bar across the dialog: the backups' own progress row keeps
  // to the backups.
  EXPECT_EQ(driver().execute("const p = document.getElementById('stats-progress').getBoundingClientRect();"
                             "const b = document.querySelector('#stats-progress .bar').getBoundingClientRect();"
                             "const t = document.querySelector('#stats-progress .progress-text').getBoundingClientRect();"
                             "return b.width > p.width * 0.9 && b.top >= t.bottom;"),
            true);
  screenshot("statistics");
  // The language changes while the dialog is open, so its title has to be translated in place,
  // without reopening.
  set_locale("es");
  EXPECT_TRUE(eventually([&] { return text_of("#stats-title") == "Estadísticas"; }));
  screenshot("statistics-es");
  // Setting a value from script fires no event, so the change event is sent by hand for the page
  // to notice the new theme.
  driver().execute("const s = document.getElementById('theme'); s.value = 'sepia'; s.dispatchEvent(new Event('change', {bubbles: true}));");
  EXPECT_TRUE(wait_for("return document.documentElement.dataset.theme === 'sepia';") == true);
  screenshot("statistics-es-sepia");
  driver().execute("const s = document.getElementById('theme'); s.value = 'light'; s.dispatchEvent(new Event('change', {bubbles: true}));");
  set_locale("en");
  driver().execute("document.querySelector('#statistics-dialog').dispatchEvent(new KeyboardEvent('keydown', {key: 'Escape', bubbles: true}));");
  EXPECT_TRUE(wait_for("return !document.getElementById('statistics-dialog');") == true);
}

TEST_F(Tools, TheStoryBibleStandsApartInTheBinderAndOpensInTheEditor) {
  ASSERT_FALSE(g.root.empty());
  EXPECT_TRUE(wait_for("return !!document.querySelector('#story-bible .empty');") == true);
  click("#bible-new-entry");
  Json entry = wait_for("const r = document.querySelector('#bible-tree [role=treeitem][data-kind=document]'); return r ? r.dataset.ulid : null;");
  ASSERT_TRUE(entry.is_string()) << text_of(".toasts");
  EXPECT_TRUE(fs::is_directory(g.root / "StoryBible"));
  // The manuscript's tree does not show the story bible's folder.
  EXPECT_EQ(driver().execute("return [...document.querySelectorAll('#binder-tree .title')].some((t) => t.textContent === 'StoryBible');"), false);
  // The application's own list is asked as well as the page, so the entry's scope is checked apart
  // from how the binder draws it.
  Json listed = invoke("list_binder_meta")["value"];
  std::string scope;
  // If the entry is missing from the list, the scope stays empty and the comparison below fails.
  for (const auto& n : listed) if (n["ulid"] == entry) scope = n["scope"].get<std::string>();
  EXPECT_EQ(scope, "bible");

  click("#bible-tree [role=treeitem][data-ulid='" + entry.get<std::string>() + "']");
  // The argument list is built explicitly because the entry is already a Json value, and bare
  // braces around a single one could be taken as a copy of it instead of a list.
  ASSERT_TRUE(wait_for("return document.getElementById('editor').dataset.ulid === arguments[0];", 10s, Json::array({entry})) == true);
  type(".cm-content", "Mara, the keeper's daughter.");
  ASSERT_TRUE(wait_saved());
  std::string path = disk_path_of(entry.get<std::string>());
  // A search backwards that may only start at position 0 tests for a prefix: the entry's file must
  // lie inside the StoryBible folder.
  EXPECT_EQ(path.rfind("StoryBible/", 0), 0u) << path;
  EXPECT_NE(read_text(g.root / path).find("Mara, the keeper's daughter."), std::string::npos);
  screenshot("story-bible");
}

TEST_F(Tools, TheToolsReadWellInSpanish) {
  set_locale("es");
  EXPECT_TRUE(eventually([&] { return text_of("#bible-heading").find("Biblia narrativa") != std::string::npos; }));
  click("#binder-tree [role=treeitem][data-ulid='" + g.doc_ulid + "']");
  wait_for("return document.getElementById('editor').dataset.ulid === arguments[0];", 10s, {g.doc_ulid});
  // The comment resolved above waits under its count.
  click("#comments .more");
  EXPECT_TRUE(wait_for("return !!document.querySelector('#comments .thread.is-resolved');") == true);
  screenshot("comments-es");
  click("#open-search");
  set_value("#search-field", "");
  type("#search-field", "keeper");
  // Two texts typed by earlier tests hold the word: the first document ("The keeper lit") and the
  // story bible entry ("the keeper's daughter"). The search therefore has to cover both the
  // manuscript and the story bible.
  EXPECT_TRUE(wait_for("return document.querySelectorAll('#search-results .hit').length >= 2;") == true) << text_of("#search-panel");
  screenshot("search-es");
  driver().execute("const s = document.getElementById('theme'); s.value = 'dark'; s.dispatchEvent(new Event('change', {bubbles: true}));");
  screenshot("search-es-dark");
  driver().execute("const s = document.getElementById('theme'); s.value = 'light'; s.dispatchEvent(new Event('change', {bubbles: true}));");
  driver().execute("document.getElementById('search-close').click();");
  click("#open-project-settings");
  EXPECT_TRUE(wait_for("return !!document.querySelector('#settings-labels');") == true);
  EXPECT_NE(text_of("#settings-title").find("Ajustes del proyecto"), std::string::npos);
  screenshot("settings-es");
  driver().execute("document.querySelector('#project-settings').dispatchEvent(new KeyboardEvent('keydown', {key: 'Escape', bubbles: true}));");
  set_locale("en");
}

// Large replies, one after another (a long chapter reread, a search with long snippets): the
// window's process lives through them.
TEST_F(Tools, LargeRepliesTimeAfterTimeKeepTheWindowAlive) {
  std::string ulid = new_document_with("Long.");
  ASSERT_FALSE(ulid.empty());
  // The text goes in as one change, not key by key: the sentence has 36 characters with its
  // leading space, so 12000 of them add 432,000, above the 400,000 that each reply is checked for.
  driver().execute(
      "const v = document.querySelector('.editor-host').editorView;"
      "v.dispatch({changes: {from: v.state.doc.length, insert: ' The tide came in over the causeway.'.repeat(12000)}});");
  ASSERT_TRUE(wait_saved());
  // Each read starts only after the reply before it has arrived, so the replies come strictly one
  // after another. A short body or a failed call ends the chain with a string in place of the
  // number, which fails the comparison below and shows the reason.
  Json read = driver().execute_async(
      "const [path, done] = arguments; let n = 0;"
      "const go = () => window.__VELMORA__.invoke('read_document_cmd', {path}).then((d) => {"
      "  if (d.body.length < 400000) return done('short: ' + d.body.length);"
      "  return ++n === 60 ? done(n) : go(); }, (e) => done(JSON.stringify(e)));"
      "go();",
      Json::array({disk_path_of(ulid)}));
  EXPECT_EQ(read, 60);
  // The page must still answer and still show the same project: a page that had been reloaded
  // would be back at the home screen.
  EXPECT_EQ(driver().execute("return document.getElementById('project-name').textContent;"), "Lighthouse");
}

}  // namespace
}  // namespace velmora::e2e
