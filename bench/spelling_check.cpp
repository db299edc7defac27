// check_text and suggest through the command layer with Debian's English and Spanish dictionaries:
// - a 3,000-word scene, warm: median under 30 ms; a 10,000-word document: under 100 ms;
// - suggest for misspelt words no check has seen: median under 20 ms, for two sets: the earlier
//   set of famous misspellings (long words) and a fixed set of a writer's typos of frequent
//   words (a transposed, dropped, doubled or wrong letter; in Spanish, missing accents). Beside
//   each, Hunspell_suggest of the same words on a handle of its own, the floor that no layer of
//   ours can go below, and the answers compared;
// - suggest while a 10,000-word check runs (it must not wait for the check);
// - the writer's road: the editor checks the visible paragraphs one by one, a click follows;
// - a pathological word (compounds with a break on every part, about 1.25 s of Hunspell work):
//   the check returns within the 250 ms bound (target: under 300 ms with the reply).
#include <fmt/format.h>
#include <hunspell/hunspell.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "bench_support.hpp"
#include "velmora/command-api/spelling_ops.hpp"

namespace {

namespace fs = std::filesystem;
using namespace velmora;
using bench_support::Clock;
using bench_support::median;
using bench_support::ms_since;
using bench_support::percentile;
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

// Famous misspellings, long words mostly: Hunspell is at its slowest on them.
const std::vector<std::string> kFamousMisspellings = {
    "wrold", "teh", "recieve", "definately", "seperate", "occured", "untill", "wich",
    "beleive", "accomodate", "tommorow", "enviroment", "freind", "goverment", "neccessary"};

// A writer's typos of frequent words, each misspelt for its dictionary: a transposition, a
// dropped, doubled or wrong letter, in Spanish also a missing accent or tilde.
const std::vector<std::string> kTyposEn = {
    "peolpe", "becuase", "abuot",   "wolud",   "thier",    "whcih",   "coud",    "othr",  "thnk",
    "aftr",   "frist",   "graet",   "litle",   "thougth",  "thruogh", "housse",  "nevver", "wolrd",
    "somthing", "agian", "shuold",  "whille",  "realy",    "allways", "nigth",   "befor", "nothign",
    "anuther", "withuot", "wator",  "mothar",  "fathir",   "betwen",  "undar",   "schol", "haerd",
    "womon",  "storie",  "windw",   "mornign", "kitchin",  "ligth"};
const std::vector<std::string> kTyposEs = {
    "tambien", "despues", "corazon", "cancion", "facil",  "dificil", "arbol",   "camion",  "rapido",
    "telefono", "jovenes", "manana", "nino",    "qeu",    "prao",    "cuadno",  "porqeu",  "tiemop",
    "ciduad",  "siempe",  "mujr",    "nohce",   "hombe",  "ventanna", "aguaa",  "madr",    "pdre",
    "mundu",   "camnio",  "pregutna", "momneto", "gentte", "entonses", "ahroa", "nadda",   "muhco"};
// Asked once each, during a check.
const std::vector<std::string> kFreshWhileChecking = {"strenght", "lenght", "wierd", "thoguh",
                                                      "brigde",   "plaec",  "taht",  "yuor"};

}  // namespace

