// The application's windows through the interface: a document taken into a popup window, typed
// into there and handed back to the main window when the popup closes; the menu bar's
// accelerators, in English and after the menu is rebuilt in Spanish. The popup is not under
// WebDriver's control: it is found, focused, typed into and closed through X11 (xdotool and a
// WM_DELETE_WINDOW message), while WebDriver watches the main window. Also: a popup reopening
// where it was left, popups leaving with their project, the Spanish menu bar as GTK publishes
// it, and a relaunch of the application in place.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <signal.h>
#include <sstream>
#include <thread>

#include "driving.hpp"

namespace velmora::e2e {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::unique_ptr<AppSession> g_app;
struct Shared {
  fs::path file;
  std::string ulid;
  int popups = 0;  // popup pages opened so far; each logs once it takes the keys
} g;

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

// The text the clipboard holds (its owner asked for it as UTF-8), waiting at most 2 s for the
// answer; empty when there is none.
std::string clipboard_text() {
  ::Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return {};
  const Atom clipboard = XInternAtom(dpy, "CLIPBOARD", False);
  const Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
  const Atom into = XInternAtom(dpy, "VELMORA_E2E_CLIPBOARD", False);
  Window w = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
  XConvertSelection(dpy, clipboard, utf8, into, w, CurrentTime);
  XFlush(dpy);
  std::string text;
  const auto until = std::chrono::steady_clock::now() + 2s;
  for (bool answered = false; !answered && std::chrono::steady_clock::now() < until;) {
    XEvent ev;
    if (!XCheckTypedWindowEvent(dpy, w, SelectionNotify, &ev)) {
      std::this_thread::sleep_for(10ms);
      continue;
    }
    answered = true;
    if (ev.xselection.property == None) break;
    Atom type = None;
    int format = 0;
    unsigned long items = 0, left = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(dpy, w, into, 0, 1 << 20, True, AnyPropertyType, &type, &format, &items, &left, &data) == Success && data) {
      text.assign(reinterpret_cast<const char*>(data), items * static_cast<unsigned long>(format / 8));
      XFree(data);
    }
  }
  XDestroyWindow(dpy, w);
  XCloseDisplay(dpy);
  return text;
}

// The keys typed into the focused popup have reached its page: its editor holds the line they
// ended on, which must end with `typed`. Keys still on their way (in the X queue, or the web
// view's) would otherwise come after what the test does next. Asked with Ctrl+C and nothing
// selected, which copies the caret's line and changes nothing; asked again until it holds all.
bool popup_shows(const std::string& typed) {
  return eventually(
      [&] {
        run("xdotool key --clearmodifiers ctrl+c");
        std::string line = clipboard_text();
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        return line.ends_with(typed);
      },
      15s);
}

// A window's position on the screen, as X reports it ("x,y"), waiting until it is `want` when given.
std::string position_of(const std::string& id, const std::string& want = "", std::chrono::milliseconds limit = 10s) {
  std::string at;
  eventually(
      [&] {
        std::string geometry = run("xdotool getwindowgeometry " + id);
        auto from = geometry.find("Position: ");
        if (from != std::string::npos) {
          from += 10;
          at = geometry.substr(from, geometry.find(' ', from) - from);
        }
        return want.empty() || at == want;
      },
      limit);
  return at;
}

// Every label of the application's menu bar as GTK publishes it on the session bus
// (org.gtk.Menus of the running instance), in the order of its groups.
std::vector<std::string> menu_labels() {
  std::string groups = "[";
  for (int i = 0; i < 64; ++i) groups += (i ? "," : "") + std::to_string(i);
  groups += "]";
  std::string text = run("gdbus call --session --dest com.velmora.app --object-path /com/velmora/app/menus/menubar "
                         "--method org.gtk.Menus.Start '" + groups + "'");
  std::vector<std::string> labels;
  const std::string key = "'label': <'";
  for (auto at = text.find(key); at != std::string::npos; at = text.find(key, at)) {
    at += key.size();
    std::string label;
    for (; at < text.size() && text[at] != '\''; ++at) {
      if (text[at] == '\\' && at + 1 < text.size()) ++at;
      label += text[at];
    }
    labels.push_back(label);
  }
  return labels;
}

class Windows : public Driving {
 public:
  static void SetUpTestSuite() { g_app = AppSession::start(VELMORA_PATH); }
  static void TearDownTestSuite() { g_app.reset(); }

