// The language packs built from Debian's data by velmora-pack-builder (English):
// - the install of the thesaurus from a local file through the road (download, digest, database
//   build in one transaction): under 10 s;
// - thesaurus_lookup of common words (with its lemma fallback): median under 2 ms;
// - lemmatize_batch of 10,000 tokens: under 20 ms (median of 20);
// - the resident memory a loaded lemmatiser adds (shown).
#include <fmt/format.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "velmora/command-api/lemmatization_ops.hpp"
#include "velmora/command-api/thesaurus_ops.hpp"
#include "velmora/language-pack/download.hpp"

namespace {

namespace fs = std::filesystem;
namespace lp = velmora::language_pack;
using namespace velmora;
using bench_support::Clock;
using bench_support::median;
using bench_support::ms_since;
using bench_support::report;
using bench_support::Target;

// The whole file is held in memory at once. One that cannot be opened gives an empty string rather
// than an error.
std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The second field of statm counts resident pages, so 25,600 pages of 4,096 bytes give 100 MiB. If
// the read fails, both counts stay 0 and so does the result.
double resident_mib() {
  std::ifstream in("/proc/self/statm");
  long pages = 0, resident = 0;
  in >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Points the engine at a local file, then claims and runs the provisioning. Success is judged by
// the engine's status afterwards, so provision_pack must have finished its work when it returns.
bool install(const lp::PackSpec& pack, const lp::PackEngineHandle& engine, const fs::path& file) {
  {
    // The block ends the lock before claim_provision and provision_pack are given the same engine.
    auto held = engine->lock_ignoring_poison();
    held->config.url = "file://" + file.string();
    // The expected digest comes from the file itself, since the pack was built moments ago. This
    // extra read and hash falls inside the install time that main measures.
    held->config.sha256 = lp::sha256_hex(read_all(file));
  }
  auto claim = lp::claim_provision(pack, engine);
  // Without a claim nothing is provisioned, and the caller sees a failed install.
  if (!claim) return false;
  lp::provision_pack(pack, lp::StatusSink(), std::move(*claim));
  return lp::pack_status(*engine)->kind == lp::EngineStatus::Kind::ready;
}

}  // namespace

int main() {
  bench_support::silence_logs();
  bench_support::ScratchFolder scratch("language-packs");
  const fs::path packs = scratch.path() / "packs";
  fs::create_directories(packs);
  const std::string builder = VELMORA_PACK_BUILDER;
  const std::string out = packs.string();
  // The order matters: unmunch writes en.forms, which the lemmas step reads. The first command
  // with a non-zero status skips the rest.
  if (std::system((builder + " thesaurus-wordnet /usr/share/wordnet " + out + "/en_dict.jsonl.gz >/dev/null").c_str()) != 0 ||
      std::system(("unmunch /usr/share/hunspell/en_US.dic /usr/share/hunspell/en_US.aff >" + out + "/en.forms 2>/dev/null").c_str()) != 0 ||
      std::system((builder + " lemmas en /usr/share/hunspell/en_US.aff /usr/share/hunspell/en_US.dic " + out +
                   "/en.forms /usr/share/wordnet " + out + "/en.lemma.tar.gz >/dev/null").c_str()) != 0) {
    fmt::print("language packs: the packs could not be built (wordnet-base, hunspell-tools)\n");
    return 1;
  }

  // The builders ran as child processes, so their memory is not in this baseline.
  const double before = resident_mib();
  // First, before the thesaurus build grows the heap.
  auto lemma_en = lemmatization::new_lemmatizer({scratch.path() / "lemma/en", "en", "", ""});
  // A failed install does not end the run; it only changes the note beside the figure.
  const bool lemmas = install(lemmatization::lemmatization_spec(), lemma_en, packs / "en.lemma.tar.gz");
  report("resident memory added by the loaded English lemmatiser", resident_mib() - before, "MiB", std::nullopt,
         lemmas ? fmt::format("{:.1f} MB pack", fs::file_size(packs / "en.lemma.tar.gz") / 1e6) : "install failed");

  auto thesaurus_en = thesaurus::new_thesaurus({scratch.path() / "thesaurus/en", "en", "", ""});
  auto start = Clock::now();
  const bool installed = install(thesaurus::thesaurus_spec(), thesaurus_en, packs / "en_dict.jsonl.gz");
  report("thesaurus install of the English pack from a local file", ms_since(start) / 1000.0, "s", Target{10},
         installed ? fmt::format("{:.1f} MB source", fs::file_size(packs / "en_dict.jsonl.gz") / 1e6) : "failed");

  // The Spanish engines only fill the second place: no pack is installed for them, and every call
  // below asks for "en".
  command_api::ThesaurusEngines thesauri{thesaurus_en, thesaurus::new_thesaurus({scratch.path() / "thesaurus/es", "es", "", ""})};
  command_api::LemmatizerEngines lemmatizers{lemma_en, lemmatization::new_lemmatizer({scratch.path() / "lemma/es", "es", "", ""})};
  // Runs the task on the calling thread before returning. A task left to another thread could set
  // ok after it was read, and the time would miss its work.
  const auto inline_spawn = [](std::function<void()> task) { task(); };
  std::vector<double> lookup_ms;
  const std::vector<std::string> common = {"house", "happy", "run", "light", "walked", "dark", "sea", "cold", "mice",
                                           "quickly", "thought", "door", "voice", "eyes", "heart", "night", "old",
                                           "hand", "said", "small"};
  // 5 rounds of 20 words give the 100 samples behind the median.
  for (int round = 0; round < 5; ++round) {
    for (const auto& word : common) {
      start = Clock::now();
      bool ok = false;
      command_api::thesaurus_lookup(thesauri, lemmatizers, "en", word, inline_spawn,
                                    [&](std::expected<command_api::ThesaurusReply, command_api::CommandError> r) { ok = r.has_value(); });
      lookup_ms.push_back(ms_since(start));
      if (!ok) return 1;
    }
  }
  report("thesaurus_lookup, common English words (median of 100)", median(lookup_ms), "ms", Target{2});

  std::vector<std::string> tokens;
  // The fixed seed gives the same tokens on each run with the same standard library.
  std::mt19937 rng(3);
  const std::vector<std::string> pool = {"The", "walked", "mice", "was", "houses", "running", "quietly", "children",
                                         "she", "thought", "of", "the", "sea", "and", "boats", "came", "home"};
  // Both bounds are included, hence size() - 1: 17 words give indexes 0 to 16. Each word turns up
  // about 588 times in the 10,000 tokens, so the figure speaks for a small, repeated vocabulary.
  std::uniform_int_distribution<std::size_t> pick(0, pool.size() - 1);
  for (int i = 0; i < 10'000; ++i) tokens.push_back(pool[pick(rng)]);
  std::vector<double> batch_ms;
  for (int round = 0; round < 20; ++round) {
    start = Clock::now();
    bool ok = false;
    command_api::lemmatize_batch(lemmatizers, "en", tokens, inline_spawn,
                                 [&](std::expected<std::vector<std::string>, command_api::CommandError> r) { ok = r.has_value(); });
    batch_ms.push_back(ms_since(start));
    // Only an error ends the run; the lemmas themselves are not checked.
    if (!ok) return 1;
  }
  report("lemmatize_batch of 10,000 tokens (median of 20)", median(batch_ms), "ms", Target{20});
  return 0;
}
