// The interface's chrome in the real application: the top bar on one row in both languages, the
// settings place opening each of its sections (and from the palette), the word target's progress
// in the status bar, and find and replace in the document with the file on disk following. One
// launch with a fresh application-data folder; the tests run in order on one project.
// Screenshots go to the build folder's e2e-artefacts/.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "webdriver.hpp"

namespace velmora::e2e {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::unique_ptr<AppSession> g_app;
struct Shared {
  fs::path root;
  std::string doc_ulid;
} g;

constexpr const char* kCtrl = "\xEE\x80\x89";    // U+E009
constexpr const char* kEscape = "\xEE\x80\x8C";  // U+E00C

std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string base64_decode(const std::string& in) {
  static const std::string chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  int val = 0, bits = -8;
  for (unsigned char c : in) {
    auto at = chars.find(static_cast<char>(c));
    if (at == std::string::npos) continue;
    val = (val << 6) + static_cast<int>(at);
    bits += 6;
    if (bits >= 0) {
      out.push_back(static_cast<char>((val >> bits) & 0xFF));
      bits -= 8;
    }
  }
  return out;
}

template <typename Probe>
bool eventually(Probe probe, std::chrono::milliseconds limit = 15s) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (probe()) return true;
    std::this_thread::sleep_for(100ms);
  }
  return probe();
}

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

class Chrome : public ::testing::Test {
 public:
  static void SetUpTestSuite() { g_app = AppSession::start(VELMORA_PATH); }
  static void TearDownTestSuite() { g_app.reset(); }

 protected:
  WebDriver& driver() { return *g_app->driver; }

  Json wait_for(const std::string& script, std::chrono::milliseconds limit = 15s, const Json& args = Json::array()) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    Json value;
    while (std::chrono::steady_clock::now() < deadline) {
      value = driver().execute(script, args);
      if (!value.is_null() && value != false && value != "") return value;
      std::this_thread::sleep_for(100ms);
    }
    return value;
  }
  std::string element(const std::string& css) {
    auto deadline = std::chrono::steady_clock::now() + 15s;
    while (true) {
      try {
        Json v = driver().command("POST", "/element", {{"using", "css selector"}, {"value", css}});
        return v.begin().value().get<std::string>();
      } catch (const std::exception&) {
        if (std::chrono::steady_clock::now() > deadline) throw;
        std::this_thread::sleep_for(100ms);
      }
    }
  }
  void click(const std::string& css) {
    try {
      driver().command("POST", "/element/" + element(css) + "/click");
    } catch (const std::exception& e) {
      throw std::runtime_error("click " + css + ": " + e.what());
    }
  }
  void type(const std::string& css, const std::string& text) {
    driver().command("POST", "/element/" + element(css) + "/value", {{"text", text}});
  }
  // A key pressed with modifiers held, on the focused element of `css`.
  void chord(const std::string& css, const std::vector<std::string>& modifiers, const std::string& key) {
    driver().execute("document.querySelector(arguments[0]).focus();", Json::array({css}));
    Json steps = Json::array();
    for (const auto& m : modifiers) steps.push_back({{"type", "keyDown"}, {"value", m}});
    steps.push_back({{"type", "keyDown"}, {"value", key}});
    steps.push_back({{"type", "keyUp"}, {"value", key}});
    for (auto m = modifiers.rbegin(); m != modifiers.rend(); ++m) steps.push_back({{"type", "keyUp"}, {"value", *m}});
    driver().command("POST", "/actions", {{"actions", Json::array({{{"type", "key"}, {"id", "keyboard"}, {"actions", steps}}})}});
    driver().command("DELETE", "/actions");
  }
  std::string text_of(const std::string& css) {
    Json v = driver().execute("const e = document.querySelector(arguments[0]); return e ? e.textContent : null;", {css});
    return v.is_string() ? v.get<std::string>() : std::string();
  }
  bool shown(const std::string& css) {
    return wait_for("const e = document.querySelector(arguments[0]); return !!e && e.getClientRects().length > 0;", 15s, {css}) == true;
  }
  bool gone(const std::string& css) {
    return wait_for("const e = document.querySelector(arguments[0]); return !e || e.getClientRects().length === 0;", 15s, {css}) == true;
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
  bool focused(const std::string& id) {
    return wait_for("return !!document.activeElement && document.activeElement.id === arguments[0];", 15s, {id}) == true;
  }
  std::string editor_text() {
    Json v = driver().execute("return document.querySelector('.editor-host').editorView.state.doc.toString();");
    return v.is_string() ? v.get<std::string>() : std::string();
  }
  bool wait_saved() {
    return wait_for("const s = document.getElementById('save-state'); return s && s.dataset.state === 'saved';") == true;
  }
  void set_value(const std::string& css, const std::string& value) {
    driver().execute(
        "const e = document.querySelector(arguments[0]); e.value = arguments[1];"
        "e.dispatchEvent(new Event('input', {bubbles: true})); e.dispatchEvent(new Event('change', {bubbles: true}));",
        {css, value});
  }
  void set_locale(const std::string& l) {
    set_value("#locale", l);
    // Applied once the Settings button reads in the language.
    wait_for("return document.querySelector('#open-settings .label').textContent === arguments[0];", 15s,
             {l == "es" ? "Ajustes" : "Settings"});
  }
  void resize(int width, int height) {
    driver().command("POST", "/window/rect", {{"width", width}, {"height", height}});
    wait_for("return Math.abs(window.innerWidth - arguments[0]) <= 16;", 5s, {width});
  }
  Json invoke(const std::string& name, const Json& args = Json::object()) {
    return driver().execute_async(
        "const [n, a, done] = arguments; window.__VELMORA__.invoke(n, a).then(done, (e) => done({failed: e}));", {name, args});
  }
  void screenshot(const std::string& name) {
    Json png = driver().command("GET", "/screenshot");
    fs::path dir = VELMORA_E2E_ARTEFACTS;
    fs::create_directories(dir);
    std::ofstream(dir / ("chrome-" + name + ".png"), std::ios::binary) << base64_decode(png.get<std::string>());
  }
  std::string disk_path_of(const std::string& ulid) {
    for (const auto& n : invoke("list_binder"))
      if (n["ulid"] == ulid) return n["disk_path"].get<std::string>();
    return {};
  }
  // Closes the settings place if it is open, by its own close button.
  void close_place() {
    if (driver().execute("return !document.getElementById('settings-place').hidden;") == true) click("#settings-place .place-head button");
    ASSERT_TRUE(gone("#settings-place"));
  }
};

