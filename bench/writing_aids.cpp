// The editor highlights' native work, in process through the command layer's operations (the
// command bodies' JSON decoding and encoding is not in the figures):
// - pos_tag_batch of a 3,000-word scene, split into sentences and tokens as the interface sends
//   it, with a model of a real tagger's shape (45 Penn classes, about 200,000 feature keys, a tag
//   dictionary of the frequent words; generated here, as no trained model is shipped): under 30 ms;
// - rhyme_keys_batch of 10,000 English tokens with the pack built by velmora-pack-builder from
//   Debian's festlex-cmu: under 20 ms; and of 10,000 Spanish tokens (no pack: spelling rules).
// Medians of 20, the blocking pool replaced by running the task in place.
#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "velmora/command-api/pos_ops.hpp"
#include "velmora/command-api/rhyme_ops.hpp"
#include "velmora/pos/pos_pack.hpp"
#include "velmora/rhyme/rhyme_pack.hpp"

namespace {

namespace fs = std::filesystem;
using namespace velmora;
using bench_support::Clock;
using bench_support::median;
using bench_support::ms_since;
using bench_support::report;
using bench_support::Target;

const std::vector<std::string> kWords = {
    "the", "a", "of", "and", "to", "in", "she", "he", "was", "had", "her", "his", "it", "that", "on", "with", "at",
    "as", "for", "from", "by", "they", "but", "not", "into", "old", "lantern", "harbour", "door", "night", "sea",
    "light", "window", "voice", "hand", "eyes", "room", "house", "road", "rain", "wind", "boat", "morning", "letter",
    "walked", "turned", "said", "looked", "waited", "thought", "opened", "closed", "remembered", "carried", "heard",
    "quickly", "slowly", "quietly", "suddenly", "almost", "never", "again", "still", "running", "waiting", "falling",
    "cold", "dark", "small", "grey", "long", "bright", "heavy", "empty", "silent", "tired", "careful", "strange",
    "mother", "father", "stranger", "captain", "village", "river", "stone", "bread", "table", "chair", "fire", "salt",
    "above", "below", "across", "through", "behind", "beneath", "towards", "without", "because", "while", "until"};

// Sentences of 6 to 24 words with a comma now and then, tokens as the interface splits them.
pos::PosSentences scene(std::size_t words, std::mt19937& rng) {
  std::uniform_int_distribution<std::size_t> pick(0, kWords.size() - 1), length(6, 24), comma(0, 7);
  pos::PosSentences out;
  for (std::size_t n = 0; n < words;) {
    std::vector<std::string> s;
    const std::size_t len = length(rng);
    for (std::size_t i = 0; i < len && n < words; ++i, ++n) {
      std::string w = kWords[pick(rng)];
      if (i == 0) w[0] = static_cast<char>(w[0] - 'a' + 'A');
      s.push_back(std::move(w));
      if (i + 1 < len && comma(rng) == 0) s.emplace_back(",");
    }
    s.emplace_back(".");
    out.push_back(std::move(s));
  }
  return out;
}

// A weights file of a trained model's shape over the scene's vocabulary.
std::string model_json(std::mt19937& rng) {
  const std::vector<std::string> classes = {
      "NN", "NNS", "NNP", "NNPS", "VB", "VBD", "VBG", "VBN", "VBP", "VBZ", "JJ", "JJR", "JJS", "RB", "RBR", "RBS", "WRB",
      "PRP", "PRP$", "WP", "WP$", "DT", "PDT", "WDT", "IN", "MD", "CC", "CD", "RP", "TO", "UH", ",", ".", ":", "-LRB-",
      "-RRB-", "``", "''", "$", "SYM", "EX", "FW", "LS", "POS", "#"};
  std::uniform_int_distribution<std::size_t> cls(0, classes.size() - 1), per(2, 8);
  std::uniform_real_distribution<double> weight(-3.0, 3.0);
  std::string weights;
  std::size_t keys = 0;
  const auto feature = [&](const std::string& key) {
    std::string tags;
    for (std::size_t i = 0, n = per(rng); i < n; ++i) tags += fmt::format("{}\"{}\":{:.3f}", i ? "," : "", classes[cls(rng)], weight(rng));
    weights += fmt::format("{}\"{}\":{{{}}}", keys++ ? "," : "", key, tags);
  };
  std::vector<std::string> vocabulary = kWords;
  for (const auto& w : kWords) vocabulary.push_back(std::string(1, static_cast<char>(w[0] - 'a' + 'A')) + w.substr(1));
  // Words a real model has seen that this scene never uses, so lookups miss as often as they do.
  for (int i = 0; i < 6000; ++i) vocabulary.push_back(fmt::format("w{}x", i));
  feature("bias");
  for (const auto& c : classes) {
    feature("i-1 tag " + c);
    feature("i-2 tag " + c);
    for (const auto& d : classes) feature("i tag+i-2 tag " + c + " " + d);
  }
  for (const auto& w : vocabulary) {
    const std::string suffix = w.size() > 3 ? w.substr(w.size() - 3) : w;
    for (const char* k : {"i word ", "i-1 word ", "i+1 word ", "i-2 word ", "i+2 word ", "i suffix ", "i-1 suffix ", "i+1 suffix "})
      feature(k + (std::string_view(k).ends_with("suffix ") ? suffix : w));
    feature("i pref1 " + w.substr(0, 1));
    for (int t = 0; t < 20; ++t) feature("i-1 tag+i word " + classes[cls(rng)] + " " + w);
  }
  std::string cls_json, tags;
  for (std::size_t i = 0; i < classes.size(); ++i) cls_json += fmt::format("{}\"{}\"", i ? "," : "", classes[i]);
  // Function words tag from the dictionary, as in a trained model.
  for (std::size_t i = 0; i < 24; ++i) tags += fmt::format("{}\"{}\":\"{}\"", i ? "," : "", kWords[i], classes[cls(rng)]);
  fmt::print("tagger model: {} feature keys, {} classes\n", keys, classes.size());
  return fmt::format("{{\"weights\":{{{}}},\"classes\":[{}],\"tags\":{{{}}}}}", weights, cls_json, tags);
}

const auto inline_spawn = [](std::function<void()> task) { task(); };

}  // namespace

