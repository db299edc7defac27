// Opening a project in the window application, as the writer does: a click on the project in
// the home screen's recent list until the binder's rows are painted and take input. The real
// `velmora` under Xvfb, driven through WebKitWebDriver; each launch has a fresh application-data
// folder, so its first open builds the project's index (target under 1.5 s); the same launch then
// goes home and opens the project again (index current). The page's own User Timing measures
// ("open: …") say where the time goes. Project files are pushed out of the page cache before
// each launch. Then a click on a 10,000-word document (added at the project's top for the run,
// removed after) until its text is painted in the editor (target under 150 ms). Last, in a
// 100,000-word document (added likewise; its save lasts long enough for a key to land in it),
// real keystrokes (WebDriver key events) from the key event's time to the frame painted after
// the editor shows the letter, taken while a save is in flight (target under 16 ms) and, like
// with like, while none is; each split into the key event waiting for the page, the page's
// handling (the editor view's own updates shown within it), the wait for the next frame and its
// rendering, and shown also from the driver's key request (which a stall of the window process's
// main thread delays). Last, the floor: the same keys into a bare CodeMirror view of the same
// text on the emptied page. Those saves' snapshot files are removed afterwards.
// Usage: bench_interface_open [project folder, e.g. made by velmora-corpus]
#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "bench_support.hpp"
#include "run_on_project.hpp"
#include "velmora/project-manager/paths.hpp"
#include "velmora/util-io/atomic_write.hpp"
#include "velmora/util-io/file_read.hpp"
#include "velmora/util-io/ulid.hpp"
#include "webdriver.hpp"

namespace {

namespace fs = std::filesystem;
using namespace velmora;
using namespace velmora::bench_support;
using e2e::Json;

constexpr int kLaunches = 3;

// Shared by the open and the click: the frames checked, and, when traced, a task every few
// milliseconds (a gap between two says the main thread was busy); `finish` answers the time since
// t0 with the page's measures, the trace and those gaps, beside `extra`.
constexpr const char* kTraceScript = R"js(
let t0 = 0;
const frames = [];
const ticks = [];
let ticking = false;
const startTicking = (busy) => {
  ticking = busy;
  const tick = () => { ticks.push(performance.now() - t0); if (ticking) setTimeout(tick, 0); };
  if (busy) setTimeout(tick, 0);
};
const finish = (extra) => {
  const total = performance.now() - t0;
  const measures = {};
  const trace = [];
  for (const e of performance.getEntriesByType('measure')) {
    measures[e.name] = e.duration;
    trace.push([e.name, e.startTime - t0, e.duration]);
  }
  for (const e of performance.getEntriesByType('mark')) trace.push([e.name, e.startTime - t0, 0]);
  ticking = false;
  const gaps = [];
  for (let i = 1; i < ticks.length; i++) if (ticks[i] - ticks[i - 1] > 15) gaps.push([ticks[i - 1], ticks[i]]);
  return Object.assign({total, measures, trace, frames, gaps}, extra);
};
)js";

// Clicks the project button `selector` and answers {total, rows, measures} once the binder's
// rows are painted, or {error}.
constexpr const char* kOpenScript = R"js(
const [selector, busy, done] = arguments;
const button = document.querySelector(selector);
if (!button) return done({error: 'no ' + selector + ' on the home screen'});
performance.clearMeasures();
performance.clearMarks();
button.addEventListener('click', () => { t0 = performance.now(); }, {capture: true, once: true});
button.click();
const limit = performance.now() + 60000;
startTicking(busy);
const check = () => {
  frames.push(performance.now() - t0);
  const tree = document.getElementById('binder-tree');
  const rows = tree ? tree.querySelectorAll('[role=treeitem]').length : 0;
  if (rows > 0 && !document.getElementById('new-document').disabled) {
    // The next frame: the one holding the rows has been painted.
    requestAnimationFrame(() => done(finish({rows})));
    return;
  }
  if (performance.now() > limit) return done({error: 'no binder rows within 60 s'});
  requestAnimationFrame(check);
};
requestAnimationFrame(check);
)js";

