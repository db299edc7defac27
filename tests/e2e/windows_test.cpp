// The application's windows through the interface: a document taken into a popup window, typed
// into there and handed back to the main window when the popup closes; the menu bar's
// accelerators, in English and after the menu is rebuilt in Spanish. The popup is not under
// WebDriver's control: it is found, focused, typed into and closed through X11 (xdotool and a
// WM_DELETE_WINDOW message), while WebDriver watches the main window.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "webdriver.hpp"

namespace velmora::e2e {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::unique_ptr<AppSession> g_app;
struct Shared {
  fs::path file;
  std::string ulid;
} g;

std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A shell command's output; every call is bounded by `timeout`.
std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(("timeout 10 " + command + " 2>/dev/null").c_str(), "r");
  if (!pipe) return out;
  std::array<char, 256> buf{};
  while (std::fgets(buf.data(), buf.size(), pipe)) out += buf.data();
  ::pclose(pipe);
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

// The first X window whose title is exactly `title`, waiting for it to appear.
std::string window_named(const std::string& title, std::chrono::milliseconds limit = 10s) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    std::string ids = run("xdotool search --onlyvisible --name '^" + title + "$'");
    if (!ids.empty()) return ids.substr(0, ids.find('\n'));
    std::this_thread::sleep_for(100ms);
  }
  return {};
}

// What a window manager sends when the writer clicks a window's close button.
bool close_window(const std::string& id) {
  ::Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return false;
  Window w = std::stoul(id);
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = w;
  ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
  ev.xclient.data.l[1] = CurrentTime;
  Status ok = XSendEvent(dpy, w, False, NoEventMask, &ev);
  XFlush(dpy);
  XCloseDisplay(dpy);
  return ok != 0;
}

class Windows : public ::testing::Test {
 public:
  static void SetUpTestSuite() { g_app = AppSession::start(VELMORA_PATH); }
  static void TearDownTestSuite() { g_app.reset(); }

 protected:
  WebDriver& driver() { return *g_app->driver; }
  fs::path data() { return g_app->data; }