 protected:
  WebDriver& driver() override { return *g_app->driver; }
  fs::path data() { return g_app->data; }

  // The popup just opened has loaded its document and focused its editor: typing lands in it.
  bool popup_ready() {
    ++g.popups;
    return eventually([&] { return log_lines(data(), "ready for typing") >= g.popups; }, 20s);
  }
  bool file_holds(const std::string& text, std::chrono::milliseconds limit = 10s) {
    return eventually([&] { return read_text(g.file).find(text) != std::string::npos; }, limit);
  }
  // The main window focused, then a key chord as the keyboard sends it.
  void press_in_main(const std::string& chord) {
    std::string main = window_named("Velmora");
    ASSERT_FALSE(main.empty());
    run("xdotool windowfocus --sync " + main);
    run("xdotool key --clearmodifiers " + chord);
  }
  // The binder's first document shown, then taken into a popup titled `title`: its X window,
  // focused once its page has loaded; empty when it never appeared.
  std::string first_document_in_popup(const std::string& title) {
    Json doc = wait_for("const r = document.querySelector('[role=treeitem][data-kind=document]'); return r ? r.dataset.ulid : null;");
    if (!doc.is_string()) return {};
    click("[role=treeitem][data-ulid='" + doc.get<std::string>() + "']");
    if (wait_for("return document.getElementById('editor').dataset.ulid === arguments[0];", 10s, Json::array({doc})) != true) {
      return {};
    }
    click("#open-in-window");
    std::string popup = window_named(title);
    if (popup.empty()) return {};
    if (!popup_ready()) return {};
    run("xdotool windowfocus --sync " + popup);
    return popup;
  }
  bool in_distraction_free() { return driver().execute("return !!document.querySelector('.app.distraction-free');") == true; }
};

TEST_F(Windows, ADocumentTypedIntoAPopupComesBackToTheMainWindow) {
  ASSERT_TRUE(create_project("Lanterns"));
  g.ulid = open_new_document();
  ASSERT_FALSE(g.ulid.empty());
  g.file = data() / "Projects" / "Lanterns.velmora" / "Untitled.md";
  type(".cm-content", "Main window words.");
  ASSERT_TRUE(file_holds("Main window words."));

  // The document moves to its own window; the main window lets go of it.
  click("#open-in-window");
  std::string popup = window_named("Untitled.md");
  ASSERT_FALSE(popup.empty()) << "no popup window appeared";
  EXPECT_TRUE(wait_for("return document.getElementById('editor').dataset.ulid === '';") == true);

  // Typing in the popup goes through the same save road into the same file.
  // The popup opens with the caret at the end of the text.
  ASSERT_TRUE(popup_ready());
  run("xdotool windowfocus --sync " + popup);
  run("xdotool key --clearmodifiers ctrl+End");
  run("xdotool type --delay 15 ' Popup words.'");
  ASSERT_TRUE(file_holds("Popup words.")) << read_text(g.file);
  EXPECT_NE(read_text(g.file).find("Main window words."), std::string::npos);

  // Closed, it hands the document back: open again in the main window, with the popup's text.
  ASSERT_TRUE(close_window(popup));
  EXPECT_TRUE(wait_for("return document.getElementById('editor').dataset.ulid === arguments[0];", 10s, {g.ulid}) == true);
  EXPECT_TRUE(eventually([&] { return editor_text().find("Popup words.") != std::string::npos; })) << editor_text();
  EXPECT_TRUE(window_named("Untitled.md", 1s).empty()) << "the popup is still open";
}

