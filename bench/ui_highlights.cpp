// The editor's style highlights on a 10,000-word document, in the real window application under
// Xvfb (WebKitWebDriver): every highlight of the Tools menu on, a letter typed into a visible
// paragraph, and the time from the moment typing pauses (the highlighter's 250 ms timer fires) to
// the marks of the visible text applied (the highlighter marks both). Target: under 100 ms
// (median). Beside it, the keystroke to the marks applied, pause included. The English rhyme and
// tagger packs are not installed: their commands answer null keys and marks-only tags.
#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.hpp"
#include "webdriver.hpp"

namespace {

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

// Paragraphs of about 100 words of prose with repetitions, -ly adverbs and -ing forms.
std::string document(std::size_t words) {
  const std::vector<std::string> pool = {
      "the", "harbour", "was", "cold", "and", "she", "walked", "slowly", "towards", "lantern", "light", "of", "old",
      "boats", "waiting", "in", "dark", "water", "he", "said", "nothing", "quietly", "turning", "away", "from", "door",
      "rain", "fell", "softly", "on", "stone", "road", "morning", "came", "grey", "wind", "carried", "salt", "voices"};
  std::mt19937 rng(5);
  std::uniform_int_distribution<std::size_t> pick(0, pool.size() - 1), length(6, 20);
  std::string out;
  for (std::size_t n = 0, in_paragraph = 0; n < words;) {
    const std::size_t len = length(rng);
    for (std::size_t i = 0; i < len && n < words; ++i, ++n, ++in_paragraph) {
      std::string w = pool[pick(rng)];
      if (i == 0) w[0] = static_cast<char>(w[0] - 'a' + 'A');
      out += (i ? " " : "") + w;
    }
    out += ". ";
    if (in_paragraph >= 100) {
      out.back() = '\n';
      out += '\n';
      in_paragraph = 0;
    }
  }
  return out;
}

int run() {
  auto app = e2e::AppSession::start(VELMORA_PATH);
  e2e::WebDriver& d = *app->driver;
  d.command("POST", "/element/" + element(d, "#new-project-name") + "/value", {{"text", "Bench"}});
  d.command("POST", "/element/" + element(d, "#new-project-create") + "/click");
  if (wait_for(d, "return !!document.getElementById('new-document');", 20s) != true) return std::fprintf(stderr, "no project\n"), 1;
  d.command("POST", "/element/" + element(d, "#new-document") + "/click");
  Json ulid = wait_for(d, "const r = document.querySelector('[role=treeitem][data-kind=document]'); return r ? r.dataset.ulid : null;", 20s);
  if (!ulid.is_string()) return std::fprintf(stderr, "no document\n"), 1;
  d.command("POST", "/element/" + element(d, "[role=treeitem][data-ulid='" + ulid.get<std::string>() + "']") + "/click");
  if (wait_for(d, "return document.getElementById('editor').dataset.ulid === arguments[0];", 20s, Json::array({ulid})) != true)
    return std::fprintf(stderr, "the document did not open\n"), 1;
  d.execute("const v = document.querySelector('.editor-host').editorView; v.dispatch({changes: {from: 0, insert: arguments[0]}});"
            "window.addEventListener('keydown', () => { window.__keyAt = performance.now(); }, true);",
            {document(10'000)});
  // Every highlight on, as the menu would.
  for (const char* id : {"repetition", "rhyme", "adjective", "adverb", "gerund", "structureSkeleton", "structureOpenings",
                         "structureLength", "structureAdverbPileup", "structureNominal", "structureGerundFreq",
                         "structureAdjPosition", "structureIngOpener", "multipleSpaces"}) {
    d.execute_async("const done = arguments[1]; window.__VELMORA__.invoke('plugin:event|emit', {event: 'menu-invoke',"
                    " payload: 'tools.' + arguments[0] + 'Highlight'}).then(done, done);",
                    {id});
  }
  if (wait_for(d, "return document.querySelectorAll('.cm-hl').length > 20;", 20s) != true)
    return std::fprintf(stderr, "no highlights drawn\n"), 1;

  const std::string content = element(d, ".cm-content");
  constexpr int kWarmUp = 2, kSamples = 15;
  std::vector<double> refresh, keystroke;
  for (int i = 0; i < kWarmUp + kSamples; ++i) {
    // The caret at the end of the third paragraph, then a letter typed there.
    d.execute("const v = document.querySelector('.editor-host').editorView; const line = v.state.doc.line(3);"
              "v.dispatch({selection: {anchor: line.to}}); v.focus(); window.__keyAt = 0; performance.clearMarks();");
    std::this_thread::sleep_for(400ms);
    d.command("POST", "/element/" + content + "/value", {{"text", i % 2 ? "s" : "e"}});
    Json split = wait_for(d,
                          "const last = (n) => { const e = performance.getEntriesByName(n); return e.length ? e[e.length - 1].startTime : 0; };"
                          "const k = window.__keyAt || 0, run = last('highlights-run'), applied = last('highlights-applied');"
                          "return k > 0 && run > k && applied > run ? [applied - run, applied - k] : null;",
                          10s);
    if (!split.is_array()) return std::fprintf(stderr, "the highlights were not refreshed\n"), 1;
    if (i >= kWarmUp) {
      refresh.push_back(split[0].get<double>());
      keystroke.push_back(split[1].get<double>());
    }
  }
  const auto marks = d.execute("return document.querySelectorAll('.cm-hl').length;").get<std::size_t>();
  report("style highlights of a 10,000-word document, pause to marks applied (median of 15)", median(refresh), "ms",
         Target{100},
         fmt::format("{} marks drawn, p90 {:.1f} ms; keystroke to marks {:.1f} ms with the 250 ms pause", marks,
                     percentile(refresh, 0.9), median(keystroke)));
  return 0;
}

}  // namespace

int main() {
  silence_logs();
  try {
    return run();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_ui_highlights: %s\n", e.what());
    return 1;
  }
}