// Clicks the binder row titled arguments[0] and answers the time until the editor holds more
// than arguments[1] characters and that frame is painted.
constexpr const char* kShowScript = R"js(
const [title, chars, busy, done] = arguments;
const row = [...document.querySelectorAll('#binder-tree [role=treeitem]')].find((r) => r.querySelector('.title').textContent === title);
if (!row) return done({error: 'no row ' + title});
performance.clearMeasures();
performance.clearMarks();
row.addEventListener('click', () => { t0 = performance.now(); }, {capture: true, once: true});
row.click();
const limit = performance.now() + 30000;
startTicking(busy);
const check = () => {
  frames.push(performance.now() - t0);
  const host = document.querySelector('.editor-host');
  const v = host && host.editorView;
  if (v && v.state.doc.length > chars && document.getElementById('editor').dataset.ulid === row.dataset.ulid) {
    requestAnimationFrame(() => done(finish({})));
    return;
  }
  if (performance.now() > limit) return done({error: 'the text never showed'});
  requestAnimationFrame(check);
};
requestAnimationFrame(check);
)js";

constexpr std::string_view kLongTitle = "Bench long scene";
constexpr std::string_view kVeryLongTitle = "Bench very long scene";

// In the open document: the caret at the end of its third line, the editor focused, and a
// keydown listener that records, for each "z" typed, the key event's time, whether the status
// bar said a save was running at that moment, the time the editor's text first shows one "z"
// more, and the time after the next frame's paint (a task posted from that frame's
// requestAnimationFrame runs once the frame is rendered). "z" is in none of the long document's
// words, so counting them in the rendered lines tells the letter has been drawn.
constexpr const char* kKeysSetup = R"js(
const view = document.querySelector(arguments[0]).editorView;
const content = view.contentDOM;
const line = view.state.doc.line(3);
view.dispatch({selection: {anchor: line.to}});
view.focus();
const zs = () => content.textContent.split('z').length - 1;
window.__keys = [];
window.__states = [];
const status = document.getElementById('save-state');
if (status) {
  new MutationObserver(() => window.__states.push({state: status.dataset.state, t: performance.now()}))
    .observe(status, {attributes: true, attributeFilter: ['data-state']});
}
if (window.__keysListener) window.removeEventListener('keydown', window.__keysListener, true);
window.__keysListener = (e) => {
  if (e.key !== 'z') return;
  const state = document.getElementById('save-state');
  const rec = {origin: performance.timeOrigin, at: e.timeStamp, now: performance.now(), saving: !!state && state.dataset.state === 'saving', before: zs()};
  window.__keys.push(rec);
  const seen = new MutationObserver(() => {
    if (zs() <= rec.before) return;
    seen.disconnect();
    rec.shown = performance.now();
    // How far the syntax tree reaches (CodeMirror's parse state, read for the trace).
    const lang = view.state.values.find((v) => v && v.context && typeof v.context.treeLen === 'number');
    if (lang) rec.tree = [lang.context.treeLen, view.state.doc.length];
    requestAnimationFrame(() => {
      rec.frame = performance.now();
      const after = new MessageChannel();
      after.port1.onmessage = () => { rec.painted = performance.now(); };
      after.port2.postMessage(0);
    });
  });
  seen.observe(content, {subtree: true, childList: true, characterData: true});
};
window.addEventListener('keydown', window.__keysListener, true);
// The editor's own update (its state, extensions, DOM and listeners) within the page's handling:
// the time of every view update between the key event and the letter showing.
if (!view.__timedUpdate) {
  const update = view.update;
  view.update = function (trs) {
    const t0 = performance.now();
    try {
      return update.call(this, trs);
    } finally {
      const rec = window.__keys[window.__keys.length - 1];
      if (rec && rec.shown === undefined) rec.update = (rec.update || 0) + performance.now() - t0;
    }
  };
  view.__timedUpdate = true;
}
)js";

