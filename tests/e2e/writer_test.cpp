// A writer's flows through the interface, in the real application: create a project, write,
// rename and move, outside edits (clean and with unsaved typing), the Spanish interface.
// One launch with a fresh application-data folder; the tests run in order on it. Screenshots
// of the main screens go to the build folder's e2e-artefacts/.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <thread>

#include "driving.hpp"

namespace velmora::e2e {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::unique_ptr<AppSession> g_app;
// What the tests learn about the project as they go.
struct Shared {
  fs::path root;
  std::string doc_ulid;
  std::string doc_path;  // project-relative
} g;

// The suite's one application, driven by its fixtures.
class WriterDriving : public Driving {
 protected:
  WebDriver& driver() override { return *g_app->driver; }
  fs::path data() { return g_app->data; }

  // A new project with one open document; answers the document's file.
  fs::path project_with_document(const std::string& name) {
    if (!create_project(name) || open_new_document().empty()) return {};
    return data() / "Projects" / (name + ".velmora") / "Untitled.md";
  }
};

class Writer : public WriterDriving {
 public:
  static void SetUpTestSuite() { g_app = AppSession::start(VELMORA_PATH); }
  static void TearDownTestSuite() { g_app.reset(); }
};

TEST_F(Writer, HomeShowsItsEmptyStatesThenCreatesAProject) {
  EXPECT_TRUE(wait_for("return !!document.querySelector('#home .empty');") == true);
  screenshot("home-empty");
  type("#new-project-name", "Moonfall");
  click("#new-project-create");
  ASSERT_EQ(wait_for("const h = document.getElementById('project-name'); return h ? h.textContent : null;"), "Moonfall");
  g.root = data() / "Projects" / "Moonfall.velmora";
  EXPECT_TRUE(fs::exists(g.root / "project.json")) << g.root;
  // The recent list is kept in recent-projects.json through the shell's store.
  std::string recent = read_text(data() / "recent-projects.json");
  EXPECT_NE(recent.find(g.root.string()), std::string::npos) << recent;
}

TEST_F(Writer, TypingIntoANewDocumentWritesTheFileWithItsFrontMatter) {
  ASSERT_FALSE(g.root.empty());
  click("#new-document");
  Json ulid = wait_for("const r = document.querySelector('[role=tree] [role=treeitem][data-kind=document]'); return r ? r.dataset.ulid : null;");
  ASSERT_TRUE(ulid.is_string());
  g.doc_ulid = ulid.get<std::string>();
  click("[role=treeitem][data-ulid='" + g.doc_ulid + "']");
  ASSERT_TRUE(wait_for("return document.getElementById('editor').dataset.ulid === arguments[0];", 10s, {g.doc_ulid}) == true);
  type(".cm-content", "The moon fell on a Tuesday.");
  type("#synopsis", "Anna sees it fall.");
  ASSERT_TRUE(wait_saved());
  g.doc_path = "Untitled.md";
  Json listed = driver().execute_async(
      "const done = arguments[0]; window.__VELMORA__.invoke('list_binder', {}).then(done, (e) => done(e));");
  for (const auto& n : listed) if (n["ulid"] == g.doc_ulid) g.doc_path = n["disk_path"].get<std::string>();
  std::string file = read_text(g.root / g.doc_path);
  EXPECT_EQ(file.rfind("---\nid: " + g.doc_ulid + "\n", 0), 0u) << file;
  EXPECT_NE(file.find("title: \"Untitled\"\n"), std::string::npos) << file;
  EXPECT_NE(file.find("synopsis: \"Anna sees it fall.\"\n"), std::string::npos) << file;
  EXPECT_NE(file.find("---\n\nThe moon fell on a Tuesday.\n"), std::string::npos) << file;
  EXPECT_NE(text_of("#word-count").find('6'), std::string::npos) << text_of("#word-count");
  screenshot("editor");
}

TEST_F(Writer, RenameAndMoveTakeTheFilesAlong) {
  ASSERT_FALSE(g.doc_ulid.empty());
  std::string row = "[role=treeitem][data-ulid='" + g.doc_ulid + "']";
  click(row);
  driver().execute(
      "const t = document.getElementById('binder-tree'); t.focus();"
      "t.dispatchEvent(new KeyboardEvent('keydown', {key: 'F2', bubbles: true}));");
  wait_for("return document.activeElement && document.activeElement.id === 'rename-field';");
  std::string field = element("#rename-field");
  driver().command("POST", "/element/" + field + "/value", {{"text", "Chapter One\xEE\x80\x87"}});  // Enter
  ASSERT_TRUE(wait_for("const r = document.querySelector(arguments[0] + ' .title'); return r && r.textContent === 'Chapter One';", 10s, {row}) == true)
      << text_of(row) << " | " << text_of(".toasts");
  EXPECT_FALSE(fs::exists(g.root / g.doc_path));
  ASSERT_TRUE(fs::exists(g.root / "Chapter One.md"));
  EXPECT_NE(read_text(g.root / "Chapter One.md").find("The moon fell on a Tuesday."), std::string::npos);

  // A folder, then the document dropped into it (the drag events a pointer would send).
  click("#new-folder");
  Json folder = wait_for("const r = document.querySelector('[role=treeitem][data-kind=folder]'); return r ? r.dataset.ulid : null;");
  ASSERT_TRUE(folder.is_string());
  driver().execute(
      "const [src, dst] = arguments; const s = document.querySelector(`[data-ulid='${src}']`);"
      "const d = document.querySelector(`[data-ulid='${dst}']`); const r = d.getBoundingClientRect();"
      "const dt = new DataTransfer(); const at = {bubbles: true, cancelable: true, dataTransfer: dt, clientX: r.left + 20, clientY: r.top + r.height / 2};"
      "s.dispatchEvent(new DragEvent('dragstart', at)); d.dispatchEvent(new DragEvent('dragover', at)); d.dispatchEvent(new DragEvent('drop', at));",
      {g.doc_ulid, folder.get<std::string>()});
  fs::path moved = g.root / "New folder" / "Chapter One.md";
  EXPECT_TRUE(eventually([&] { return fs::exists(moved); }, 10s));
  EXPECT_FALSE(fs::exists(g.root / "Chapter One.md"));
  g.doc_path = "New folder/Chapter One.md";
  // The document shown opens again at its new path; nothing went to the old one.
  EXPECT_TRUE(wait_for("return document.getElementById('editor').dataset.ulid === arguments[0];", 10s, {g.doc_ulid}) == true);
  EXPECT_EQ(text_of(".toasts"), "");
  screenshot("binder");
}

TEST_F(Writer, AnOutsideEditOfTheOpenCleanDocumentIsShown) {
  ASSERT_FALSE(g.doc_ulid.empty());
  click("[role=treeitem][data-ulid='" + g.doc_ulid + "']");
  ASSERT_TRUE(wait_for("return document.getElementById('editor').dataset.ulid === arguments[0];", 10s, {g.doc_ulid}) == true);
  ASSERT_TRUE(wait_saved());
  fs::path file = g.root / g.doc_path;
  const std::string text = read_text(file);
  const std::string head = head_of(text);
  ASSERT_FALSE(head.empty()) << text;
  write_text(file, head + "An outside program wrote this.\n");
  EXPECT_TRUE(wait_for("return document.querySelector('.cm-content').textContent.includes('An outside program wrote this.');", 10s) == true)
      << editor_text();
}

TEST_F(Writer, AnOutsideEditWithUnsavedTypingOpensTheConflictDialogAndLosesNothing) {
  ASSERT_FALSE(g.doc_ulid.empty());
  fs::path file = g.root / g.doc_path;
  const std::string text = read_text(file);
  const std::string head = head_of(text);
  ASSERT_FALSE(head.empty()) << text;
  // The writer types, and before the save an outside program writes the file.
  driver().execute("document.querySelector('.cm-content').focus();");
  type(".cm-content", " Mine too.");
  write_text(file, head + "Their version of the night.\n");
  ASSERT_TRUE(wait_for("return !!document.getElementById('conflict-dialog');", 10s) == true);
  // A read that caught the outside write half done is followed by the finished file.
  wait_for("return document.getElementById('conflict-theirs').value.includes('Their version of the night.');", 10s);
  Json theirs = driver().execute("return document.getElementById('conflict-theirs').value;");
  EXPECT_NE(theirs.get<std::string>().find("Their version of the night."), std::string::npos) << theirs;
  Json mine = driver().execute("return document.getElementById('conflict-mine').value;");
  EXPECT_NE(mine.get<std::string>().find("Mine too."), std::string::npos) << mine;
  screenshot("conflict");
  click("#conflict-keep-mine");
  ASSERT_TRUE(wait_saved());
  EXPECT_NE(read_text(file).find("Mine too."), std::string::npos) << read_text(file);
  // The file's text is set aside, and comes back on request.
  click("#restore-set-aside");
  EXPECT_TRUE(wait_for("return document.querySelector('.cm-content').textContent.includes('Their version of the night.');") == true);
  ASSERT_TRUE(wait_saved());
  EXPECT_NE(read_text(file).find("Their version of the night."), std::string::npos);
}

// An outside program that empties the file and then fills it, the writer's save refused in
// between: the dialog follows the file to its finished text, and keeping mine writes over that.
TEST_F(Writer, AConflictWithAFileStillBeingWrittenIsDecidedAgainstTheFinishedFile) {
  ASSERT_FALSE(g.doc_ulid.empty());
  ASSERT_TRUE(wait_saved());
  fs::path file = g.root / g.doc_path;
  const std::string text = read_text(file);
  const std::string head = head_of(text);
  ASSERT_FALSE(head.empty()) << text;
  driver().execute("document.querySelector('.cm-content').focus();");
  type(".cm-content", " Still mine.");
  write_text(file, "");
  ASSERT_TRUE(wait_for("return document.getElementById('save-state').dataset.state === 'conflict';", 10s) == true);
  write_text(file, head + "Their finished page.\n");
  ASSERT_TRUE(wait_for("const t = document.getElementById('conflict-theirs'); return !!t && t.value.includes('Their finished page.');", 10s) == true)
      << driver().execute("const t = document.getElementById('conflict-theirs'); return t ? t.value : null;");
  click("#conflict-keep-mine");
  ASSERT_TRUE(wait_saved()) << text_of("#save-state");
  EXPECT_NE(read_text(file).find("Still mine."), std::string::npos) << read_text(file);
}

// A reload takes the file's text as it stands: the markers the editor held before are not
// kept beside it, on screen or in the next save.
TEST_F(Writer, AnOutsideEditReplacesTheMarkersTheEditorHeld) {
  ASSERT_FALSE(g.doc_ulid.empty());
  ASSERT_TRUE(wait_saved());
  fs::path file = g.root / g.doc_path;
  const std::string text = read_text(file);
  const std::string head = head_of(text);
  ASSERT_FALSE(head.empty()) << text;
  write_text(file, head + "<!--align:center-->Anna <!--c:01ARZ3NDEKTSV4RRFFQ69G5FAV-->waits<!--/c:01ARZ3NDEKTSV4RRFFQ69G5FAV-->.\n");
  ASSERT_TRUE(wait_for("return document.querySelector('.editor-host').editorView.state.doc.toString().includes('waits<!--/c:');", 10s) == true)
      << editor_text();
  write_text(file, head + "Anna left.\n");
  ASSERT_TRUE(wait_for("return document.querySelector('.editor-host').editorView.state.doc.toString().includes('Anna left.');", 10s) == true)
      << editor_text();
  EXPECT_EQ(editor_text().find("<!--"), std::string::npos) << editor_text();
  driver().execute(
      "const v = document.querySelector('.editor-host').editorView; v.focus();"
      "v.dispatch({selection: {anchor: v.state.doc.toString().indexOf('left.') + 5}});");
  type(".cm-content", " Gone.");
  ASSERT_TRUE(wait_saved());
  EXPECT_EQ(body_of(read_text(file)), "Anna left. Gone.\n") << read_text(file);
}

TEST_F(Writer, LabelsWritingModesPaletteAndTheBinderWidth) {
  ASSERT_FALSE(g.doc_ulid.empty());
  std::string row = "[role=treeitem][data-ulid='" + g.doc_ulid + "']";
  click(row);
  ASSERT_TRUE(wait_for("return document.getElementById('editor').dataset.ulid === arguments[0];", 10s, {g.doc_ulid}) == true);
  // A label: its colour in the binder, its id in the front matter.
  click("#doc-label [data-label='blue']");
  EXPECT_TRUE(wait_for("return !!document.querySelector(arguments[0] + ' .label-dot[role=img]');", 10s, {row}) == true);
  ASSERT_TRUE(wait_saved());
  EXPECT_NE(read_text(g.root / g.doc_path).find("label: blue\n"), std::string::npos) << read_text(g.root / g.doc_path);

  // The palette finds a command by a word of it; the mode is the project's.
  driver().execute("window.dispatchEvent(new KeyboardEvent('keydown', {key: 'k', ctrlKey: true, bubbles: true}));");
  ASSERT_TRUE(wait_for("return document.activeElement && document.activeElement.id === 'palette-input';") == true);
  type("#palette-input", "typewriter");
  EXPECT_TRUE(wait_for("const o = document.querySelector('#palette-list [aria-selected=true]'); return o && o.dataset.id === 'view.toggleTypewriter';") == true)
      << text_of("#palette-list");
  screenshot("palette");
  driver().execute(
      "document.getElementById('palette-input').dispatchEvent(new KeyboardEvent('keydown', {key: 'Enter', bubbles: true}));");
  EXPECT_TRUE(wait_for("return document.getElementById('editor').dataset.typewriter === 'on';") == true);
  (void)eventually([&] { return read_text(g.root / "project.json").find("\"typewriter\": true") != std::string::npos; }, 5s);
  EXPECT_NE(read_text(g.root / "project.json").find("\"typewriter\": true"), std::string::npos) << read_text(g.root / "project.json");

  // Focus on the sentence: the rest of the text is faded.
  driver().execute(
      "const v = document.querySelector('.editor-host').editorView; v.focus();"
      "v.dispatch({selection: {anchor: v.state.doc.line(1).to}});");
  type(".cm-content", " A second sentence.");
  click("#toggle-focus");
  EXPECT_TRUE(wait_for("return !!document.querySelector('.cm-unfocused');") == true) << editor_text();
  // The writing settings: a larger text, book paragraphs.
  click("#writing-toggle");
  ASSERT_TRUE(wait_for("return !!document.getElementById('writing-panel');") == true);
  driver().execute(
      "const s = document.getElementById('writing-preset'); s.value = 'book'; s.dispatchEvent(new Event('change', {bubbles: true}));"
      "const r = document.getElementById('writing-scale'); r.value = '1.3'; r.dispatchEvent(new Event('change', {bubbles: true}));");
  EXPECT_TRUE(wait_for("return document.getElementById('editor').dataset.preset === 'book';") == true);
  screenshot("writing-settings");
  (void)eventually([&] { return read_text(g.root / "project.json").find("\"font_scale\": 1.3") != std::string::npos; }, 5s);
  EXPECT_NE(read_text(g.root / "project.json").find("\"preset_id\": \"book\""), std::string::npos) << read_text(g.root / "project.json");
  driver().execute("document.getElementById('writing-panel').dispatchEvent(new KeyboardEvent('keydown', {key: 'Escape', bubbles: true}));");

  // Distraction-free: only the text; Escape brings the panes back.
  driver().execute("window.dispatchEvent(new KeyboardEvent('keydown', {key: 'F11', bubbles: true}));");
  EXPECT_TRUE(wait_for("return !!document.querySelector('.app.distraction-free') && !document.getElementById('binder-tree');") == true);
  screenshot("distraction-free");
  driver().execute("window.dispatchEvent(new KeyboardEvent('keydown', {key: 'Escape', bubbles: true}));");
  EXPECT_TRUE(wait_for("return !document.querySelector('.app.distraction-free') && !!document.getElementById('binder-tree');") == true);
  // Back to plain writing for the tests that follow.
  click("#toggle-focus");
  click("#toggle-typewriter");
  EXPECT_TRUE(wait_for("return document.getElementById('editor').dataset.typewriter === 'off';") == true);

  // The binder's width follows the handle and is remembered.
  driver().execute(
      "const h = document.getElementById('binder-splitter'); h.focus();"
      "h.dispatchEvent(new KeyboardEvent('keydown', {key: 'ArrowRight', shiftKey: true, bubbles: true}));");
  EXPECT_TRUE(wait_for("return document.getElementById('binder-splitter').getAttribute('aria-valuenow') === '336';") == true);
  (void)eventually([&] { return read_text(data() / "settings.json").find("\"ui.binderWidth\": 336") != std::string::npos; }, 5s);
  EXPECT_NE(read_text(data() / "settings.json").find("\"ui.binderWidth\": 336"), std::string::npos) << read_text(data() / "settings.json");
  ASSERT_TRUE(wait_saved());
}

// An outside edit of the open clean document while the writer writes distraction-free in book
// paragraphs (each line indented): the caret stays by the word it stood by, and is drawn there.
TEST_F(Writer, AfterAnOutsideEditTheCaretStaysByItsWordInDistractionFree) {
  ASSERT_FALSE(g.doc_ulid.empty());
  ASSERT_TRUE(wait_saved());
  ASSERT_EQ(wait_for("return document.getElementById('editor').dataset.preset;"), "book");
  fs::path file = g.root / g.doc_path;
  const std::string text = read_text(file);
  const std::string head = head_of(text);
  const std::string body = body_of(text);
  ASSERT_NE(body.find("second"), std::string::npos) << text;
  driver().execute("window.dispatchEvent(new KeyboardEvent('keydown', {key: 'F11', bubbles: true}));");
  ASSERT_TRUE(wait_for("return !!document.querySelector('.app.distraction-free');") == true);
  driver().execute(
      "const v = document.querySelector('.editor-host').editorView; v.focus();"
      "v.dispatch({selection: {anchor: v.state.doc.toString().indexOf('second')}});");
  write_text(file, head + "Morning came.\n\n" + body);
  ASSERT_TRUE(wait_for("return document.querySelector('.editor-host').editorView.state.doc.toString().startsWith('Morning came.');", 10s) == true)
      << editor_text();
  // Where the caret is, where the page draws it, and where the word it stands by is drawn.
  Json at = driver().execute_async(
      "const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => {"
      "const v = document.querySelector('.editor-host').editorView; const head = v.state.selection.main.head;"
      "const word = v.coordsAtPos(v.state.doc.toString().indexOf('second'));"
      "const s = getSelection(); const r = s.rangeCount ? s.getRangeAt(0) : null;"
      "const box = r ? (r.getClientRects()[0] || r.getBoundingClientRect()) : null;"
      "done({head, want: v.state.doc.toString().indexOf('second'), focused: v.hasFocus,"
      "      drawn: box ? box.left : null, wordLeft: word ? word.left : null}); }));");
  screenshot("distraction-free-reload");
  EXPECT_EQ(at["head"], at["want"]) << at << " | " << editor_text();
  EXPECT_EQ(at["focused"], true) << at;
  ASSERT_TRUE(at["drawn"].is_number() && at["wordLeft"].is_number()) << at;
  EXPECT_LT(std::abs(at["drawn"].get<double>() - at["wordLeft"].get<double>()), 2.0) << at;
  driver().execute("window.dispatchEvent(new KeyboardEvent('keydown', {key: 'Escape', bubbles: true}));");
  EXPECT_TRUE(wait_for("return !document.querySelector('.app.distraction-free');") == true);
}

// The writing settings opened from the text (through the palette) and closed, or left for
// distraction-free writing however they were opened: the focus is in the text, the caret where
// the editor holds it and drawn there, and the next key lands there.
TEST_F(Writer, TheWritingSettingsGiveTheCaretBackWhereItWas) {
  ASSERT_FALSE(g.doc_ulid.empty());
  ASSERT_TRUE(wait_saved());
  struct Case {
    const char* how;
    const char* shot;
    bool from_palette;  // else from the top bar's toggle
    std::function<void()> close;
  };
  for (const Case& c : {Case{"Escape", "escape", true, [&] { press(kEscape); }},
                        Case{"the toggle, then distraction-free", "toggle-df", false, [&] { click("#writing-df"); }}}) {
    SCOPED_TRACE(c.how);
    driver().execute(
        "const v = document.querySelector('.editor-host').editorView; v.focus();"
        "v.dispatch({selection: {anchor: v.state.doc.toString().indexOf('second')}});");
    if (c.from_palette) {
      press("k", {kCtrl});
      ASSERT_TRUE(shown("#palette-input"));
      type("#palette-input", "Writing settings");
      ASSERT_EQ(wait_for("const a = document.querySelector('#palette-list li.active'); return a && a.dataset.id === 'view.writing' ? true : a && a.dataset.id;"), true);
      press(kEnter);
    } else {
      click("#writing-toggle");
    }
    ASSERT_TRUE(wait_for("return !!document.activeElement && !!document.activeElement.closest('#writing-panel');") == true);
    c.close();
    ASSERT_TRUE(gone("#writing-panel"));
    Json at = driver().execute_async(
        "const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => {"
        "const v = document.querySelector('.editor-host').editorView; const head = v.state.selection.main.head;"
        "const want = v.coordsAtPos(head);"
        "const s = getSelection(); const r = s.rangeCount ? s.getRangeAt(0) : null;"
        "const box = r ? (r.getClientRects()[0] || r.getBoundingClientRect()) : null;"
        "done({head, want: v.state.doc.toString().indexOf('second'), focused: v.hasFocus,"
        "      domHead: r ? v.posAtDOM(r.startContainer, r.startOffset) : null,"
        "      drawn: box ? [box.left, box.top] : null, at: want ? [want.left, want.top] : null}); }));");
    screenshot(std::string("writing-settings-closed-") + c.shot);
    EXPECT_EQ(at["head"], at["want"]) << at;
    EXPECT_EQ(at["focused"], true) << at;
    EXPECT_EQ(at["domHead"], at["want"]) << at;
    ASSERT_TRUE(at["drawn"].is_array() && at["at"].is_array()) << at;
    EXPECT_LT(std::abs(at["drawn"][0].get<double>() - at["at"][0].get<double>()), 2.0) << at;
    EXPECT_LT(std::abs(at["drawn"][1].get<double>() - at["at"][1].get<double>()), 2.0) << at;
    press("x");
    EXPECT_EQ(editor_text().substr(at["want"].get<std::size_t>(), 7), "xsecond") << editor_text();
    press(kBackspace);
    EXPECT_EQ(editor_text().find("xsecond"), std::string::npos) << editor_text();
    if (wait_for("return !!document.querySelector('.app.distraction-free');", 1s) == true) {
      driver().execute("window.dispatchEvent(new KeyboardEvent('keydown', {key: 'Escape', bubbles: true}));");
      ASSERT_TRUE(wait_for("return !document.querySelector('.app.distraction-free');") == true);
    }
  }
  ASSERT_TRUE(wait_saved());
}

TEST_F(Writer, TheInterfaceSwitchesToSpanishAtOnceAndRemembersIt) {
  set_locale("es");
  EXPECT_TRUE(wait_for("return document.getElementById('save-state').textContent === 'Guardado';") == true)
      << text_of("#save-state");
  EXPECT_EQ(text_of("#new-document"), "+ Nuevo documento");
  std::string settings;
  (void)eventually([&] { return (settings = read_text(data() / "settings.json")).find("\"ui.locale\": \"es\"") != std::string::npos; }, 5s);
  EXPECT_NE(settings.find("\"ui.locale\": \"es\""), std::string::npos) << settings;
  // A new document and folder are named in the interface language.
  click("#new-document");
  EXPECT_TRUE(wait_for("return [...document.querySelectorAll('[role=treeitem] .title')].some((e) => e.textContent === 'Sin título');") == true);
  click("#new-folder");
  EXPECT_TRUE(wait_for("return [...document.querySelectorAll('[role=treeitem] .title')].some((e) => e.textContent === 'Nueva carpeta');") == true);
  EXPECT_TRUE(fs::exists(g.root / "New folder" / "Sin título.md") || fs::exists(g.root / "Sin título.md"));
  driver().execute(
      "const s = document.getElementById('theme'); s.value = 'sepia'; s.dispatchEvent(new Event('change', {bubbles: true}));");
  EXPECT_TRUE(wait_for("return document.documentElement.dataset.theme === 'sepia';") == true);
  screenshot("project-es-sepia");
  driver().execute(
      "const s = document.getElementById('theme'); s.value = 'dark'; s.dispatchEvent(new Event('change', {bubbles: true}));");
  EXPECT_TRUE(wait_for("return document.documentElement.dataset.theme === 'dark';") == true);
  screenshot("project-es-dark");
  click("#go-home");
  EXPECT_TRUE(wait_for("return !!document.querySelector('#device-projects .project');") == true);
  screenshot("home-projects");
  // And back into the project from the list.
  click("#device-projects .project");
  EXPECT_TRUE(wait_for("return !!document.querySelector('[role=treeitem][data-kind=folder]');") == true);
}

// The application process the driver started: the child of the driver running our binary.
int app_pid(int driver_pid) {
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code ec;
    if (fs::read_symlink(entry.path() / "exe", ec) != fs::path(VELMORA_PATH)) continue;
    std::string stat = read_text(entry.path() / "stat");
    auto close = stat.rfind(')');
    if (close == std::string::npos) continue;
    int ppid = 0;
    char state = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == driver_pid) return std::stoi(name);
  }
  return 0;
}

