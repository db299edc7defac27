/*
 * Drives the running application from the tests in two ways: through its page by WebDriver, and
 * from outside through its files, logs, processes and native windows. The Driving methods take the
 * session from driver() and name elements by CSS selector; queries and waits run as scripts in the
 * page, while clicks and keys go as WebDriver commands. What the page does after an action comes
 * later, so an action is normally followed by a wait such as shown or wait_for before the result
 * is read. No state is kept here between calls: it lives in the page and on disk.
 */
#include "driving.hpp"

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <iterator>
#include <stdexcept>

namespace velmora::e2e {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The page scripts return null for a missing element or editor, which becomes an empty string
// here; a caller cannot tell that from an element with no text.
std::string string_or_empty(const Json& v) { return v.is_string() ? v.get<std::string>() : std::string(); }

}  // namespace

std::string read_text(const fs::path& p) {
  // A read can fail after its open (the /proc file of a process that ended meanwhile), and the
  // stream then throws out of the iterator: such a file reads as empty.
  try {
    std::ifstream in(p, std::ios::binary);
    // A file that could not be opened gives an iterator already at its end, so a missing file
    // reads as empty too.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  } catch (const std::ios_base::failure&) {
    return {};
  }
}

void write_text(const fs::path& p, const std::string& text) {
  std::error_code ignored;
  fs::create_directories(p.parent_path(), ignored);
  // The temporary stream is closed at the end of this statement, so the text has left its buffer
  // before the function returns. A failed write is not reported.
  std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
}

void install_languagetool_stand_in(const fs::path& data, const fs::path& jar) {
  const fs::path lt = data / "languagetool";
  write_text(lt / "dist/LanguageTool-6.6/languagetool-server.jar", read_text(jar));
  write_text(lt / "version.json",
             "{\n  \"lt_version\": \"6.6\",\n  \"lt_sha256\": \"\",\n  \"java_path\": \"java\",\n  \"using_system_java\": true\n}");
}

// Failure, a timeout and no output all look alike to the caller, since the exit status is dropped.
// The limit of 10 seconds covers only the first command if the string holds several.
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

// The title is used as a regular expression inside single quotes. Several matches come one id to a
// line and the first is taken: "123\n456" gives "123". At the limit the result is empty.
std::string window_named(const std::string& title, std::chrono::milliseconds limit) {
  std::string ids;
  eventually([&] { return !(ids = run("xdotool search --onlyvisible --name '^" + title + "$'")).empty(); }, limit);
  return ids.substr(0, ids.find('\n'));
}

bool file_holds(const fs::path& file, const std::string& text, std::chrono::milliseconds limit) {
  return eventually([&] { return fs::exists(file) && read_text(file).find(text) != std::string::npos; }, limit);
}

// Keys sent to a native window can be lost, so success is judged by the file alone. Each try goes
// to the end of the text and types all of it again, so the file may end up holding remains of
// earlier tries before the whole text.
bool type_in_popup(const std::string& popup, const std::string& text, const fs::path& file) {
  for (int i = 0; i < 8; ++i) {
    run("xdotool windowfocus --sync " + popup);
    run("xdotool key --clearmodifiers ctrl+End");
    run("xdotool type --delay 15 '" + text + "'");
    if (file_holds(file, text, std::chrono::seconds(3))) return true;
  }
  return false;
}

bool running(const std::string& pid) {
  std::string stat = read_text("/proc/" + pid + "/stat");
  // The process name stands in parentheses and may itself hold spaces or a parenthesis, hence the
  // search from the end. In "12 (my app) S 1" the state letter is two places after the last one. A
  // zombie, state Z, counts as ended, as does a process whose file reads as empty.
  auto paren = stat.rfind(')');
  return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] != 'Z';
}

int log_lines(const fs::path& data, std::string_view needle) {
  int n = 0;
  std::error_code ec;
  // With the error code given, a log folder that does not exist yet yields no entries and the
  // count is 0.
  for (const auto& entry : fs::directory_iterator(data / "logs", ec)) {
    std::istringstream text(read_text(entry.path()));
    for (std::string line; std::getline(text, line);) n += line.find(needle) != std::string::npos;
  }
  return n;
}

int launches(const fs::path& data) { return log_lines(data, "logging to "); }

std::string body_of(const std::string& file) {
  // The search starts after the opening "---\n". In "---\na: 1\n---\n\nText" the closing mark is
  // found at 9 and the body starts at 14. head_of cuts at the same place, so head and body
  // together make up the file.
  auto at = file.find("---\n\n", 4);
  return at == std::string::npos ? std::string() : file.substr(at + 5);
}