TEST_F(Chrome, TheTopBarIsOneRowInBothLanguagesAt1280AndAt900) {
  type("#new-project-name", "The Lighthouse Keeper's Long Winter");
  click("#new-project-create");
  ASSERT_TRUE(wait_for("return !!document.getElementById('project-name');") == true);
  g.root = fs::path(g_app->data) / "Projects" / "The Lighthouse Keeper's Long Winter.velmora";
  click("#new-document");
  Json ulid = wait_for("const r = document.querySelector('[role=treeitem][data-kind=document]'); return r ? r.dataset.ulid : null;");
  ASSERT_TRUE(ulid.is_string());
  g.doc_ulid = ulid.get<std::string>();
  click("[role=treeitem][data-ulid='" + g.doc_ulid + "']");
  ASSERT_TRUE(wait_for("const h = document.querySelector('.editor-host');"
                       "return document.getElementById('editor').dataset.ulid === arguments[0] && !h.editorView.state.readOnly;",
                       15s, {g.doc_ulid}) == true);

  struct Case {
    const char* locale;
    int width;
  };
  for (const Case c : {Case{"en", 1280}, Case{"es", 1280}, Case{"es", 900}, Case{"en", 900}}) {
    SCOPED_TRACE(std::string(c.locale) + " at " + std::to_string(c.width));
    set_locale(c.locale);
    resize(c.width, 800);
    Json m = driver().execute(kTopBarRows);
    EXPECT_EQ(m["rows"], 1) << m.dump();
    EXPECT_EQ(m["inside"], true) << m.dump();
    EXPECT_EQ(m["scroll"], true) << m.dump();
    EXPECT_LT(m["height"].get<double>(), 48) << m.dump();
    EXPECT_GE(m["items"].get<int>(), 12) << m.dump();
    screenshot(std::string("top-bar-") + c.locale + "-" + std::to_string(c.width));
  }
  // The home screen's bar too.
  click("#go-home");
  ASSERT_TRUE(wait_for("return !!document.getElementById('new-project-name');") == true);
  for (const char* l : {"es", "en"}) {
    set_locale(l);
    Json m = driver().execute(kTopBarRows);
    EXPECT_EQ(m["rows"], 1) << l << " " << m.dump();
    screenshot(std::string("home-") + l);
  }
  resize(1280, 800);
  // Back into the project for the tests that follow.
  click(".project-list .project");
  ASSERT_TRUE(wait_for("return !!document.getElementById('project-name');") == true);
  click("[role=treeitem][data-ulid='" + g.doc_ulid + "']");
  ASSERT_TRUE(wait_for("return document.getElementById('editor').dataset.ulid === arguments[0];", 15s, {g.doc_ulid}) == true);
}