// SIGKILL as soon as the status bar says saved, and in the middle of a save: the file on disk
// is whole and holds the text last shown as saved (or, mid-save, the one being written).
class Kill : public WriterDriving {
 protected:
  void SetUp() override { g_app = AppSession::start(VELMORA_PATH); }
  void TearDown() override { g_app.reset(); }
  void kill_app() {
    int pid = app_pid(g_app->driver_process.pid());
    ASSERT_GT(pid, 0);
    ::kill(pid, SIGKILL);
  }
};

// The application asked to quit (SIGTERM, as the session's end sends it) right after typing,
// before the save's pause is over: the page saves first, then the window goes.
TEST_F(Kill, QuittingRightAfterTypingSavesFirst) {
  fs::path file = project_with_document("Quit typing");
  ASSERT_FALSE(file.empty());
  type(".cm-content", "Typed a moment before quitting.");
  int pid = app_pid(g_app->driver_process.pid());
  ASSERT_GT(pid, 0);
  ::kill(pid, SIGTERM);
  // Running, not yet reaped by the driver: a zombie has quit.
  auto running = [pid] {
    std::string stat = read_text("/proc/" + std::to_string(pid) + "/stat");
    auto close = stat.rfind(')');
    return close != std::string::npos && stat.size() > close + 2 && stat[close + 2] != 'Z';
  };
  auto deadline = std::chrono::steady_clock::now() + 15s;
  while (running() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(running()) << "the application did not quit";
  EXPECT_EQ(body_of(read_text(file)), "Typed a moment before quitting.\n") << read_text(file);
}

TEST_F(Kill, AsSoonAsSavedIsShown) {
  fs::path file = project_with_document("Kill saved");
  ASSERT_FALSE(file.empty());
  type(".cm-content", "Every word here was shown as saved.");
  ASSERT_TRUE(wait_saved());
  kill_app();
  std::string text = read_text(file);
  EXPECT_EQ(text.rfind("---\nid: ", 0), 0u) << text;
  EXPECT_EQ(body_of(text), "Every word here was shown as saved.\n") << text;
}

TEST_F(Kill, InTheMiddleOfASave) {
  fs::path file = project_with_document("Kill saving");
  ASSERT_FALSE(file.empty());
  type(".cm-content", "First saved text.");
  ASSERT_TRUE(wait_saved());
  std::string big(4'000'000, 'w');  // large enough that its save lasts well beyond a poll
  for (std::size_t i = 7; i < big.size(); i += 8) big[i] = ' ';
  // A long text set in one go, then the kill as soon as its save is on its way.
  driver().execute(
      "const v = document.querySelector('.editor-host').editorView;"
      "v.dispatch({changes: {from: v.state.doc.length, insert: arguments[0]}});",
      {big});
  // The kill lands while the atomic write's temporary file stands beside the document.
  bool in_flight = false;
  auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!in_flight && std::chrono::steady_clock::now() < deadline) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(file.parent_path(), ec)) {
      if (entry.path().filename().string().starts_with(".~" + file.filename().string() + ".")) in_flight = true;
    }
    if (!in_flight) std::this_thread::sleep_for(200us);
  }
  kill_app();
  EXPECT_TRUE(in_flight) << "the save was not caught in flight; the file holds " << read_text(file).size() << " bytes";
  std::string text = read_text(file);
  EXPECT_EQ(text.rfind("---\nid: ", 0), 0u) << text.substr(0, 200);
  std::string body = body_of(text);
  EXPECT_TRUE(body == "First saved text.\n" || body == "First saved text." + big + "\n") << body.substr(0, 80) << "… (" << body.size() << " bytes)";
}