// Answers true once the status bar's save state is arguments[0] (at once when it already is),
// false after arguments[1] ms.
constexpr const char* kSaveStateScript = R"js(
const [want, limit, done] = arguments;
const el = document.getElementById('save-state');
if (!el) return done(false);
if (el.dataset.state === want) return done(true);
const stop = setTimeout(() => { seen.disconnect(); done(false); }, limit);
const seen = new MutationObserver(() => {
  if (el.dataset.state !== want) return;
  seen.disconnect();
  clearTimeout(stop);
  done(true);
});
seen.observe(el, {attributes: true, attributeFilter: ['data-state']});
)js";

// The floor, measured last: the application's page emptied of everything but a bare CodeMirror
// view (line wrapping, nothing else) of the same text, as wide and in the same type as the
// application's editor, in a box of the editor's size. What a keystroke costs there is
// WebKitGTK's, Xvfb's and CodeMirror's own.
constexpr const char* kBareSetup = R"js(
const app = document.querySelector('.editor-host').editorView;
const View = app.constructor, State = app.state.constructor;
const box = document.getElementById('editor').getBoundingClientRect();
const type = getComputedStyle(app.contentDOM);
const width = app.dom.getBoundingClientRect().width;
const text = app.state.doc.toString();
app.destroy();
const host = document.createElement('div');
host.className = 'bare-host';
host.style.cssText = `position:fixed;left:${box.left}px;top:${box.top}px;width:${box.width}px;height:${box.height}px;overflow:auto;background:#fff`;
document.body.replaceChildren(host);
const view = new View({parent: host, state: State.create({doc: text, extensions: [View.lineWrapping]})});
view.dom.style.cssText = `max-width:${width}px;margin:0 auto`;
view.contentDOM.style.cssText = `font-family:${type.fontFamily};font-size:${type.fontSize};line-height:${type.lineHeight}`;
host.editorView = view;
)js";

// A document of `words` words in paragraphs of about 120, with its front matter.
std::string long_document(std::size_t words, std::string_view title) {
  static constexpr std::string_view kWords[] = {"the", "lantern", "keeper", "walked", "along", "quay",
                                                "while", "harbour", "water", "took", "light", "slowly"};
  std::string out = "---\nid: " + util_io::new_ulid() + "\ntitle: \"" + std::string(title) + "\"\n---\n\n";
  for (std::size_t i = 0; i < words; ++i) {
    out += kWords[(i * 7 + i / 13) % std::size(kWords)];
    out += (i + 1) % 120 == 0 ? ".\n\n" : (i + 1) % 15 == 0 ? ". " : " ";
  }
  return out + "\n";
}

struct Open {
  double total = 0;
  std::map<std::string, double> measures;
  double longest_frame_gap = 0;
};

// The longest stretch without a frame drawn from the click to the binder painted (the page's
// requestAnimationFrame callbacks): while the window's main thread is held, none is drawn.
double longest_frame_gap(const Json& r) {
  double last = 0, longest = 0;
  for (const auto& f : r["frames"]) {
    longest = std::max(longest, f.get<double>() - last);
    last = f.get<double>();
  }
  return std::max(longest, r["total"].get<double>() - last);
}

// With VELMORA_BENCH_TRACE set: every User Timing measure of a step (its start from the click
// and its length) and the frames the page drew meanwhile, on stderr, to see where the time goes.
bool tracing() { return std::getenv("VELMORA_BENCH_TRACE") != nullptr; }