int main() {
  bench_support::silence_logs();
  bench_support::ScratchFolder scratch("spelling");
  const fs::path builtin = scratch.path() / "dictionaries";
  fs::create_directories(builtin / "en");
  fs::create_symlink("/usr/share/hunspell/en_US.aff", builtin / "en/en_US.aff");
  fs::create_symlink("/usr/share/hunspell/en_US.dic", builtin / "en/en_US.dic");
  fs::create_directories(builtin / "es");
  fs::create_symlink("/usr/share/hunspell/es_ES.aff", builtin / "es/es_ANY.aff");
  fs::create_symlink("/usr/share/hunspell/es_ES.dic", builtin / "es/es_ANY.dic");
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

  // Cold suggestions: each word asked once through the command layer, then of Hunspell directly.
  struct SetFigures {
    std::vector<double> ours, floor;
    std::size_t differing = 0;
  };
  const auto cold = [&](const std::string& lang, const fs::path& aff, const fs::path& dic,
                        const std::vector<std::string>& set) {
    Hunhandle* floor_handle = Hunspell_create(aff.c_str(), dic.c_str());
    SetFigures f;
    for (const auto& word : set) {
      auto start = Clock::now();
      auto list = command_api::suggest(state, word, lang);
      f.ours.push_back(ms_since(start));
      if (!list) throw std::runtime_error(list.error().message);
      start = Clock::now();
      char** raw = nullptr;
      const int n = Hunspell_suggest(floor_handle, &raw, word.c_str());
      f.floor.push_back(ms_since(start));
      std::vector<std::string> direct(raw, raw + std::max(n, 0));
      Hunspell_free_list(floor_handle, &raw, n);
      if (direct != *list) ++f.differing;
    }
    Hunspell_destroy(floor_handle);
    return f;
  };
  const auto report_set = [](const std::string& name, const SetFigures& f) {
    report(fmt::format("suggest, never-checked words, {} (median of {})", name, f.ours.size()), median(f.ours), "ms",
           Target{20},
           fmt::format("Hunspell_suggest alone on the same words: median {:.1f} ms; answers differing: {}",
                       median(f.floor), f.differing));
  };
  const fs::path en_aff = "/usr/share/hunspell/en_US.aff", en_dic = "/usr/share/hunspell/en_US.dic";
  const fs::path es_aff = "/usr/share/hunspell/es_ES.aff", es_dic = "/usr/share/hunspell/es_ES.dic";
  (void)command_api::check_text(state, {}, "listo", "es", false);  // loads es_ANY
  const SetFigures famous = cold("en", en_aff, en_dic, kFamousMisspellings);
  report_set("famous misspellings (en)", famous);
  const SetFigures typos_en = cold("en", en_aff, en_dic, kTyposEn);
  const SetFigures typos_es = cold("es", es_aff, es_dic, kTyposEs);
  report_set("typos of frequent words (en)", typos_en);
  report_set("typos of frequent words (es)", typos_es);
  SetFigures typos = typos_en;
  typos.ours.insert(typos.ours.end(), typos_es.ours.begin(), typos_es.ours.end());
  typos.floor.insert(typos.floor.end(), typos_es.floor.begin(), typos_es.floor.end());
  typos.differing += typos_es.differing;
  report_set("typos of frequent words (en and es)", typos);
  report("suggest / Hunspell_suggest alone, never-checked words (ratio of medians)", median(typos.ours) / median(typos.floor),
         "x", std::nullopt);
  // Where Hunspell's time goes: the same words with its n-gram pass over the whole dictionary
  // turned off (a copy of the affix file with MAXNGRAMSUGS 0) leave the edit-based pass alone.
  for (const auto& [lang, aff, dic, set] : {std::tuple{"en", en_aff, en_dic, &kTyposEn}, std::tuple{"es", es_aff, es_dic, &kTyposEs}}) {
    const fs::path edits_only = scratch.path() / fmt::format("edits-only-{}.aff", lang);
    {
      std::ifstream in(aff);
      std::ofstream out(edits_only);
      out << in.rdbuf() << "\nMAXNGRAMSUGS 0\n";
    }
    Hunhandle* handle = Hunspell_create(edits_only.c_str(), dic.c_str());
    std::vector<double> ms;
    for (const auto& word : *set) {
      const auto start = Clock::now();
      char** raw = nullptr;
      const int n = Hunspell_suggest(handle, &raw, word.c_str());
      ms.push_back(ms_since(start));
      Hunspell_free_list(handle, &raw, n);
    }
    Hunspell_destroy(handle);
    report(fmt::format("Hunspell_suggest, edit-based pass alone, typos of frequent words ({}) (median)", lang), median(ms),
           "ms", std::nullopt, "the rest of Hunspell's time is its n-gram pass");
  }

  // A suggestion asked while a 10,000-word check runs: a word already made (the wait, if any, is
  // the check's), and one never asked (its own Hunspell work beside the check's).
  std::vector<double> beside_made, beside_new;
  for (int i = 0; i < 8; ++i) {
    std::atomic<bool> begun = false;
    std::thread check([&] {
      begun = true;
      (void)command_api::check_text(state, {}, long_document, "en", false);
    });
    while (!begun) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));  // well into the check
    auto start = Clock::now();
    if (!command_api::suggest(state, kTyposEn[static_cast<std::size_t>(i)], "en")) return 1;
    beside_made.push_back(ms_since(start));
    start = Clock::now();
    if (!command_api::suggest(state, kFreshWhileChecking[static_cast<std::size_t>(i)], "en")) return 1;
    beside_new.push_back(ms_since(start));
    check.join();
  }
  report("suggest of a word already made, during a 10,000-word check (median of 8)", median(beside_made), "ms",
         Target{20});
  report("suggest of a never-checked word, during a 10,000-word check (median of 8)", median(beside_new), "ms",
         std::nullopt, "Hunspell's own time, beside the check's");

  // The writer's road: the editor checks each visible paragraph (one check_text each), the words
  // it reports are made ahead; the writer reads for a while, or clicks the last paragraph's
  // word at once.
  std::vector<std::string> screen;
  for (std::size_t i = 0; i + 2 < kTyposEs.size(); i += 3) {
    screen.push_back(fmt::format("La {} dijo que {} era {} para todos nosotros.", kTyposEs[i], kTyposEs[i + 1],
                                 kTyposEs[i + 2]));
  }
  // A state of its own: the Spanish typos were all made above.
  command_api::SpellcheckState road;
  road.record->lock_ignoring_poison()->builtin_dir = builtin;
  const auto check_screen = [&] {
    std::vector<std::string> reported;
    for (const auto& paragraph : screen) {
      auto found = command_api::check_text(road, {}, paragraph, "es", false);
      if (!found) throw std::runtime_error(found.error().message);
      for (const auto& m : *found) reported.push_back(m.text);
    }
    return reported;
  };
  (void)command_api::check_text(road, {}, "listo", "es", false);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the suggesting handle loads
  std::vector<std::string> reported = check_screen();
  auto start = Clock::now();
  if (!command_api::suggest(road, reported.back(), "es")) return 1;
  const double at_once = ms_since(start);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  std::vector<double> clicked_ms;
  for (const auto& word : reported) {
    start = Clock::now();
    if (!command_api::suggest(road, word, "es")) return 1;
    clicked_ms.push_back(ms_since(start));
  }
  report(fmt::format("suggest of a word {} paragraph checks reported 1.5 s before (median)", screen.size()),
         median(clicked_ms), "ms", Target{20},
         fmt::format("{} words, slowest {:.3f} ms", clicked_ms.size(), percentile(clicked_ms, 1.0)));
  report(fmt::format("suggest of the last paragraph's word, asked as the {} checks end", screen.size()), at_once, "ms",
         std::nullopt, fmt::format("{} words queued ahead of it", reported.size() - 1));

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
  start = Clock::now();
  auto found = command_api::check_text(slow_state, {}, "aaa " + pathological + " aa", "en", false);
  report("check_text with a pathological word (bound 250 ms)", ms_since(start), "ms", Target{300},
         found ? fmt::format("{} reported", found->size()) : "failed");
  // The given-up call still runs on its handle's worker; let it end before the folder goes.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  return 0;
}
