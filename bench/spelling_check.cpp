// check_text and suggest through the command layer with Debian's English dictionary, warm:
// - a 3,000-word scene: median under 30 ms; a 10,000-word document: under 100 ms;
// - suggest for misspelt words: median under 20 ms; beside it Hunspell_suggest of the same words
//   on a handle of its own, the floor that no layer of ours can go below;
// - a pathological word (compounds with a break on every part, about 1.25 s of Hunspell work):
//   the check returns within the 250 ms bound (target: under 300 ms with the reply).
#include <fmt/format.h>
#include <hunspell/hunspell.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.hpp"
#include "velmora/command-api/spelling_ops.hpp"

namespace {

namespace fs = std::filesystem;
using namespace velmora;
using bench_support::Clock;
using bench_support::median;
using bench_support::ms_since;
using bench_support::report;
using bench_support::Target;

// Words of the dictionary itself (most of a scene is spelt right), one in a hundred garbled.
std::vector<std::string> dictionary_words() {
  std::ifstream in("/usr/share/hunspell/en_US.dic");
  std::string line;
  std::getline(in, line);  // the count
  std::vector<std::string> words;
  while (std::getline(in, line)) {
    std::string word = line.substr(0, line.find('/'));
    if (word.size() >= 2 && word.size() <= 10 && word.find_first_of("0123456789'.") == std::string::npos) {
      words.push_back(word);
    }
  }
  return words;
}

std::string scene(const std::vector<std::string>& words, std::size_t count, std::mt19937& rng) {
  std::string text;
  std::uniform_int_distribution<std::size_t> pick(0, words.size() - 1);
  for (std::size_t i = 0; i < count; ++i) {
    std::string word = words[pick(rng)];
    if (i % 100 == 7) std::swap(word[0], word[1]);
    text += word;
    text += (i % 12 == 11) ? ". " : " ";
    if (i % 120 == 119) text += "\n\n";
  }
  return text;
}

double median_check(command_api::SpellcheckState& state, const std::string& text, int runs) {
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    auto found = command_api::check_text(state, {}, text, "en", false);
    ms.push_back(ms_since(start));
    if (!found) throw std::runtime_error(found.error().message);
  }
  return median(ms);
}

}  // namespace

int main() {
  bench_support::silence_logs();
  bench_support::ScratchFolder scratch("spelling");
  const fs::path builtin = scratch.path() / "dictionaries";
  fs::create_directories(builtin / "en");
  fs::create_symlink("/usr/share/hunspell/en_US.aff", builtin / "en/en_US.aff");
  fs::create_symlink("/usr/share/hunspell/en_US.dic", builtin / "en/en_US.dic");
  command_api::SpellcheckState state;
  state.record->lock_ignoring_poison()->builtin_dir = builtin;

  std::mt19937 rng(7);
  const auto words = dictionary_words();
  const std::string short_scene = scene(words, 3'000, rng), long_document = scene(words, 10'000, rng);
  const auto load = Clock::now();
  (void)command_api::check_text(state, {}, "warm", "en", false);
  report("spelling: first check (loads en_US)", ms_since(load), "ms", std::nullopt);
  report("check_text 3,000-word scene, warm (median of 30)", median_check(state, short_scene, 30), "ms", Target{30});
  report("check_text 10,000-word document, warm (median of 15)", median_check(state, long_document, 15), "ms",
         Target{100});

  // Beside each, Hunspell_suggest of the same word on a handle of its own (the floor: no layer
  // of ours), and the answers compared.
  Hunhandle* floor_handle = Hunspell_create("/usr/share/hunspell/en_US.aff", "/usr/share/hunspell/en_US.dic");
  std::vector<double> suggest_ms, floor_ms;
  std::size_t differing = 0;
  for (const char* word : {"wrold", "teh", "recieve", "definately", "seperate", "occured", "untill", "wich", "beleive",
                           "accomodate", "tommorow", "enviroment", "freind", "goverment", "neccessary"}) {
    auto start = Clock::now();
    auto list = command_api::suggest(state, word, "en");
    suggest_ms.push_back(ms_since(start));
    if (!list) return 1;
    start = Clock::now();
    char** raw = nullptr;
    const int n = Hunspell_suggest(floor_handle, &raw, word);
    floor_ms.push_back(ms_since(start));
    std::vector<std::string> direct(raw, raw + std::max(n, 0));
    Hunspell_free_list(floor_handle, &raw, n);
    if (direct != *list) ++differing;
  }
  Hunspell_destroy(floor_handle);
  report("suggest, misspelt words never checked (median of 15)", median(suggest_ms), "ms", Target{20},
         fmt::format("Hunspell_suggest alone on the same words: median {:.1f} ms; answers differing: {}",
                     median(floor_ms), differing));
  report("suggest / Hunspell_suggest alone, never-checked words (ratio of medians)", median(suggest_ms) / median(floor_ms),
         "x", std::nullopt);

  // The writer's road: a paragraph is checked, a moment later an underlined word is clicked.
  std::vector<double> clicked_ms;
  for (const char* paragraph : {"She wrote a lettre to her freind about the wether.",
                                "The goverment said it was neccessary to accomodate them.",
                                "Untill tommorow the enviroment will be seperate."}) {
    auto found = command_api::check_text(state, {}, paragraph, "en", false);
    if (!found) return 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    for (const auto& m : *found) {
      const auto start = Clock::now();
      if (!command_api::suggest(state, m.text, "en")) return 1;
      clicked_ms.push_back(ms_since(start));
    }
  }
  report("suggest of a word a check reported 600 ms before (median)", median(clicked_ms), "ms", Target{20},
         fmt::format("{} words", clicked_ms.size()));

  // The pathological dictionary and word.
  const fs::path slow = scratch.path() / "slow";
  fs::create_directories(slow / "en");
  std::ofstream(slow / "en/en_US.aff") << "SET UTF-8\nCOMPOUNDFLAG X\nCOMPOUNDMIN 1\nBREAK 1\nBREAK c\n";
  {
    std::ofstream dic(slow / "en/en_US.dic");
    dic << "8\n";
    for (int i = 1; i <= 8; ++i) dic << std::string(i, 'a') << "/X\n";
  }
  command_api::SpellcheckState slow_state;
  slow_state.record->lock_ignoring_poison()->builtin_dir = slow;
  std::string pathological;
  for (int i = 0; i < 6; ++i) pathological += std::string(20, 'a') + (i < 5 ? "bc" : "b");
  (void)command_api::check_text(slow_state, {}, "aaa", "en", false);
  const auto start = Clock::now();
  auto found = command_api::check_text(slow_state, {}, "aaa " + pathological + " aa", "en", false);
  report("check_text with a pathological word (bound 250 ms)", ms_since(start), "ms", Target{300},
         found ? fmt::format("{} reported", found->size()) : "failed");
  // The given-up call still runs on its handle's worker; let it end before the folder goes.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  return 0;
}
