// The three-way line merge of a save that met a change on disk, when one side moved text around
// rather than rewriting it: every line of the base is still there, in another order, so almost
// nothing can be left out of the line diff's search. A 100,000-word novel in one file (30
// chapters of scenes between "* * *" lines, a blank line between paragraphs), the other side
// having edited one paragraph:
// - the chapters put in another order;
// - the scenes of every chapter put in another order;
// - every paragraph moved (the text shuffled throughout, the worst case for the search); also
//   for a 300,000-word manuscript, where a search quadratic in its length would show.
// Target: median under 100 ms each. A clean merge must be the moved text with the edit made in
// it; the program fails otherwise. In memory only; no project folder is read or written.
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

// A clean merge must be `clean`: ours' order with theirs' edit. False when it is not.
bool series(const std::string& name, const std::string& base, const std::string& ours, const std::string& theirs,
            const std::string& clean) {
  std::vector<double> runs;
  document_merge::Diff3Result merged;
  for (int i = 0; i < 5; ++i) {
    const auto start = Clock::now();
    merged = document_merge::diff3_merge(base, ours, theirs);
    runs.push_back(ms_since(start));
  }
  const bool right = merged.conflicted || merged.text == clean;
  report(name, median(runs), "ms", Target{100.0},
         merged.conflicted ? "with conflicts" : right ? "clean, both changes kept" : "clean but WRONG");
  return right;
}

bool moved_text(std::size_t words, bool all_cases) {
  std::mt19937 rng(23);
  std::vector<Chapter> chapters = novel(rng, words);
  const std::string base = text_of(chapters);
  const std::string size = fmt::format("{},{:03}-word", words / 1000, words % 1000);

  // Theirs: one paragraph edited in the middle of the book, as a save from elsewhere would.
  std::string& edited_paragraph = chapters[kChapters / 2][1][0];
  const std::string original = edited_paragraph;
  const std::string edit = "Edited there: " + original;
  // Every arrangement below moves the paragraphs themselves, so the edit can be made on the
  // moved copy to give the clean result.
  auto with_edit = [&](const auto& arrange) {
    edited_paragraph = edit;
    std::mt19937 same = rng;
    std::string text = arrange(same);
    edited_paragraph = original;
    return text;
  };
  edited_paragraph = edit;
  const std::string theirs = text_of(chapters);
  edited_paragraph = original;

  bool right = true;
  if (all_cases) {
    const auto chapters_reordered = [&](std::mt19937& r) {
      std::vector<Chapter> reordered = chapters;
      std::shuffle(reordered.begin(), reordered.end(), r);
      return text_of(reordered);
    };
    const std::string clean = with_edit(chapters_reordered);
    right &= series(fmt::format("merge of a {} novel, its chapters reordered on one side", size), base,
                    chapters_reordered(rng), theirs, clean);

    const auto scenes_reordered = [&](std::mt19937& r) {
      std::vector<Chapter> scenes = chapters;
      for (Chapter& chapter : scenes) std::shuffle(chapter.begin(), chapter.end(), r);
      return text_of(scenes);
    };
    const std::string clean_scenes = with_edit(scenes_reordered);
    right &= series(fmt::format("merge of a {} novel, the scenes of every chapter reordered on one side", size), base,
                    scenes_reordered(rng), theirs, clean_scenes);
  }

  const auto paragraphs_moved = [&](std::mt19937& r) {
    std::vector<std::string> paragraphs;
    for (const Chapter& chapter : chapters) {
      for (const Scene& scene : chapter) paragraphs.insert(paragraphs.end(), scene.begin(), scene.end());
    }
    std::shuffle(paragraphs.begin(), paragraphs.end(), r);
    return text_of(std::vector<Chapter>(1, Chapter(1, paragraphs)));
  };
  const std::string clean = with_edit(paragraphs_moved);
  right &= series(fmt::format("merge of a {} novel, every paragraph moved on one side", size), base,
                  paragraphs_moved(rng), theirs, clean);
  return right;
}

}  // namespace

int main() {
  bench_support::silence_logs();
  bool right = moved_text(100000, true);
  right &= moved_text(300000, false);  // a long manuscript kept in one file
  return right ? 0 : 1;
}