void print_trace(std::string_view what, const Json& r) {
  if (!tracing()) return;
  fmt::print(stderr, "{} ({:.1f} ms):\n", what, r["total"].get<double>());
  std::vector<std::tuple<double, double, std::string>> rows;
  for (const auto& e : r["trace"]) rows.emplace_back(e[1].get<double>(), e[2].get<double>(), e[0].get<std::string>());
  std::sort(rows.begin(), rows.end());
  for (const auto& [at, ms, name] : rows) fmt::print(stderr, "  {:8.1f} {:8.1f}  {}\n", at, ms, name);
  std::string frames;
  for (const auto& f : r["frames"]) frames += fmt::format(" {:.0f}", f.get<double>());
  fmt::print(stderr, "  frames at:{}\n", frames);
  std::string gaps;
  for (const auto& g : r.value("gaps", Json::array())) gaps += fmt::format(" {:.0f}-{:.0f}", g[0].get<double>(), g[1].get<double>());
  fmt::print(stderr, "  main thread busy:{}\n", gaps);
}

std::optional<Open> open_from(e2e::WebDriver& driver, const std::string& selector) {
  Json r = driver.execute_async(std::string(kTraceScript) + kOpenScript, Json::array({selector, tracing()}));
  if (!r.is_object() || r.contains("error")) {
    fmt::print(stderr, "open: {}\n", r.dump());
    return std::nullopt;
  }
  print_trace("open", r);
  Open out;
  out.total = r["total"].get<double>();
  for (const auto& [name, ms] : r["measures"].items()) out.measures[name] = ms.get<double>();
  out.longest_frame_gap = longest_frame_gap(r);
  return out;
}

std::string element_id(e2e::WebDriver& driver, const std::string& css) {
  Json v = driver.command("POST", "/element", {{"using", "css selector"}, {"value", css}});
  return v.begin().value().get<std::string>();
}

constexpr std::size_t kKeystrokes = 30;

// Where a keystroke's time goes: the key event waiting for the page's main thread, the page's
// handling until the letter is in the editor's DOM, the wait for the next frame, and that frame's
// rendering. The key event's time is taken once the window's process has handed it on, so a
// stall of that process's main thread shows only from the driver's request (the bench's clock
// against the page's time origin, both the wall clock): its way to the key event, and the whole
// from the request to the paint.
struct Stages {
  std::vector<double> requested, from_request, queued, handled, updated, to_frame, rendered;
  void add(const Json& r) {
    const double origin = r["origin"].get<double>() - r["sent"].get<double>();
    requested.push_back(origin + r["at"].get<double>());
    from_request.push_back(origin + r["painted"].get<double>());
    queued.push_back(r["now"].get<double>() - r["at"].get<double>());
    handled.push_back(r["shown"].get<double>() - r["now"].get<double>());
    updated.push_back(r.value("update", 0.0));
    to_frame.push_back(r["frame"].get<double>() - r["shown"].get<double>());
    rendered.push_back(r["painted"].get<double>() - r["frame"].get<double>());
  }
};

struct Keystrokes {
  std::vector<double> saving, idle;  // key event to the paint after the letter shows, ms
  Stages saving_stages, idle_stages;
  std::vector<double> saves;          // how long the status bar said saving, ms
  std::size_t saving_sent = 0, idle_sent = 0;
};

// Types "z" in rounds: one key while no save runs (the last save done 150 ms before, so its
// aftermath is over), then one as soon as the status bar says that key's debounced save is
// running. Each key is taken only in its condition as the page saw it at the key event; every
// key sent is counted. Until each condition has kKeystrokes samples. A save of a 10,000-word
// document is over before a WebDriver request's key arrives, hence the 100,000-word one.
// Types one "z" into the element `content` and answers its record once its paint is seen.
std::optional<Json> type_key(e2e::WebDriver& driver, const std::string& content, std::size_t index) {
  const double sent =
      std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
  driver.command("POST", "/element/" + content + "/value", {{"text", "z"}});
  for (int i = 0; i < 500; ++i) {
    Json r = driver.execute("const r = window.__keys[arguments[0]]; return r && r.painted ? r : null;", Json::array({index}));
    if (r.is_object()) {
      if (std::abs(r["now"].get<double>() - r["at"].get<double>()) > 1000) {
        fmt::print(stderr, "the key event's timeStamp is not on the page's clock: {}\n", r.dump());
        return std::nullopt;
      }
      r["sent"] = sent;
      return r;
    }
    ::usleep(20'000);
  }
  fmt::print(stderr, "keystroke {} was never painted\n", index);
  return std::nullopt;
}

// Traced: each key's stages and how far the syntax tree reached, and each call the page posted
// to the native side meanwhile (its command, when, how long the post held the page's thread), so
// that a slow key can be set beside the save that started near it.
constexpr const char* kPostTrace = R"js(
const handler = window.webkit.messageHandlers.velmora;
if (!handler.__traced) {
  const post = handler.postMessage.bind(handler);
  window.__posts = [];
  handler.postMessage = (m) => {
    const t = performance.now();
    try { return post(m); } finally { window.__posts.push({cmd: m.cmd, t, ms: performance.now() - t}); }
  };
  handler.__traced = true;
}
)js";