TEST_F(Chrome, TheSettingsPlaceOpensEachSection) {
  ASSERT_FALSE(g.doc_ulid.empty());
  set_locale("en");
  // Appearance: the theme and the interface language, in the sheet.
  click("#open-settings");
  ASSERT_TRUE(shown("#settings-place"));
  EXPECT_EQ(driver().execute("return document.getElementById('open-settings').getAttribute('aria-expanded');"), "true");
  EXPECT_TRUE(shown("#settings-place #theme"));
  EXPECT_TRUE(shown("#settings-place #locale"));
  EXPECT_EQ(driver().execute("return [...document.querySelectorAll('#settings-place .place-row')].map((r) => r.dataset.section);"),
            (Json::array({"appearance", "projectSettings", "dictionaries", "thesaurus", "languageTools", "grammar", "assistant", "sync"})));
  // Grammar and Cloud sync unfold in the sheet with their status.
  click("#settings-place [data-section=grammar] summary");
  EXPECT_TRUE(shown("#grammar-status"));
  click("#settings-place [data-section=sync] summary");
  EXPECT_TRUE(shown("#sync-status"));
  screenshot("settings-en");
  // The assistant's dialog opens over the sheet, which is still there when it closes.
  click("#open-assistant-settings");
  EXPECT_TRUE(shown("#assistant-settings"));
  // Its catalogue arrives after it shows and moves the button down: click where it settles.
  EXPECT_TRUE(settled("#assistant-close"));
  click("#assistant-close");
  EXPECT_TRUE(gone("#assistant-settings"));
  EXPECT_TRUE(shown("#settings-place"));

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
    EXPECT_TRUE(shown(d.dialog));
    EXPECT_TRUE(gone("#settings-place"));
    EXPECT_TRUE(settled(d.close));  // the dialogs fill in their lists after they show
    click(d.close);
    EXPECT_TRUE(gone(d.dialog));
    EXPECT_TRUE(focused("open-settings"));
  }
  // The thesaurus looks up the word at the cursor.
  driver().execute("const v = document.querySelector('.editor-host').editorView; v.dispatch({changes: {from: 0, insert: 'Quiet '}, selection: {anchor: 2}});");
  click("#open-settings");
  click("#open-thesaurus");
  EXPECT_TRUE(shown("#thesaurus"));
  EXPECT_EQ(driver().execute("return document.getElementById('thesaurus-word').value;"), "Quiet");
  chord("#thesaurus-word", {}, kEscape);
  EXPECT_TRUE(gone("#thesaurus"));

  // Escape closes the sheet and the focus goes back to its button.
  click("#open-settings");
  ASSERT_TRUE(shown("#settings-place"));
  chord("#settings-place select", {}, kEscape);
  EXPECT_TRUE(gone("#settings-place"));
  EXPECT_TRUE(focused("open-settings")) << driver().execute("return document.activeElement.outerHTML.slice(0, 120);").dump();

  // From the palette: "Settings: Language tools".
  chord(".cm-content", {kCtrl}, "k");
  ASSERT_TRUE(shown("#palette-input"));
  type("#palette-input", "Settings: Language tools");
  ASSERT_TRUE(wait_for("const a = document.querySelector('#palette-list li.active'); return a ? a.textContent : null;")
                  .get<std::string>()
                  .find("Language tools") != std::string::npos);
  chord("#palette-input", {}, "\xEE\x80\x87");  // Enter
  EXPECT_TRUE(shown("#language-tools"));
  EXPECT_TRUE(settled("#language-tools-close"));
  click("#language-tools-close");

  // In Spanish, the same sheet.
  set_locale("es");
  click("#open-settings");
  ASSERT_TRUE(shown("#settings-place"));
  EXPECT_EQ(text_of("#settings-place-title"), "Ajustes");
  EXPECT_EQ(text_of("#open-language-tools"), "Herramientas de idioma");
  screenshot("settings-es");
  set_value("#theme", "dark");
  screenshot("settings-es-dark");
  set_value("#theme", "light");
  close_place();
  set_locale("en");
}

