// Opening a project in the window application, as the writer does: a click on the project in
// the home screen's recent list until the binder's rows are painted and take input. The real
// `velmora` under Xvfb, driven through WebKitWebDriver; each launch has a fresh application-data
// folder, so its first open builds the project's index (target under 1.5 s); the same launch then
// goes home and opens the project again (index current). The page's own User Timing measures
// ("open: …") say where the time goes. Project files are pushed out of the page cache before
// each launch. Then a click on a 10,000-word document (added at the project's top for the run,
// removed after) until its text is painted in the editor (target under 150 ms).
// Usage: bench_interface_open [project folder, e.g. made by velmora-corpus]
#include <fmt/format.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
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

// Clicks the project button `selector` and answers {total, rows, measures} once the binder's
// rows are painted, or {error}.
constexpr const char* kOpenScript = R"js(
const [selector, done] = arguments;
const button = document.querySelector(selector);
if (!button) return done({error: 'no ' + selector + ' on the home screen'});
performance.clearMeasures();
let t0 = 0;
button.addEventListener('click', () => { t0 = performance.now(); }, {capture: true, once: true});
button.click();
const limit = performance.now() + 60000;
const check = () => {
  const tree = document.getElementById('binder-tree');
  const rows = tree ? tree.querySelectorAll('[role=treeitem]').length : 0;
  if (rows > 0 && !document.getElementById('new-document').disabled) {
    // The next frame: the one holding the rows has been painted.
    requestAnimationFrame(() => {
      const measures = {};
      for (const e of performance.getEntriesByType('measure')) measures[e.name] = e.duration;
      done({total: performance.now() - t0, rows, measures});
    });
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
const [title, chars, done] = arguments;
const row = [...document.querySelectorAll('#binder-tree [role=treeitem]')].find((r) => r.querySelector('.title').textContent === title);
if (!row) return done({error: 'no row ' + title});
let t0 = 0;
row.addEventListener('click', () => { t0 = performance.now(); }, {capture: true, once: true});
row.click();
const limit = performance.now() + 30000;
const check = () => {
  const host = document.querySelector('.editor-host');
  const v = host && host.editorView;
  if (v && v.state.doc.length > chars && document.getElementById('editor').dataset.ulid === row.dataset.ulid) {
    requestAnimationFrame(() => done({total: performance.now() - t0}));
    return;
  }
  if (performance.now() > limit) return done({error: 'the text never showed'});
  requestAnimationFrame(check);
};
requestAnimationFrame(check);
)js";

constexpr std::string_view kLongTitle = "Bench long scene";

// A document of `words` words in paragraphs of about 120, with its front matter.
std::string long_document(std::size_t words) {
  static constexpr std::string_view kWords[] = {"the", "lantern", "keeper", "walked", "along", "quay",
                                                "while", "harbour", "water", "took", "light", "slowly"};
  std::string out = "---\nid: " + util_io::new_ulid() + "\ntitle: \"" + std::string(kLongTitle) + "\"\n---\n\n";
  for (std::size_t i = 0; i < words; ++i) {
    out += kWords[(i * 7 + i / 13) % std::size(kWords)];
    out += (i + 1) % 120 == 0 ? ".\n\n" : (i + 1) % 15 == 0 ? ". " : " ";
  }
  return out + "\n";
}

struct Open {
  double total = 0;
  std::map<std::string, double> measures;
};

std::optional<Open> open_from(e2e::WebDriver& driver, const std::string& selector) {
  Json r = driver.execute_async(kOpenScript, Json::array({selector}));
  if (!r.is_object() || r.contains("error")) {
    fmt::print(stderr, "open: {}\n", r.dump());
    return std::nullopt;
  }
  Open out;
  out.total = r["total"].get<double>();
  for (const auto& [name, ms] : r["measures"].items()) out.measures[name] = ms.get<double>();
  return out;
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
  // Whatever happens, the project is left as it was found: no long document, its own layout.
  struct PutBack {
    fs::path doc, layout;
    std::string_view bytes;
    ~PutBack() {
      std::error_code ec;
      fs::remove(doc, ec);
      (void)util_io::write_atomic(layout, bytes);
    }
  } put_back{long_doc, layout, *layout_bytes};
  if (!util_io::write_atomic(long_doc, long_document(10'000))) return 1;

  std::vector<double> first, again, shown;
  std::map<std::string, std::vector<double>> first_parts;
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
    for (const auto& [name, ms] : opened->measures) {
      first_parts[name.starts_with("open: ") ? name.substr(6) : name].push_back(ms);
    }
    driver.execute("document.getElementById('go-home').click();");
    if (!wait_until(driver, "return !!document.querySelector('#recent-projects .project');")) return 1;
    auto reopened = open_from(driver, "#recent-projects .project");
    if (!reopened) return 1;
    again.push_back(reopened->total);
    Json r = driver.execute_async(kShowScript, Json::array({std::string(kLongTitle), 50'000}));
    if (!r.is_object() || r.contains("error")) {
      fmt::print(stderr, "long document: {}\n", r.dump());
      return 1;
    }
    shown.push_back(r["total"].get<double>());
  }
  const std::string note = fmt::format("median of {} launches", first.size());
  report("interface first open to an editable binder (index built)", median(first), "ms", Target{1500}, note);
  for (const auto& [name, values] : first_parts) report(fmt::format("interface first open, of which {}", name), median(values), "ms", std::nullopt);
  report("interface reopen to an editable binder (index current)", median(again), "ms", std::nullopt, note);
  report("interface click on a 10,000-word document to its text painted", median(shown), "ms", Target{150}, note);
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