void print_key_trace(std::string_view when, const Json& r) {
  if (!tracing()) return;
  const double origin = r["origin"].get<double>() - r["sent"].get<double>();
  fmt::print(stderr, "key {:6} wall {:.3f}: to event {:5.1f}  queued {:5.1f}  handled {:5.1f} (update {:5.1f})  to frame {:5.1f}  rendered {:5.1f}  tree {}\n",
             when, r["sent"].get<double>(), origin + r["at"].get<double>(), r["now"].get<double>() - r["at"].get<double>(),
             r["shown"].get<double>() - r["now"].get<double>(), r.value("update", 0.0), r["frame"].get<double>() - r["shown"].get<double>(),
             r["painted"].get<double>() - r["frame"].get<double>(), r.value("tree", Json()).dump());
}

void print_post_trace(e2e::WebDriver& driver) {
  if (!tracing()) return;
  Json posts = driver.execute("const p = window.__posts || []; window.__posts = []; return p.map((x) => [x.cmd, performance.timeOrigin + x.t, x.ms]);");
  for (const auto& p : posts) fmt::print(stderr, "post {} wall {:.3f}: {:.2f} ms\n", p[0].get<std::string>(), p[1].get<double>(), p[2].get<double>());
}

std::optional<Keystrokes> keystrokes(e2e::WebDriver& driver) {
  if (tracing()) driver.execute(kPostTrace);
  driver.execute(kKeysSetup, Json::array({".editor-host"}));
  const std::string content = element_id(driver, ".cm-content");
  std::size_t sent = 0;
  auto type = [&] { return type_key(driver, content, sent++); };
  auto saved = [&] { return driver.execute_async(kSaveStateScript, Json::array({"saved", 20000})) == true; };
  auto paint = [](const Json& r) { return r["painted"].get<double>() - r["at"].get<double>(); };
  for (int i = 0; i < 2; ++i) {  // warm-up, not taken
    if (!saved() || !type()) return std::nullopt;
  }
  Keystrokes out;
  for (int round = 0; round < 150 && (out.saving.size() < kKeystrokes || out.idle.size() < kKeystrokes); ++round) {
    if (!saved()) return fmt::print(stderr, "the document was never saved\n"), std::nullopt;
    ::usleep(150'000);
    auto idle = type();
    if (!idle) return std::nullopt;
    ++out.idle_sent;
    print_key_trace((*idle)["saving"].get<bool>() ? "saving" : "idle", *idle);
    if (!(*idle)["saving"].get<bool>()) {
      out.idle.push_back(paint(*idle));
      out.idle_stages.add(*idle);
    }
    if (driver.execute_async(kSaveStateScript, Json::array({"saving", 20000})) != true)
      return fmt::print(stderr, "no save started\n"), std::nullopt;
    auto busy = type();
    if (!busy) return std::nullopt;
    ++out.saving_sent;
    print_key_trace((*busy)["saving"].get<bool>() ? "saving" : "idle", *busy);
    print_post_trace(driver);
    if ((*busy)["saving"].get<bool>()) {
      out.saving.push_back(paint(*busy));
      out.saving_stages.add(*busy);
    }
  }
  Json saves = driver.execute(
      "const out = []; let from = null;"
      "for (const s of window.__states) { if (s.state === 'saving') { if (from === null) from = s.t; } else if (from !== null) { out.push(s.t - from); from = null; } }"
      "return out;");
  for (const auto& ms : saves) out.saves.push_back(ms.get<double>());
  if (out.saving.empty() || out.idle.empty()) {
    fmt::print(stderr, "no keystroke found its condition ({} with a save of {}, {} without of {})\n", out.saving.size(),
               out.saving_sent, out.idle.size(), out.idle_sent);
    return std::nullopt;
  }
  return out;
}

// The floor: kKeystrokes keys into the bare view, each after a pause, as the idle ones above.
std::optional<std::pair<std::vector<double>, Stages>> floor_keystrokes(e2e::WebDriver& driver) {
  Json failed = driver.execute(std::string("try {") + kBareSetup + "} catch (e) { return String(e && e.stack || e); } return null;");
  if (!failed.is_null()) {
    fmt::print(stderr, "the bare view: {}\n", failed.dump());
    return std::nullopt;
  }
  driver.execute(kKeysSetup, Json::array({".bare-host"}));
  const std::string content = element_id(driver, ".bare-host .cm-content");
  std::vector<double> out;
  Stages stages;
  for (std::size_t i = 0; i < kKeystrokes + 2; ++i) {
    ::usleep(150'000);
    auto r = type_key(driver, content, i);
    if (!r) return std::nullopt;
    if (i < 2) continue;  // warm-up, not taken
    out.push_back((*r)["painted"].get<double>() - (*r)["at"].get<double>());
    stages.add(*r);
  }
  return std::pair{std::move(out), std::move(stages)};
}

bool wait_until(e2e::WebDriver& driver, const std::string& script) {
  for (int i = 0; i < 300; ++i) {
    if (driver.execute(script) == true) return true;
    ::usleep(100'000);
  }
  return false;
}

int measure(const fs::path& root) {
  const fs::path velmora = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "app" / "velmora";
  const fs::path layout = project_manager::layout_path(root);
  auto layout_bytes = util_io::read_file_bytes(layout);
  if (!layout_bytes) {
    fmt::print(stderr, "{}: {}\n", layout.string(), layout_bytes.error().message());
    return 1;
  }
  const std::string recent =
      Json{{"projects", Json::array({Json{{"path", root.string()}, {"name", "Bench"}, {"openedAt", "2026-01-01T00:00:00Z"}}})}}
          .dump();

  // The long document stands at the project's top for the run only.
  const fs::path long_doc = root / (std::string(kLongTitle) + ".md");
  const fs::path very_long_doc = root / (std::string(kVeryLongTitle) + ".md");
  // Whatever happens, the project is left as it was found: no long document, its own layout, no
  // snapshot files of the long document's saves (the manifests as they were).
  const fs::path snapshots = project_manager::snapshots_dir(root);
  std::map<fs::path, std::optional<std::string>> snapshot_files;  // a manifest's bytes
  std::error_code ec;
  const bool had_snapshots = fs::exists(snapshots, ec);
  for (auto it = fs::recursive_directory_iterator(snapshots, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    std::optional<std::string> bytes;
    if (it->path().extension() == ".json") {
      auto read = util_io::read_file_bytes(it->path());
      if (read) bytes = std::string(read->begin(), read->end());
    }
    snapshot_files[it->path()] = bytes;
  }
  struct PutBack {
    fs::path doc, doc2, layout;
    std::string_view bytes;
    fs::path snapshots;
    bool had_snapshots;
    const std::map<fs::path, std::optional<std::string>>& snapshot_files;
    ~PutBack() {
      std::error_code ec;
      fs::remove(doc, ec);
      fs::remove(doc2, ec);
      (void)util_io::write_atomic(layout, bytes);
      if (!had_snapshots) {
        fs::remove_all(snapshots, ec);
        return;
      }
      std::vector<fs::path> added, folders;
      for (auto it = fs::recursive_directory_iterator(snapshots, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_directory()) folders.push_back(it->path());
        else if (!snapshot_files.contains(it->path())) added.push_back(it->path());
      }
      for (const auto& p : added) fs::remove(p, ec);
      for (const auto& [p, kept] : snapshot_files) {
        if (kept) (void)util_io::write_atomic(p, *kept);
      }
      // Folders made for the run are empty now; the deepest go first.
      for (auto p = folders.rbegin(); p != folders.rend(); ++p) {
        if (fs::is_empty(*p, ec)) fs::remove(*p, ec);
      }
    }
  } put_back{long_doc, very_long_doc, layout, *layout_bytes, snapshots, had_snapshots, snapshot_files};
  if (!util_io::write_atomic(long_doc, long_document(10'000, kLongTitle)) ||
      !util_io::write_atomic(very_long_doc, long_document(100'000, kVeryLongTitle))) {
    return 1;
  }

  std::vector<double> first, again, shown, first_gap, again_gap;
  std::optional<Keystrokes> keys;
  std::optional<std::pair<std::vector<double>, Stages>> bare;
  std::map<std::string, std::vector<double>> first_parts, shown_parts;
  for (int i = 0; i < kLaunches; ++i) {
    if (!util_io::write_atomic(layout, *layout_bytes)) return 1;
    auto app = e2e::AppSession::start(velmora.string(), [&](const std::string& data) {
      std::ofstream(fs::path(data) / "recent-projects.json") << recent;
    });
    auto& driver = *app->driver;
    driver.command("POST", "/timeouts", {{"script", 90000}});
    if (!wait_until(driver, "return !!document.querySelector('#recent-projects .project');")) {
      fmt::print(stderr, "the home screen never listed the project\n");
      return 1;
    }
    evict_from_page_cache({root}, false);
    auto opened = open_from(driver, "#recent-projects .project");
    if (!opened) return 1;
    first.push_back(opened->total);
    first_gap.push_back(opened->longest_frame_gap);
    for (const auto& [name, ms] : opened->measures) {
      if (name.starts_with("open: ")) first_parts[name.substr(6)].push_back(ms);
    }
    driver.execute("document.getElementById('go-home').click();");
    if (!wait_until(driver, "return !!document.querySelector('#recent-projects .project');")) return 1;
    auto reopened = open_from(driver, "#recent-projects .project");
    if (!reopened) return 1;
    again.push_back(reopened->total);
    again_gap.push_back(reopened->longest_frame_gap);
    Json r = driver.execute_async(std::string(kTraceScript) + kShowScript, Json::array({std::string(kLongTitle), 50'000, tracing()}));
    if (!r.is_object() || r.contains("error")) {
      fmt::print(stderr, "long document: {}\n", r.dump());
      return 1;
    }
    shown.push_back(r["total"].get<double>());
    print_trace("click", r);
    for (const auto& [name, ms] : r["measures"].items()) {
      if (name.starts_with("show: ")) shown_parts[name.substr(6)].push_back(ms.get<double>());
    }
    // VELMORA_BENCH_OPEN_ONLY: the opens and the click alone, for a quicker turn while working on them.
    if (i + 1 == kLaunches && std::getenv("VELMORA_BENCH_OPEN_ONLY") == nullptr) {
      Json v = driver.execute_async(std::string(kTraceScript) + kShowScript, Json::array({std::string(kVeryLongTitle), 500'000, false}));
      if (!v.is_object() || v.contains("error")) {
        fmt::print(stderr, "very long document: {}\n", v.dump());
        return 1;
      }
      keys = keystrokes(driver);
      if (!keys) return 1;
      bare = floor_keystrokes(driver);
      if (!bare) return 1;
    }
  }
  const std::string note = fmt::format("median of {} launches", first.size());
  report("interface first open to an editable binder (index built)", median(first), "ms", Target{1500}, note);
  for (const auto& [name, values] : first_parts) report(fmt::format("interface first open, of which {}", name), median(values), "ms", std::nullopt);
  report("interface first open, the longest time without a frame drawn", median(first_gap), "ms", std::nullopt, note);
  report("interface reopen to an editable binder (index current)", median(again), "ms", std::nullopt, note);
  report("interface reopen, the longest time without a frame drawn", median(again_gap), "ms", std::nullopt, note);
  report("interface click on a 10,000-word document to its text painted", median(shown), "ms", Target{150}, note);
  for (const auto& [name, values] : shown_parts) report(fmt::format("interface click, of which {}", name), median(values), "ms", std::nullopt);
  if (!keys) return 0;
  report("interface keystroke to its paint in a 100,000-word document, a save in flight", median(keys->saving), "ms",
         Target{16},
         fmt::format("median of {} keystrokes made while the status bar said saving, of {} sent; p90 {:.1f} ms",
                     keys->saving.size(), keys->saving_sent, percentile(keys->saving, 0.9)));
  report("interface keystroke to its paint in a 100,000-word document, no save in flight", median(keys->idle), "ms",
         std::nullopt,
         fmt::format("median of {} keystrokes of {} sent; p90 {:.1f} ms", keys->idle.size(), keys->idle_sent,
                     percentile(keys->idle, 0.9)));
  report("interface keystroke to its paint in a bare CodeMirror view of the same text on the same page (the floor)",
         median(bare->first), "ms", std::nullopt,
         fmt::format("median of {} keystrokes; p90 {:.1f} ms", bare->first.size(), percentile(bare->first, 0.9)));
  for (const auto& [when, stages] : {std::pair{"a save in flight", &keys->saving_stages}, std::pair{"no save in flight", &keys->idle_stages},
                                     std::pair{"the bare view", &bare->second}}) {
    report(fmt::format("interface keystroke, {}, from the driver's key request to its paint", when),
           median(stages->from_request), "ms", std::nullopt, fmt::format("p90 {:.1f} ms", percentile(stages->from_request, 0.9)));
    for (const auto& [stage, values] : {std::pair{"the key request's way to the page's key event", &stages->requested},
                                         std::pair{"the key event waiting for the page", &stages->queued},
                                         std::pair{"the page's handling until the letter is in the editor", &stages->handled},
                                         std::pair{"that handling's editor update (state, extensions, DOM, listeners)", &stages->updated},
                                         std::pair{"the wait for the next frame", &stages->to_frame},
                                         std::pair{"that frame's rendering", &stages->rendered}}) {
      report(fmt::format("interface keystroke, {}, of which {}", when, stage), median(*values), "ms", std::nullopt,
             fmt::format("p90 {:.1f} ms", percentile(*values, 0.9)));
    }
  }
  if (!keys->saves.empty()) {
    report("interface save of a 100,000-word document, the status bar saying saving", median(keys->saves), "ms", std::nullopt,
           fmt::format("median of {} saves, p90 {:.1f} ms", keys->saves.size(), percentile(keys->saves, 0.9)));
  }
  return 0;
}

// A failure of the driver or the page ends the run with its reason, the scratch folder removed.
int run(const fs::path& root, const fs::path&) {
  try {
    return measure(root);
  } catch (const std::exception& e) {
    fmt::print(stderr, "interface open: {}\n", e.what());
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Single instance goes through the session bus: give the runs a bus of their own.
  if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) {
    std::vector<char*> again = {const_cast<char*>("dbus-run-session"), const_cast<char*>("--")};
    for (int i = 0; i < argc; ++i) again.push_back(argv[i]);
    again.push_back(nullptr);
    ::execvp("dbus-run-session", again.data());
  }
  return bench_corpus::run_on_project(argc, argv, "interface-open", run);
}