TEST_F(Chrome, TheStatusBarShowsTheWordTargetsProgressInTheLocalesForms) {
  ASSERT_FALSE(g.doc_ulid.empty());
  driver().execute(
      "const v = document.querySelector('.editor-host').editorView; const text = 'One two three four five.';"
      "v.dispatch({changes: {from: 0, to: v.state.doc.length, insert: text}, selection: {anchor: text.length}});");
  ASSERT_TRUE(wait_saved());
  EXPECT_TRUE(gone("#word-target")) << "no target, no progress";
  click("#open-project-settings");
  ASSERT_TRUE(shown("#settings-word-target"));
  set_value("#settings-word-target", "80000");
  // Six weeks from today.
  const auto day = std::chrono::year_month_day(std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now()) + std::chrono::days(42));
  char deadline[16];
  std::snprintf(deadline, sizeof deadline, "%04d-%02u-%02u", static_cast<int>(day.year()), static_cast<unsigned>(day.month()),
                static_cast<unsigned>(day.day()));
  set_value("#settings-deadline", deadline);
  click("#settings-save");
  ASSERT_TRUE(gone("#project-settings"));
  // The files' count arrives, then typing moves it at once.
  EXPECT_TRUE(wait_for("const e = document.getElementById('word-target'); return !!e && e.textContent.startsWith('5 / 80,000 words · 0%');") == true)
      << text_of("#word-target");
  EXPECT_NE(text_of("#word-target").find("days left"), std::string::npos) << text_of("#word-target");
  // Typed at the end of the text (the caret put there with the editor focused first).
  driver().execute("const v = document.querySelector('.editor-host').editorView; v.focus(); v.dispatch({selection: {anchor: v.state.doc.length}});");
  type(".cm-content", " Six seven");
  EXPECT_TRUE(wait_for("return document.getElementById('word-target').textContent.startsWith('7 / 80,000 words');") == true)
      << text_of("#word-target") << " | " << editor_text();
  screenshot("progress-en");
  set_locale("es");
  EXPECT_TRUE(wait_for("return /^7 \\/ 80\\.000 palabras · 0\\s%/.test(document.getElementById('word-target').textContent);") == true)
      << text_of("#word-target");
  EXPECT_NE(text_of("#word-target").find("quedan"), std::string::npos) << text_of("#word-target");
  screenshot("progress-es");
  set_locale("en");
  ASSERT_TRUE(wait_saved());
  // Saved and counted again from the files: the same figure.
  std::this_thread::sleep_for(1500ms);  // the recount's debounce: nothing to poll for, the figure stays
  EXPECT_TRUE(wait_for("return document.getElementById('word-target').textContent.startsWith('7 / 80,000 words');") == true)
      << text_of("#word-target");
}

TEST_F(Chrome, FindAndReplaceReplacesAWordAndTheFileFollowsWithItsMarkersIntact) {
  ASSERT_FALSE(g.doc_ulid.empty());
  const std::string body = "The cat sat. The cat ran.<!--wl:cat--> A cat!";
  driver().execute(
      "const v = document.querySelector('.editor-host').editorView; v.dispatch({changes: {from: 0, to: v.state.doc.length, insert: arguments[0]}});",
      {body});
  ASSERT_TRUE(wait_saved());
  // Ctrl+H: the find bar of the document with its replace row.
  chord(".cm-content", {kCtrl}, "h");
  ASSERT_TRUE(shown("#search-panel.in-document"));
  ASSERT_TRUE(shown("#replace-field"));
  set_value("#search-field", "cat");
  EXPECT_TRUE(wait_for("return document.getElementById('find-count').textContent.includes('4');") == true) << text_of("#find-count");
  type("#replace-field", "dog");
  screenshot("replace-en");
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
  ASSERT_TRUE(gone("#search-panel"));
  chord(".cm-content", {kCtrl}, "f");
  ASSERT_TRUE(shown("#replace-toggle"));
  screenshot("find-en");
  click("#replace-toggle");
  EXPECT_TRUE(focused("replace-field"));
  chord("#replace-field", {}, kEscape);
  EXPECT_TRUE(gone("#search-panel"));

  set_locale("es");
  chord(".cm-content", {kCtrl}, "h");
  ASSERT_TRUE(shown("#replace-field"));
  EXPECT_EQ(text_of("#replace-all"), "Reemplazar todo");
  screenshot("replace-es");
  chord("#replace-field", {}, kEscape);
  EXPECT_TRUE(gone("#search-panel"));
  set_locale("en");
}

}  // namespace
}  // namespace velmora::e2e