  Json wait_for(const std::string& script, std::chrono::milliseconds limit = 10s, const Json& args = Json::array()) {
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
    auto deadline = std::chrono::steady_clock::now() + 10s;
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
  void click(const std::string& css) { driver().command("POST", "/element/" + element(css) + "/click"); }
  void type(const std::string& css, const std::string& text) {
    driver().command("POST", "/element/" + element(css) + "/value", {{"text", text}});
  }
  bool file_holds(const std::string& text, std::chrono::milliseconds limit = 10s) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      if (read_text(g.file).find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }
  // The main window focused, then a key chord as the keyboard sends it.
  void press_in_main(const std::string& chord) {
    std::string main = window_named("Velmora");
    ASSERT_FALSE(main.empty());
    run("xdotool windowfocus --sync " + main);
    run("xdotool key --clearmodifiers " + chord);
  }
  bool in_distraction_free() { return driver().execute("return !!document.querySelector('.app.distraction-free');") == true; }
};

TEST_F(Windows, ADocumentTypedIntoAPopupComesBackToTheMainWindow) {
  type("#new-project-name", "Lanterns");
  click("#new-project-create");
  ASSERT_TRUE(wait_for("return !!document.getElementById('project-name');") == true);
  click("#new-document");
  Json ulid = wait_for("const r = document.querySelector('[role=treeitem][data-kind=document]'); return r ? r.dataset.ulid : null;");
  ASSERT_TRUE(ulid.is_string());
  g.ulid = ulid.get<std::string>();
  g.file = data() / "Projects" / "Lanterns.velmora" / "Untitled.md";
  click("[role=treeitem][data-ulid='" + g.ulid + "']");
  ASSERT_TRUE(wait_for("return document.getElementById('editor').dataset.ulid === arguments[0];", 10s, {g.ulid}) == true);
  type(".cm-content", "Main window words.");
  ASSERT_TRUE(file_holds("Main window words."));

  // The document moves to its own window; the main window lets go of it.
  click("#open-in-window");
  std::string popup = window_named("Untitled.md");
  ASSERT_FALSE(popup.empty()) << "no popup window appeared";
  EXPECT_TRUE(wait_for("return document.getElementById('editor').dataset.ulid === '';") == true);

  // Typing in the popup goes through the same save road into the same file.
  // The popup opens with the caret at the end of the text.
  run("xdotool windowfocus --sync " + popup);
  std::this_thread::sleep_for(1500ms);  // the popup's page loads its document
  run("xdotool key --clearmodifiers ctrl+End");
  run("xdotool type --delay 15 ' Popup words.'");
  ASSERT_TRUE(file_holds("Popup words.")) << read_text(g.file);
  EXPECT_NE(read_text(g.file).find("Main window words."), std::string::npos);

  // Closed, it hands the document back: open again in the main window, with the popup's text.
  ASSERT_TRUE(close_window(popup));
  EXPECT_TRUE(wait_for("return document.getElementById('editor').dataset.ulid === arguments[0];", 10s, {g.ulid}) == true);
  Json text = wait_for(
      "const h = document.querySelector('.editor-host'); const t = h && h.editorView ? h.editorView.state.doc.toString() : '';"
      "return t.includes('Popup words.') ? t : null;");
  EXPECT_TRUE(text.is_string()) << text;
  EXPECT_TRUE(window_named("Untitled.md", 1s).empty()) << "the popup is still open";
}

TEST_F(Windows, TheDistractionFreeAcceleratorActsInEnglishAndInSpanish) {
  EXPECT_FALSE(in_distraction_free());
  press_in_main("ctrl+shift+d");
  EXPECT_TRUE(wait_for("return !!document.querySelector('.app.distraction-free') && !document.querySelector('.top-bar');") == true);
  press_in_main("ctrl+shift+d");
  ASSERT_TRUE(wait_for("return !document.querySelector('.app.distraction-free');") == true);

  // The menu rebuilt in Spanish answers the same item ids.
  driver().execute(
      "const s = document.getElementById('locale'); s.value = 'es'; s.dispatchEvent(new Event('change', {bubbles: true}));");
  ASSERT_TRUE(wait_for("return document.documentElement.lang === 'es';") == true);
  std::this_thread::sleep_for(500ms);  // menu_set_locale installs the new menu bar
  press_in_main("ctrl+shift+d");
  EXPECT_TRUE(wait_for("return !!document.querySelector('.app.distraction-free');") == true);
  // An item whose feature is not built says so, in Spanish.
  press_in_main("ctrl+shift+e");
  Json notice = wait_for("const n = document.getElementById('menu-notice'); return n ? n.textContent : null;");
  EXPECT_EQ(notice, "Todavía no está disponible.");
  Json invoked = driver().execute(
      "return [...document.querySelectorAll('#events [data-event=\"menu-invoke\"]')].map((e) => e.textContent);");
  EXPECT_EQ(invoked, Json::array({"menu-invoke: \"view.toggleHideChrome\"", "menu-invoke: \"view.toggleHideChrome\"",
                                  "menu-invoke: \"view.toggleHideChrome\"", "menu-invoke: \"app.compile\""}));
}

TEST_F(Windows, TheEditorsOwnCtrlBMakesTheSelectionBold) {
  // Leaves the distraction-free mode the test before left on.
  if (in_distraction_free()) press_in_main("ctrl+shift+d");
  ASSERT_TRUE(wait_for("return !document.querySelector('.app.distraction-free');") == true);
  ASSERT_TRUE(wait_for("return document.getElementById('editor').dataset.ulid === arguments[0];", 10s, {g.ulid}) == true);
  driver().execute(
      "const v = document.querySelector('.editor-host').editorView; const at = v.state.doc.toString().indexOf('Popup');"
      "v.dispatch({selection: {anchor: at, head: at + 5}}); v.focus();");
  press_in_main("ctrl+b");
  EXPECT_TRUE(file_holds("**Popup** words.")) << read_text(g.file);
}

}  // namespace
}  // namespace velmora::e2e
