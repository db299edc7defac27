// A search keystroke to its results painted, in the real window application under Xvfb: the
// generated project opened through the home screen, the search panel open, the field holding
// all but the last letter of a query; the last letter is typed through WebKitWebDriver and the
// time runs from the page's keydown to the frame after the results were applied (the search
// store marks it). Between samples the field is cleared and left idle, so each keystroke is the
// first after a pause, as when a writer stops to look. The mix: a word in one scene in four, two
// words, a prefix, a common word. Target: the median under 50 ms. Beside each, the same search
// through the page's bridge with nothing drawn (the native side and the IPC).
// Usage: bench_ui_search [project folder, e.g. made by velmora-corpus]
#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.hpp"
#include "generate_project.hpp"
#include "run_on_project.hpp"
#include "webdriver.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace velmora;
using namespace velmora::bench_support;
using e2e::Json;

Json wait_for(e2e::WebDriver& d, const std::string& script, std::chrono::milliseconds limit, const Json& args = Json::array()) {
  return e2e::poll_script(d, script, limit, args, 20ms);
}

std::string element(e2e::WebDriver& d, const std::string& css) {
  Json v = d.command("POST", "/element", {{"using", "css selector"}, {"value", css}});
  return v.begin().value().get<std::string>();
}

int run(const fs::path& root, const fs::path& /*scratch*/) {
  auto app = e2e::AppSession::start(VELMORA_PATH);
  e2e::WebDriver& d = *app->driver;
  // The project as a recent one, then the home screen read again.
  d.execute_async(
      "const [root, done] = arguments; window.__VELMORA__.invoke('plugin:store|set', {path: 'recent-projects.json', key: 'projects',"
      " value: [{path: root, name: 'Bench', openedAt: new Date().toISOString()}]}).then(() => done(true), (e) => done(e));",
      {root.string()});
  d.execute("location.reload();");
  if (wait_for(d, "return !!document.querySelector('#recent-projects button');", 20s) != true) {
    std::fprintf(stderr, "the recent project is not listed\n");
    return 1;
  }
  d.command("POST", "/element/" + element(d, "#recent-projects button") + "/click");
  if (wait_for(d, "return document.querySelectorAll('#binder-tree [role=treeitem]').length > 0;", 60s) != true) {
    std::fprintf(stderr, "the project did not open\n");
    return 1;
  }
  d.command("POST", "/element/" + element(d, "#open-search") + "/click");
  const std::string field = element(d, "#search-field");
  d.execute("window.addEventListener('keydown', (e) => { if (e.target.id === 'search-field') window.__keyAt = performance.now(); }, true);");

  const std::string word(bench_corpus::kProbeWord);
  const std::vector<std::string> queries = {word, word + " " + std::string(bench_corpus::kProbeSecondWord),
                                            std::string(bench_corpus::kProbePrefix) + "*", "the"};
  constexpr int kWarmUp = 2, kSamples = 15;
  std::vector<double> all;
  for (const auto& q : queries) {
    std::vector<double> times, sent, answered;
    std::size_t hits = 0;
    for (int i = 0; i < kWarmUp + kSamples; ++i) {
      // Clear (no results shown), idle, then all but the last letter without an input event.
      d.execute(
          "const f = document.getElementById('search-field'); f.value = ''; f.dispatchEvent(new Event('input', {bubbles: true}));"
          "f.value = arguments[0]; delete document.body.dataset.searchPainted; window.__keyAt = 0;",
          {q.substr(0, q.size() - 1)});
      std::this_thread::sleep_for(250ms);
      d.command("POST", "/element/" + field + "/value", {{"text", q.substr(q.size() - 1)}});
      Json ms = wait_for(d,
                         "const p = Number(document.body.dataset.searchPainted || 0); const k = window.__keyAt || 0;"
                         "return k > 0 && p > k && document.getElementById('search-field').value === arguments[0] ? p - k : null;",
                         10s, {q});
      if (!ms.is_number()) {
        std::fprintf(stderr, "no results painted for \"%s\"\n", q.c_str());
        return 1;
      }
      if (i == 0) hits = d.execute("return document.querySelectorAll('#search-results .hit').length;").get<std::size_t>();
      if (i >= kWarmUp) {
        times.push_back(ms.get<double>());
        // Where the time went: the store's marks of the request sent and its answer applied.
        Json split = d.execute(
            "const last = (n) => { const e = performance.getEntriesByName(n); return e.length ? e[e.length - 1].startTime : 0; };"
            "const r = [last('search-sent') - window.__keyAt, last('search-answered') - window.__keyAt]; performance.clearMarks(); return r;");
        sent.push_back(split[0].get<double>());
        answered.push_back(split[1].get<double>());
      }
    }
    // The floor: the same search through the page's bridge alone, nothing drawn.
    std::vector<double> floor;
    for (int i = 0; i < kSamples; ++i) {
      Json ms = d.execute_async(
          "const [q, done] = arguments; const t0 = performance.now();"
          "window.__VELMORA__.invoke('search_documents', {query: q, filters: null}).then(() => done(performance.now() - t0), (e) => done(String(e)));",
          {q});
      if (ms.is_number()) floor.push_back(ms.get<double>());
    }
    if (!floor.empty()) report(fmt::format("search_documents through the bridge alone \"{}\"", q), median(floor), "ms", std::nullopt);
    all.insert(all.end(), times.begin(), times.end());
    report(fmt::format("search keystroke to results painted \"{}\"", q), median(times), "ms", Target{50},
           fmt::format("{} hits shown, p90 {:.1f} ms; sent at {:.1f} ms, answered at {:.1f} ms", hits,
                       percentile(times, 0.9), median(sent), median(answered)));
  }
  report("search keystroke to results painted (all queries)", median(all), "ms", Target{50});
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  silence_logs();
  try {
    return bench_corpus::run_on_project(argc, argv, "ui_search", run);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_ui_search: %s\n", e.what());
    return 1;
  }
}
