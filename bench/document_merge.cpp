// The three-way line merge (diff3) that a save over a changed file runs before it answers.
// - A 150,000-word manuscript kept in one file, every paragraph rewritten on one side (quotes
//   made typographic throughout) while the other side added a closing paragraph. Target:
//   median under 100 ms.
// - The same manuscript with 1% of its paragraphs edited on each side. Target: median under
//   100 ms.
// In memory only; no project folder is read or written.
#include <fmt/format.h>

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

constexpr std::size_t kParagraphs = 12500;  // 12 words each, a blank line between

const std::vector<std::string>& vocabulary() {
  static const std::vector<std::string> words = {"the",   "grey",  "harbour", "lamp",  "rope", "salt", "she",
                                                 "waited", "until", "morning", "boats", "came", "home", "slowly"};
  return words;
}

std::vector<std::string> paragraphs(std::mt19937& rng) {
  std::uniform_int_distribution<std::size_t> pick(0, vocabulary().size() - 1);
  std::vector<std::string> out;
  out.reserve(kParagraphs);
  for (std::size_t p = 0; p < kParagraphs; ++p) {
    std::string text = fmt::format("\"{}\"", p);
    for (int w = 0; w < 11; ++w) text += " " + vocabulary()[pick(rng)];
    out.push_back(text + "\n");
  }
  return out;
}

std::string joined(const std::vector<std::string>& paras) {
  std::string text;
  for (const std::string& p : paras) text += p + "\n";
  return text;
}

void series(const char* name, const std::string& base, const std::string& ours, const std::string& theirs) {
  std::vector<double> runs;
  bool conflicted = false;
  for (int i = 0; i < 9; ++i) {
    const auto start = Clock::now();
    const document_merge::Diff3Result merged = document_merge::diff3_merge(base, ours, theirs);
    runs.push_back(ms_since(start));
    conflicted = merged.conflicted;
  }
  report(name, median(runs), "ms", Target{100.0}, conflicted ? "with conflicts" : "clean");
}

}  // namespace

int main() {
  bench_support::silence_logs();
  std::mt19937 rng(17);
  const std::vector<std::string> base_paras = paragraphs(rng);
  const std::string base = joined(base_paras);

  std::vector<std::string> curly = base_paras;
  for (std::string& p : curly) {
    p.replace(p.find('"'), 1, "\u201c");
    p.replace(p.find('"'), 1, "\u201d");
  }
  series("merge of a 150,000-word file rewritten throughout on one side", base, joined(curly),
         base + "The end.\n");

  std::vector<std::string> ours = base_paras;
  std::vector<std::string> theirs = base_paras;
  std::uniform_int_distribution<std::size_t> where(0, kParagraphs - 1);
  for (std::size_t i = 0; i < kParagraphs / 100; ++i) {
    ours[where(rng)] += "Added here.\n";
    theirs[where(rng)].insert(0, "Edited there: ");
  }
  series("merge of a 150,000-word file, 1% of its paragraphs edited on each side", base, joined(ours),
         joined(theirs));
  return 0;
}