std::string head_of(const std::string& file) {
  auto at = file.find("---\n\n", 4);
  return at == std::string::npos ? std::string() : file.substr(0, at + 5);
}

std::string base64_decode(const std::string& in) {
  static const std::string chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // bits is the number of bits waiting beyond a full byte, starting at -8 for none. For "TWFu", T
  // brings it to -2 and W to 4, so 1238 >> 4 gives 77, the letter M, and bits falls to -4.
  int val = 0, bits = -8;
  for (unsigned char c : in) {
    auto at = chars.find(static_cast<char>(c));
    // Padding and line breaks are skipped; the bits left over at the end are never written.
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

Json Driving::wait_for(const std::string& script, std::chrono::milliseconds limit, const Json& args) {
  return poll_script(driver(), script, limit, args, 100ms);
}

// Tests presence in the document, not visibility: a hidden element counts as shown.
bool Driving::shown(const std::string& css, std::chrono::milliseconds limit) {
  return wait_for("return !!document.querySelector(arguments[0]);", limit, Json::array({css})) == true;
}

bool Driving::create_project(const std::string& name, const std::string& language) {
  type("#new-project-name", name);
  if (!language.empty()) set_value("#new-project-language", language);
  click("#new-project-create");
  return shown("#project-name");
}

std::string Driving::open_new_document() {
  // Taken before the click, since a list read afterwards could already hold the new row, which
  // would then never be recognised as new.
  const Json before = driver().execute("return [...document.querySelectorAll('[role=treeitem]')].map((r) => r.dataset.ulid);");
  click("#new-document");
  const Json ulid = wait_for(
      "const known = arguments[0]; const r = [...document.querySelectorAll('[role=treeitem][data-kind=document]')]"
      ".find((x) => !known.includes(x.dataset.ulid)); return r ? r.dataset.ulid : null;",
      kWaitLimit, Json::array({before}));
  // An empty result means failure, here if no new row came and below if the editor never became
  // ready.
  if (!ulid.is_string()) return {};
  click("[role=treeitem][data-ulid='" + ulid.get<std::string>() + "']");
  // The editor takes the new document in the effect after its render.
  const Json ready = wait_for(
      "const h = document.querySelector('.editor-host');"
      "return document.getElementById('editor').dataset.ulid === arguments[0] && !!h && !!h.editorView &&"
      " !h.editorView.state.readOnly && h.editorView.state.doc.length === 0;",
      kWaitLimit, Json::array({ulid}));
  return ready == true ? ulid.get<std::string>() : std::string();
}

bool Driving::gone(const std::string& css, std::chrono::milliseconds limit) {
  return wait_for("return !document.querySelector(arguments[0]);", limit, Json::array({css})) == true;
}

std::string Driving::element(const std::string& css) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (true) {
    try {
      Json v = driver().command("POST", "/element", {{"using", "css selector"}, {"value", css}});
      // The reply is an object with a single entry whose value is the element's id, so the key
      // need not be named.
      return v.begin().value().get<std::string>();
    } catch (const std::exception&) {
      // Checked only after a failed lookup, so at least one is made, and the last error is the one
      // passed on.
      if (std::chrono::steady_clock::now() > deadline) throw;
      std::this_thread::sleep_for(100ms);
    }
  }
}

void Driving::click(const std::string& css) {
  try {
    driver().command("POST", "/element/" + element(css) + "/click");
  } catch (const std::exception& e) {
    throw std::runtime_error("click " + css + ": " + e.what());
  }
}

void Driving::type(const std::string& css, const std::string& text) {
  driver().command("POST", "/element/" + element(css) + "/value", {{"text", text}});
}

// As the writer empties a field (all of it selected, then deleted), in one task of the page, so
// that the page hears it at once. WebDriver's own clear sends no input event: a page holding the
// field's value in its own state, or filling it in late (a form refreshed from the files), would
// put a value back before the keys typed next.
void Driving::clear(const std::string& css) {
  // Called only for its waiting: the script below would fail on an element that is not there yet.
  element(css);
  driver().execute(
      "const e = document.querySelector(arguments[0]); e.focus(); e.select();"
      "if (e.value !== '' && !document.execCommand('delete')) { e.value = ''; e.dispatchEvent(new Event('input', {bubbles: true})); }",
      Json::array({css}));
}

// Unlike click and type, this does not wait for the element, which must already be in the page.
void Driving::chord(const std::string& css, const std::vector<std::string>& modifiers, const std::string& key) {
  driver().execute("document.querySelector(arguments[0]).focus();", Json::array({css}));
  press(key, modifiers);
}

// Keys go to whatever has the focus. Modifiers are released in reverse: Ctrl, Shift and M go down
// in that order, then M, Shift and Ctrl come up.
void Driving::press(const std::string& key, const std::vector<std::string>& modifiers) {
  Json steps = Json::array();
  for (const auto& m : modifiers) steps.push_back({{"type", "keyDown"}, {"value", m}});
  steps.push_back({{"type", "keyDown"}, {"value", key}});
  steps.push_back({{"type", "keyUp"}, {"value", key}});
  for (auto m = modifiers.rbegin(); m != modifiers.rend(); ++m) steps.push_back({{"type", "keyUp"}, {"value", *m}});
  driver().command("POST", "/actions", {{"actions", Json::array({{{"type", "key"}, {"id", "keyboard"}, {"actions", steps}}})}});
  driver().command("DELETE", "/actions");
}

void Driving::set_value(const std::string& css, const std::string& value) {
  // Setting a value from a script fires no event, so both are sent for the page to notice the
  // change.
  driver().execute(
      "const e = document.querySelector(arguments[0]); e.value = arguments[1];"
      "e.dispatchEvent(new Event('input', {bubbles: true})); e.dispatchEvent(new Event('change', {bubbles: true}));",
      {css, value});
}

void Driving::set_locale(const std::string& locale) {
  driver().execute(
      "const s = document.getElementById('locale'); s.value = arguments[0]; s.dispatchEvent(new Event('change', {bubbles: true}));",
      Json::array({locale}));
}

std::string Driving::text_of(const std::string& css) {
  return string_or_empty(
      driver().execute("const e = document.querySelector(arguments[0]); return e ? e.textContent : null;", Json::array({css})));
}

std::string Driving::attribute(const std::string& css, const std::string& name) {
  return string_or_empty(driver().execute(
      "const e = document.querySelector(arguments[0]); return e ? e.getAttribute(arguments[1]) : null;", {css, name}));
}

bool Driving::wait_saved() {
  return wait_for("const s = document.getElementById('save-state'); return s && s.dataset.state === 'saved';") == true;
}

std::string Driving::editor_text() {
  return string_or_empty(driver().execute(
      "const h = document.querySelector('.editor-host'); return h && h.editorView ? h.editorView.state.doc.toString() : null;"));
}

// The text travels as an argument and needs no escaping, but then is pasted into the script as a
// JavaScript expression, evaluated in the page and appended to the text. It must not be empty, as
// "()" is a syntax error.
void Driving::set_editor_text(const std::string& text, std::string_view then) {
  driver().execute("const v = document.querySelector('.editor-host').editorView;"
                   "v.dispatch({changes: {from: 0, to: v.state.doc.length, insert: arguments[0] + (" +
                       std::string(then) + ")}});",
                   {text});
}

std::string Driving::editor_selection() {
  return string_or_empty(driver().execute(
      "const h = document.querySelector('.editor-host'); if (!h || !h.editorView) return null;"
      "const v = h.editorView; const s = v.state.selection.main; return v.state.sliceDoc(s.from, s.to);"));
}

Json invoke_on(WebDriver& driver, const std::string& name, const Json& args) {
  // The driver adds its callback after the given arguments, hence done in third place. A rejected
  // call also ends through it, with ok false, so callers must check ok before using value.
  return driver.execute_async(
      "const [name, args, done] = arguments;"
      "window.__VELMORA__.invoke(name, args).then((v) => done({ok: true, value: v}), (e) => done({ok: false, error: e}));",
      Json::array({name, args}));
}

Json Driving::invoke(const std::string& name, const Json& args) { return invoke_on(driver(), name, args); }

void Driving::next_frames() {
  // A frame callback runs before its frame is painted; the second one therefore comes after the
  // first frame, and the 50 ms leave time for its follow-up work.
  driver().execute_async("const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 50)));");
}

std::string Driving::disk_path_of(const std::string& ulid) {
  const Json listed = invoke("list_binder");
  if (listed["ok"] == true)
    for (const auto& n : listed["value"])
      if (n["ulid"] == ulid) return n["disk_path"].get<std::string>();
  // Reached both when the command failed and when no entry has this ulid.
  return {};
}

void Driving::screenshot(const std::string& name) {
  next_frames();  // so that the picture holds what the page shows now
  Json png = driver().command("GET", "/screenshot");
  write_text(fs::path(VELMORA_E2E_ARTEFACTS) / (name + ".png"), base64_decode(png.get<std::string>()));
}

}  // namespace velmora::e2e