// A long text (a chapter) set in one go: the file holds it byte for byte, accents, quotes,
// backslashes, tabs and characters beyond the BMP included.
class LongText : public Kill {
 protected:
  // From now on, how each save's text leaves the page: "whole" (kept by the native side for the
  // next save), "change" (the stretch that changed since), or "string" (short texts).
  void trace_save_forms() {
    driver().execute(
        "const h = window.webkit.messageHandlers.velmora;"
        "if (h.__forms) return; const post = h.postMessage.bind(h); h.__forms = [];"
        "h.postMessage = (m) => { if (m.cmd === 'write_document_cmd')"
        "  h.__forms.push(!m.texts ? 'string' : m.texts[0].base ? 'change' : 'whole'); return post(m); };");
  }
  Json save_forms() { return driver().execute("return window.webkit.messageHandlers.velmora.__forms;"); }
  // Replaces `length` code units at `at` with the page script `insert`'s text, as one edit.
  void edit_at(std::size_t at, std::size_t length, std::string_view insert) {
    driver().execute("const v = document.querySelector('.editor-host').editorView;"
                     "v.dispatch({changes: {from: arguments[0], to: arguments[0] + arguments[1], insert: " +
                         std::string(insert) + "}});",
                     Json::array({at, length}));
  }

  // The document's body once the file holds `expected`, or what it holds after 20 s.
  std::string body_once(const fs::path& file, const std::string& expected) {
    auto deadline = std::chrono::steady_clock::now() + 20s;
    std::string body;
    while (std::chrono::steady_clock::now() < deadline && (body = body_of(read_text(file))) != expected) {
      std::this_thread::sleep_for(100ms);
    }
    return body;
  }
};