int main() {
  bench_support::silence_logs();
  bench_support::ScratchFolder scratch("writing-aids");
  std::mt19937 rng(11);

  // The tagger.
  const fs::path pos_dir = scratch.path() / "pos/en";
  fs::create_directories(pos_dir);
  std::ofstream(pos_dir / "en.pos.json") << model_json(rng);
  auto tagger_en = pos::new_pos_tagger({pos_dir, "en", "", ""});
  if (!pos::load_pos_model(*tagger_en)) {
    fmt::print("writing aids: the tagger model did not load\n");
    return 1;
  }
  const command_api::PosEngines taggers{tagger_en, pos::new_pos_tagger({scratch.path() / "pos/es", "es", "", ""})};
  const pos::PosSentences sentences = scene(3'000, rng);
  std::vector<double> tag_ms;
  for (int round = 0; round < 20; ++round) {
    auto start = Clock::now();
    bool ok = false;
    command_api::pos_tag_batch(taggers, "en", sentences, inline_spawn,
                               [&](std::expected<command_api::PosTagged, command_api::CommandError> r) {
                                 ok = r.has_value() && r->size() == sentences.size() && (*r)[0][0].upos.has_value();
                               });
    tag_ms.push_back(ms_since(start));
    if (!ok) return 1;
  }
  report("pos_tag_batch of a 3,000-word scene, English model (median of 20)", median(tag_ms), "ms", Target{30},
         fmt::format("{} sentences", sentences.size()));

  // The rhymes.
  const fs::path packs = scratch.path() / "packs", rhyme_dir = scratch.path() / "rhyme/en";
  fs::create_directories(packs);
  fs::create_directories(rhyme_dir);
  const std::string archive = (packs / "en.rhyme.tar.gz").string();
  if (std::system(fmt::format("{} rhymes /usr/share/festival/dicts/cmu/cmudict-0.4.out {} >/dev/null", VELMORA_PACK_BUILDER, archive).c_str()) != 0 ||
      std::system(fmt::format("tar -xzf {} -C {}", archive, rhyme_dir.string()).c_str()) != 0) {
    fmt::print("writing aids: the rhyme pack could not be built (festlex-cmu)\n");
    return 1;
  }
  auto rhyme_en = rhyme::new_rhyme_engine({rhyme_dir, "en", "", ""});
  if (!rhyme::load_rhyme_map(*rhyme_en)) return 1;
  const command_api::RhymeEngines rhymes{rhyme_en, rhyme::new_rhyme_engine({scratch.path() / "rhyme/es", "es", "", ""})};
  const std::vector<std::string> spanish = {"canción", "corazón", "casa", "taza", "árbol", "quiero", "guerra", "agua",
                                            "lápiz", "música", "ciudad", "examen", "hablar", "poeta", "nave", "leo"};
  for (const auto& [lang, pool] : {std::pair{std::string("en"), kWords}, std::pair{std::string("es"), spanish}}) {
    std::uniform_int_distribution<std::size_t> pick(0, pool.size() - 1);
    std::vector<command_api::RhymeToken> tokens;
    for (int i = 0; i < 10'000; ++i) tokens.push_back({pool[pick(rng)], lang});
    std::vector<double> key_ms;
    for (int round = 0; round < 20; ++round) {
      auto start = Clock::now();
      bool ok = false;
      command_api::rhyme_keys_batch(rhymes, tokens, inline_spawn,
                                    [&](std::expected<std::vector<rhyme::RhymeKeys>, command_api::CommandError> r) {
                                      ok = r.has_value() && r->size() == tokens.size() &&
                                           std::count_if(r->begin(), r->end(), [](const auto& k) { return k.consonant.has_value(); }) > 5'000;
                                    });
      key_ms.push_back(ms_since(start));
      if (!ok) return 1;
    }
    report(fmt::format("rhyme_keys_batch of 10,000 {} tokens (median of 20)", lang == "en" ? "English" : "Spanish"),
           median(key_ms), "ms", Target{20}, lang == "en" ? "pack built from festlex-cmu" : "no pack");
  }
  return 0;
}