// Keys typed while a popup's page is still loading its document: every one kept, in order, at
// the end of the text, where the popup puts the caret.
TEST_F(Windows, KeysTypedTheMomentAPopupOpensGoToTheEndOfItsText) {
  ASSERT_TRUE(wait_for("return document.getElementById('editor').dataset.ulid === arguments[0];", 10s, {g.ulid}) == true);
  ASSERT_TRUE(wait_saved());
  const std::string before = body_of(read_text(g.file));
  ASSERT_NE(before.find("Popup words."), std::string::npos) << before;
  struct Case {
    const char* button;
    const char* title;
    const char* kind;
    std::string typed;
    // Where the typing is found in the file once saved.
    std::function<bool()> kept;
  };
  const std::string words = "Typed at once, every key kept.";
  const std::string note = "A note typed at once.";
  for (const Case& c : {Case{"#open-in-window", "Untitled.md", "document", words, [&] { return body_of(read_text(g.file)) == before + words + "\n"; }},
                        Case{"#open-notes-window", "Notes — Untitled.md", "notes", note,
                             [&] { return head_of(read_text(g.file)).find("notes: \"" + note + "\"\n") != std::string::npos; }}}) {
    SCOPED_TRACE(c.kind);
    const std::string opening = std::string("opening: ") + c.kind;
    const int opened = log_lines(data(), opening);
    click(c.button);
    std::string popup = window_named(c.title);
    ASSERT_FALSE(popup.empty()) << "no popup window appeared";
    // Typed from the page's first moment, while it loads the document.
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (log_lines(data(), opening) == opened && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(5ms);
    ASSERT_GT(log_lines(data(), opening), opened) << "the popup's page never started";
    run("xdotool windowfocus --sync " + popup + " type --delay 20 '" + c.typed + "'");
    ASSERT_TRUE(popup_ready());
    EXPECT_TRUE(eventually(c.kept, 10s)) << read_text(g.file);
    ASSERT_TRUE(close_window(popup));
    EXPECT_TRUE(eventually([&] { return window_named(c.title, 200ms).empty(); })) << "the popup is still open";
  }
  EXPECT_TRUE(wait_for("return document.getElementById('editor').dataset.ulid === arguments[0];", 10s, {g.ulid}) == true);
  EXPECT_TRUE(eventually([&] { return editor_text() == before + words + "\n"; })) << editor_text();
}

TEST_F(Windows, TheDistractionFreeAcceleratorActsInEnglishAndInSpanish) {
  EXPECT_FALSE(in_distraction_free());
  press_in_main("ctrl+shift+d");
  EXPECT_TRUE(wait_for("return !!document.querySelector('.app.distraction-free') && !document.querySelector('.top-bar');") == true);
  press_in_main("ctrl+shift+d");
  ASSERT_TRUE(wait_for("return !document.querySelector('.app.distraction-free');") == true);

  // The menu rebuilt in Spanish answers the same item ids.
  set_locale("es");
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

TEST_F(Windows, TheSpanishMenuBarShowsItsOwnLabels) {
  // The test before rebuilt the menu in Spanish; GTK publishes what it draws on the session bus.
  ASSERT_TRUE(wait_for("return document.documentElement.lang === 'es';") == true);
  std::vector<std::string> labels;
  eventually(
      [&] {
        labels = menu_labels();
        return std::find(labels.begin(), labels.end(), "Archivo") != labels.end();
      },
      10s);
  std::string all;
  for (const auto& l : labels) all += l + " | ";
  for (const char* want :
       {"Velmora", "Archivo", "Editar", "Ver", "Formato", "Herramientas", "Ventana", "Acerca de Velmora", "Ajustes…",
        "Quit Velmora", "Nuevo Documento", "Guardar como... (.velm)", "Abrir Archivo… (.velm)", "Compilar…",
        "Cerrar Proyecto", "Deshacer", "Añadir Comentario", "Mostrar Inspector", "Modo Sin Distracciones",
        "Desplazamiento Máquina de Escribir", "Unir Paneles", "Tour del producto", "Código en Línea", "Lista con Viñetas",
        "Estadísticas del Proyecto…", "Resaltar Comienzos Idénticos", "Resaltar Posición de Adjetivos (ES)",
        "Resaltar Comienzos con -ing (EN)", "Resaltar Espacios Múltiples"}) {
    EXPECT_NE(std::find(labels.begin(), labels.end(), want), labels.end()) << want << " not in " << all;
  }
  for (const char* english : {"File", "New Document", "Close Project", "Distraction-Free Mode", "Highlight Adverbs"}) {
    EXPECT_EQ(std::find(labels.begin(), labels.end(), english), labels.end()) << english << " still in " << all;
  }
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

TEST_F(Windows, APopupMovedAndClosedReopensWhereItWas) {
  ASSERT_TRUE(wait_for("return document.getElementById('editor').dataset.ulid === arguments[0];", 10s, {g.ulid}) == true);
  click("#open-in-window");
  std::string popup = window_named("Untitled.md");
  ASSERT_FALSE(popup.empty()) << "no popup window appeared";
  ASSERT_TRUE(popup_ready());
  run("xdotool windowmove " + popup + " 333 222");
  ASSERT_EQ(position_of(popup, "333,222"), "333,222");
  std::this_thread::sleep_for(300ms);  // the move reaches the window's configure handler
  ASSERT_TRUE(close_window(popup));
  ASSERT_TRUE(wait_for("return document.getElementById('editor').dataset.ulid === arguments[0];", 10s, {g.ulid}) == true);
  EXPECT_TRUE(window_named("Untitled.md", 1s).empty()) << "the popup is still open";
  // Its page answered the close: no word of a window closed without it.
  EXPECT_EQ(driver().execute("return document.querySelectorAll('.toast, [role=alert]').length;"), 0);

  click("#open-in-window");
  std::string again = window_named("Untitled.md");
  ASSERT_FALSE(again.empty()) << "no popup window appeared";
  ASSERT_TRUE(popup_ready());
  EXPECT_EQ(position_of(again, "333,222"), "333,222");
}

TEST_F(Windows, APopupsTypingIsSavedAndItsWindowGoneWhenAnotherProjectOpens) {
  std::string popup = window_named("Untitled.md");
  ASSERT_FALSE(popup.empty()) << "the test before leaves the popup open";
  driver().execute(
      "window.__popupClosed = []; window.__VELMORA__.listen('popup-closed', (p) => window.__popupClosed.push(p));");
  run("xdotool windowfocus --sync " + popup);
  run("xdotool key --clearmodifiers ctrl+End");
  run("xdotool type --delay 15 ' Kept when leaving.'");
  ASSERT_TRUE(popup_shows("Kept when leaving.")) << clipboard_text();
  // At once, while the popup still holds the words (its saves wait for a pause in the typing),
  // and without taking the focus from it: the project closes from the menu, the home screen
  // creates another.
  driver().execute("window.__VELMORA__.invoke('plugin:event|emit', {event: 'menu-invoke', payload: 'app.closeProject'});");
  ASSERT_TRUE(wait_for("return !!document.getElementById('new-project-name');", 20s) == true);
  EXPECT_TRUE(file_holds("Kept when leaving.", 2s)) << read_text(g.file);
  EXPECT_TRUE(window_named("Untitled.md", 1s).empty()) << "the old project's popup is still open";
  type("#new-project-name", "Embers");
  click("#new-project-create");
  ASSERT_TRUE(wait_for("const n = document.getElementById('project-name'); return n && n.textContent.includes('Embers');") == true);
  EXPECT_TRUE(window_named("Untitled.md", 1s).empty());
  // The popup left without handing its document to the next project.
  EXPECT_EQ(driver().execute("return window.__popupClosed;"), Json::array());
  EXPECT_EQ(driver().execute("return document.getElementById('editor') ? document.getElementById('editor').dataset.ulid : '';"), "");
  EXPECT_NE(read_text(g.file).find("**Popup** words."), std::string::npos) << read_text(g.file);
}

TEST_F(Windows, AProjectOpenedPastTheInterfacesLeavingStillClosesThePopupsFirst) {
  // As a road that skips the interface's own leaving would (the project opened by the command
  // alone): the shell closes the popups, each saving first, before the project changes.
  click("#new-document");
  // The interface speaks Spanish since the menu's test: a new document is "Sin título".
  std::string popup = first_document_in_popup("Sin título.md");
  ASSERT_FALSE(popup.empty()) << "no popup window appeared";
  driver().execute(
      "window.__popupClosed = []; window.__VELMORA__.listen('popup-closed', (p) => window.__popupClosed.push(p));");
  run("xdotool type --delay 15 'Guarded words.'");
  ASSERT_TRUE(popup_shows("Guarded words.")) << clipboard_text();
  const std::string root = (data() / "Projects" / "Embers.velmora").string();
  Json opened = invoke("open_project_cmd", {{"path", root}});
  EXPECT_EQ(opened.value("ok", false), true) << opened;
  EXPECT_TRUE(window_named("Sin título.md", 1s).empty()) << "the popup outlived its project";
  EXPECT_NE(read_text(fs::path(root) / "Sin título.md").find("Guarded words."), std::string::npos);
  EXPECT_EQ(driver().execute("return window.__popupClosed;"), Json::array());
}

// Last: the relaunch ends the WebDriver session, whose browser was the first image.
TEST_F(Windows, ARelaunchedApplicationComesUpOwnsItsNameAndAnswers) {
  std::string pid = run("pgrep -x -P " + std::to_string(g_app->driver_process.pid()) + " velmora");
  ASSERT_FALSE(pid.empty()) << "velmora not found under the driver";
  std::string inspector;
  {
    std::ifstream in("/proc/" + pid + "/environ", std::ios::binary);
    for (std::string var; std::getline(in, var, '\0');) {
      if (var.starts_with("WEBKIT_INSPECTOR_SERVER=")) inspector = var.substr(24);
    }
  }
  ASSERT_FALSE(inspector.empty()) << "no automation address in the environment of " << pid;
  const fs::path logs = data() / "logs";
  auto starts = [&] { return launches(data()); };
  // A popup open (the document of the test before): the relaunch closes it the orderly way.
  std::string popup = first_document_in_popup("Sin título.md");
  ASSERT_FALSE(popup.empty()) << "no popup window appeared";
  run("xdotool key --clearmodifiers ctrl+End");
  run("xdotool type --delay 15 ' Before the relaunch.'");
  const fs::path embers = data() / "Projects" / "Embers.velmora" / "Sin título.md";
  eventually([&] { return read_text(embers).find("Before the relaunch.") != std::string::npos; }, 10s);

  const int before = starts();
  driver().execute("window.__VELMORA__.invoke('plugin:process|relaunch', {});");

  // The same process, a new image: a second start in the log, the window again.
  eventually([&] { return starts() != before; }, 20s);
  ASSERT_GT(starts(), before) << "the relaunched image never started";
  EXPECT_TRUE(running(pid)) << "the process is gone";
  EXPECT_NE(read_text(embers).find("Before the relaunch."), std::string::npos) << "the popup's typing is not on disk";
  // The popup closed the orderly way, its page answering the close before the image ended.
  std::string log;
  for (const auto& entry : fs::directory_iterator(logs)) log += read_text(entry.path());
  EXPECT_EQ(log.find("close: the page of"), std::string::npos) << "a page did not answer its close";
  EXPECT_FALSE(window_named("Velmora", 20s).empty()) << "no main window after the relaunch";

  // The first image's web processes end with it, and the new image reaps them: no zombie stays.
  auto zombies = [&] { return run("sh -c 'ps -o stat= --ppid " + pid + " | grep -c Z'"); };
  eventually([&] { return zombies() == "0"; }, 10s);
  EXPECT_EQ(zombies(), "0") << run("ps -o pid,stat,comm --ppid " + pid);
  // A driver of its own reaches the relaunched image's page, which answers.
  std::uint16_t port = free_loopback_port();
  Child driver2(std::vector<std::string>{"WebKitWebDriver", "--port=" + std::to_string(port), "--target=" + inspector});
  WebDriver second(port);
  ASSERT_TRUE(second.wait_ready(20s));
  bool connected = false;
  for (int attempt = 0; attempt < 20 && !connected; ++attempt) {
    try {
      second.start_session(VELMORA_PATH);
      connected = true;
    } catch (const std::exception&) {
      std::this_thread::sleep_for(500ms);
    }
  }
  ASSERT_TRUE(connected) << "no automation session on " << inspector;
  second.command("POST", "/timeouts", {{"script", 15000}});
  Json version;
  eventually(
      [&] {
        try {
          version = invoke_on(second, "get_app_version");
          return version.value("ok", false);
        } catch (const std::exception&) {
          return false;
        }
      },
      20s);
  EXPECT_EQ(version.value("ok", false), true) << version;

  // The relaunched image owns the single-instance name: a second launch hands it its file.
  fs::path archive = data().parent_path() / "Relaunched.velm";
  write_text(archive, "PK");
  Child launch({VELMORA_PATH, archive.string()});
  EXPECT_EQ(launch.wait_for(20s), 0) << "the second launch did not find the relaunched instance";
  EXPECT_EQ(invoke_on(second, "take_pending_velm_file"), (Json{{"ok", true}, {"value", archive.string()}}));

  // The relaunched image ends the orderly way, as any other.
  second.end_session();
  ::kill(std::stoi(pid), SIGTERM);
  eventually([&] { return !running(pid); }, 20s);
  EXPECT_FALSE(running(pid)) << "the relaunched image did not end at SIGTERM";
}

}  // namespace
}  // namespace velmora::e2e