TEST_F(LongText, IsSavedWhole) {
  fs::path file = project_with_document("Long text");
  ASSERT_FALSE(file.empty());
  std::string text;
  while (text.size() < 200'000) text += "Él dijo: \"sí\", una barra \\ y un\ttabulador bajo la 🌙.\n";
  text += "Fin.";
  trace_save_forms();
  set_editor_text(text);
  std::string body = body_once(file, text + "\n");
  EXPECT_TRUE(body == text + "\n") << "the file holds " << body.size() << " bytes of the body, " << text.size() + 1
                                   << " expected";
  EXPECT_TRUE(wait_saved());
  // Then edits in its middle and at both ends, each saved as the stretch that changed: the file
  // holds the editor's text byte for byte. The first line is ASCII up to "É" (5 units in).
  const std::string line = "Él dijo: \"sí\", una barra \\ y un\ttabulador bajo la 🌙.\n";
  const std::size_t units_per_line = 54;  // 🌙 counts two
  ASSERT_EQ(text.substr(0, line.size()), line);
  edit_at(1000 * units_per_line + 3, 4, "'«ñ» 😀\\n'");  // "dijo" of line 1001
  std::string expected = text;
  const std::size_t at = 1000 * line.size() + std::string("Él ").size();
  expected.replace(at, 4, "«ñ» 😀\n");
  body = body_once(file, expected + "\n");
  EXPECT_TRUE(body == expected + "\n") << "the file holds " << body.size() << " bytes of the body";
  EXPECT_TRUE(wait_saved());
  edit_at(0, 2, "'Ya é'");
  expected.replace(0, std::string("Él").size(), "Ya é");
  body = body_once(file, expected + "\n");
  EXPECT_TRUE(body == expected + "\n") << "the file holds " << body.size() << " bytes of the body";
  EXPECT_TRUE(wait_saved());
  edit_at(driver().execute("return document.querySelector('.editor-host').editorView.state.doc.length;").get<std::size_t>(),
          0, "' 🌙'");
  expected += " 🌙";
  body = body_once(file, expected + "\n");
  EXPECT_TRUE(body == expected + "\n") << "the file holds " << body.size() << " bytes of the body";
  EXPECT_TRUE(wait_saved());
  EXPECT_EQ(save_forms(), Json::array({"whole", "change", "change", "change"}));
}

// A word longer than a line (a link, a run of letters) still wraps inside the text's width: the
// editor breaks words only where they overflow, so its text must be able to shrink below them.
TEST_F(LongText, AWordLongerThanALineWrapsInsideTheText) {
  fs::path file = project_with_document("Long word");
  ASSERT_FALSE(file.empty());
  set_editor_text("Before it. " + std::string(600, 'x') + " After it.");
  Json fits = wait_for(
      "const v = document.querySelector('.editor-host').editorView;"
      "if (!v || v.state.doc.length < 600) return null;"
      "const line = v.contentDOM.querySelector('.cm-line');"
      "const lh = parseFloat(getComputedStyle(v.contentDOM).lineHeight);"
      "return {overflow: v.scrollDOM.scrollWidth - v.scrollDOM.clientWidth, rows: Math.round(line.getBoundingClientRect().height / lh)};");
  ASSERT_TRUE(fits.is_object()) << fits.dump();
  EXPECT_LE(fits["overflow"].get<double>(), 1.0) << fits.dump();
  EXPECT_GE(fits["rows"].get<double>(), 3.0) << fits.dump();
}

// Half of a character (a surrogate left unpaired) has no UTF-8 form: the save writes U+FFFD in its
// place instead of being refused at every attempt.
TEST_F(LongText, HalfACharacterIsSavedAsTheReplacementCharacter) {
  fs::path file = project_with_document("Half a character");
  ASSERT_FALSE(file.empty());
  trace_save_forms();
  // A short text, a long one sent whole, then a change to it.
  for (std::size_t length : {30'000, 40'000}) {
    SCOPED_TRACE(length);
    const std::string text(length, 'a');
    set_editor_text(text, "String.fromCharCode(0xD800) + 'b'");
    const std::string expected = text + "\xEF\xBF\xBD" + "b\n";
    std::string body = body_once(file, expected);
    EXPECT_TRUE(body == expected) << "the file holds " << body.size() << " bytes of the body";
    EXPECT_TRUE(wait_saved());
  }
  edit_at(20'000, 0, "'c' + String.fromCharCode(0xDC00)");
  const std::string expected = std::string(20'000, 'a') + "c\xEF\xBF\xBD" + std::string(20'000, 'a') + "\xEF\xBF\xBD" + "b\n";
  std::string body = body_once(file, expected);
  EXPECT_TRUE(body == expected) << "the file holds " << body.size() << " bytes of the body";
  EXPECT_TRUE(wait_saved());
  EXPECT_EQ(save_forms(), Json::array({"string", "whole", "change"}));
}

}  // namespace
}  // namespace velmora::e2e
