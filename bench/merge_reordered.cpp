// The three-way line merge of a save that met a change on disk, when one side moved text around
// rather than rewriting it: every line of the base is still there, in another order, so almost
// nothing can be left out of the line diff's search. A 100,000-word novel in one file (30
// chapters of scenes between "* * *" lines, a blank line between paragraphs), the other side
// having edited one paragraph:
// - the chapters put in another order;
// - the scenes of every chapter put in another order;
// - every paragraph moved (the text shuffled throughout, the worst case for the search); also
//   for a 300,000-word manuscript, where a search quadratic in its length would show.
// Target: median under 100 ms each. In memory only; no project folder is read or written.
#include <fmt/format.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "velmora/document-merge/diff3.hpp"

namespace {

using namespace velmora;
using bench_support::Clock;
using bench_support::median;
using bench_support::ms_since;
using bench_support::report;
using bench_support::Target;

constexpr std::size_t kChapters = 30;
constexpr std::size_t kScenesPerChapter = 4;

using Scene = std::vector<std::string>;    // paragraphs, each ending in LF
using Chapter = std::vector<Scene>;

std::vector<Chapter> novel(std::mt19937& rng, std::size_t total_words) {
  static const std::vector<std::string> words = {"the",  "grey", "harbour", "lamp", "rope",    "salt",  "she",
                                                 "waited", "until", "morning", "boats", "came", "home", "slowly",
                                                 "and",  "her",  "brother", "said", "nothing", "at",    "all"};
  std::uniform_int_distribution<std::size_t> pick(0, words.size() - 1);
  std::uniform_int_distribution<std::size_t> length(2, 30);  // dialogue and narration
  const std::size_t per_scene = total_words / (kChapters * kScenesPerChapter);
  std::vector<Chapter> chapters(kChapters, Chapter(kScenesPerChapter));
  std::size_t serial = 0;
  for (Chapter& chapter : chapters) {
    for (Scene& scene : chapter) {
      for (std::size_t count = 0; count < per_scene;) {
        const std::size_t n = std::min(length(rng), per_scene - count);
        // A serial number keeps paragraphs apart, as a novel's own words would.
        std::string p = fmt::format("Paragraph {}:", serial++);
        for (std::size_t w = 1; w < n; ++w) p += " " + words[pick(rng)];
        scene.push_back(p + ".\n");
        count += n;
      }
    }
  }
  return chapters;
}

std::string text_of(const std::vector<Chapter>& chapters) {
  std::string text;
  for (std::size_t c = 0; c < chapters.size(); ++c) {
    text += fmt::format("# Chapter {}\n\n", c + 1);
    for (std::size_t s = 0; s < chapters[c].size(); ++s) {
      if (s > 0) text += "* * *\n\n";
      for (const std::string& p : chapters[c][s]) text += p + "\n";
    }
  }
  return text;
}

void series(const std::string& name, const std::string& base, const std::string& ours, const std::string& theirs) {
  std::vector<double> runs;
  bool conflicted = false;
  for (int i = 0; i < 5; ++i) {
    const auto start = Clock::now();
    const document_merge::Diff3Result merged = document_merge::diff3_merge(base, ours, theirs);
    runs.push_back(ms_since(start));
    conflicted = merged.conflicted;
  }
  report(name, median(runs), "ms", Target{100.0}, conflicted ? "with conflicts" : "clean");
}

void moved_text(std::size_t words, bool all_cases) {
  std::mt19937 rng(23);
  const std::vector<Chapter> chapters = novel(rng, words);
  const std::string base = text_of(chapters);
  const std::string size = fmt::format("{},{:03}-word", words / 1000, words % 1000);

  // Theirs: one paragraph edited in the middle of the book, as a save from elsewhere would.
  std::vector<Chapter> edited = chapters;
  edited[kChapters / 2][1][0].insert(0, "Edited there: ");
  const std::string theirs = text_of(edited);

  if (all_cases) {
    std::vector<Chapter> reordered = chapters;
    std::shuffle(reordered.begin(), reordered.end(), rng);
    series(fmt::format("merge of a {} novel, its chapters reordered on one side", size), base,
           text_of(reordered), theirs);

    std::vector<Chapter> scenes = chapters;
    for (Chapter& chapter : scenes) std::shuffle(chapter.begin(), chapter.end(), rng);
    series(fmt::format("merge of a {} novel, the scenes of every chapter reordered on one side", size), base,
           text_of(scenes), theirs);
  }

  std::vector<std::string> paragraphs;
  for (const Chapter& chapter : chapters) {
    for (const Scene& scene : chapter) paragraphs.insert(paragraphs.end(), scene.begin(), scene.end());
  }
  std::shuffle(paragraphs.begin(), paragraphs.end(), rng);
  const std::vector<Chapter> shuffled(1, Chapter(1, paragraphs));
  series(fmt::format("merge of a {} novel, every paragraph moved on one side", size), base,
         text_of(shuffled), theirs);
}

}  // namespace

int main() {
  bench_support::silence_logs();
  moved_text(100000, true);
  moved_text(300000, false);  // a long manuscript kept in one file
  return 0;
}
