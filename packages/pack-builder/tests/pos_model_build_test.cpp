// The tagger models: the English one from a tagged lexicon (its tag dictionary and ending weights
// on a small lexicon, its accuracy on the committed hand-tagged sample with npm natural's lexicon,
// fetched by scripts/install-pos-lexicon), and the Spanish one from Hunspell's affix flags and our
// closed-class list (on a tiny dictionary, and its accuracy with Debian's es_ES on its sample).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "velmora/pack-builder/builders.hpp"
#include "velmora/pos/tagger.hpp"
#include "velmora/util-io/testing/temp_dir.hpp"

namespace velmora::pack_builder {
namespace {

using Strings = std::vector<std::string>;

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The share of the sample's tokens whose universal tag the model gets right.
double sample_accuracy(const pos::PosModel& m, const char* sample_path) {
  std::ifstream sample(sample_path);
  std::size_t right = 0, total = 0;
  for (std::string line; std::getline(sample, line);) {
    if (line.empty() || line.starts_with("# ")) continue;
    Strings words, gold;
    std::istringstream tokens(line);
    for (std::string token; tokens >> token;) {
      const auto slash = token.rfind('/');
      words.push_back(token.substr(0, slash));
      gold.push_back(token.substr(slash + 1));
    }
    const Strings tagged = pos::tag_words(m, words);
    for (std::size_t i = 0; i < words.size(); ++i, ++total) {
      const bool ok = pos::map_tag(m.lang, tagged[i]) == pos::map_tag(m.lang, gold[i]);
      right += ok;
      if (!ok && std::getenv("VELMORA_POS_MISSES")) std::printf("miss: %s %s→%s\n", words[i].c_str(), gold[i].c_str(), tagged[i].c_str());
    }
  }
  EXPECT_GE(total, 300u);
  const double accuracy = total ? static_cast<double>(right) / static_cast<double>(total) : 0.0;
  std::printf("universal-tag accuracy on the sample: %.1f %% of %zu tokens\n", 100 * accuracy, total);
  return accuracy;
}

pos::PosModel build(std::string_view lexicon) {
  auto json = pos_model_from_lexicon(lexicon);
  EXPECT_TRUE(json) << json.error();
  auto model = pos::parse_weights_file(json.value_or(""), "en");
  EXPECT_TRUE(model) << model.error();
  return model.value_or(pos::PosModel{});
}

TEST(PosModelFromLexicon, KnownWordsTakeTheirFirstTagAndUnknownOnesTheirEnding) {
  const pos::PosModel m = build(R"({"the":["DT","NN"],"walking":["VBG|NN","JJ"],"odd":["ZZ"],
    "talking":["VBG"],"barking":["VBG"],"parking":["VBG"],"marking":["VBG"],"sinking":["VBG"],"viking":["NN"]})");
  EXPECT_EQ(m.classes.back(), "NN");
  EXPECT_EQ(m.tags.at("the"), "DT");
  EXPECT_EQ(m.tags.at("The"), "DT");       // the capitalised form, for a sentence's start
  EXPECT_EQ(m.tags.at("walking"), "VBG");  // the first part of a joined tag
  EXPECT_FALSE(m.tags.contains("odd"));    // not a Penn tag
  EXPECT_EQ(pos::tag_words(m, {"The", "lurking", "Orla", "42", "cat"}), (Strings{"DT", "VBG", "NNP", "CD", "NN"}));
}

TEST(PosModelFromLexicon, RefusesWhatIsNoLexicon) {
  EXPECT_FALSE(pos_model_from_lexicon("[1, 2]"));
  EXPECT_FALSE(pos_model_from_lexicon(R"({"the": "DT"})"));
}

TEST(PosModelFromLexicon, TagsTheHandTaggedSampleAboveTheFloor) {
  // Fetched by scripts/install-pos-lexicon (every make target runs it); VELMORA_NATURAL_LEXICON
  // may name another copy.
  const char* named = std::getenv("VELMORA_NATURAL_LEXICON");
  const std::string path = named ? named : VELMORA_POS_LEXICON;
  ASSERT_TRUE(std::filesystem::is_regular_file(path)) << path << " is missing: run scripts/install-pos-lexicon";
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  const pos::PosModel m = build(text.str());
  const double accuracy = sample_accuracy(m, VELMORA_POS_SAMPLE);
  EXPECT_GE(accuracy, 0.93);
}

pos::PosModel spanish(const std::filesystem::path& aff, const std::filesystem::path& dic, std::string_view closed) {
  auto json = spanish_pos_model(aff, dic, closed);
  EXPECT_TRUE(json) << json.error();
  auto model = pos::parse_weights_file(json.value_or(""), "es");
  EXPECT_TRUE(model) << model.error();
  return model.value_or(pos::PosModel{});
}

TEST(SpanishPosModel, ClassesComeFromTheAffixFlagsAndTheClosedList) {
  util_io::testing::TempDir dir;
  std::ofstream(dir / "t.aff") << "SET UTF-8\nFLAG UTF-8\n"
                                  "PFX h Y 1\nPFX h 0 des .\n"
                                  "SFX R Y 2\nSFX R ar ó ar\nSFX R ar aban ar\n"
                                  "SFX S Y 2\nSFX S 0 s [aeo]\nSFX S 0 es [^aeo]\n"
                                  "SFX G Y 1\nSFX G o a/S o\n"
                                  "SFX A Y 1\nSFX A r ción/S ar\n"
                                  "SFX À Y 1\nSFX À 0 lo r\n";
  std::ofstream(dir / "t.dic") << "6\ncantar/RAÀh\nmesa/S\nbueno/GS \nrápidamente\nTomás\nbajo/GS\n";
  const pos::PosModel m = spanish(dir / "t.aff", dir / "t.dic", "# closed\nADP: bajo\nDET? la\nPRON? la after PRON\nPRON: se\nAUX: ha está\n");
  const std::vector<std::pair<std::string, std::string>> known{
      {"cantó", "VERB"}, {"cantaban", "VERB"}, {"cantarlo", "VERB"}, {"descantar", "VERB"}, {"Cantó", "VERB"},
      {"cantación", "NOUN"}, {"cantaciónes", "NOUN"}, {"mesas", "NOUN"}, {"rápidamente", "ADV"}, {"Tomás", "PROPN"},
      {"bajo", "ADP"}};
  for (const auto& [word, tag] : known) EXPECT_EQ(m.tags.contains(word) ? m.tags.at(word) : "-", tag) << word;
  EXPECT_FALSE(m.tags.contains("buenas"));  // noun or adjective: left to the context
  EXPECT_FALSE(m.tags.contains("bajos"));   // the closed list replaces only the word itself
  EXPECT_EQ(m.classes.back(), "NOUN");
  EXPECT_EQ(pos::tag_words(m, {"la", "mesa", "buena"}), (Strings{"DET", "NOUN", "ADJ"}));
  EXPECT_EQ(pos::tag_words(m, {"se", "la", "cantó"}), (Strings{"PRON", "PRON", "VERB"}));
  EXPECT_EQ(pos::tag_words(m, {"la", "buena", "42", "Orla"}), (Strings{"DET", "NOUN", "NUM", "PROPN"}));
  EXPECT_EQ(pos::tag_words(m, {"La", "mesa", "está", "buena"}), (Strings{"DET", "NOUN", "AUX", "ADJ"}));
  EXPECT_FALSE(spanish_pos_model(dir / "t.aff", dir / "t.dic", "DETERMINERS el la\n"));
  EXPECT_FALSE(spanish_pos_model(dir / "t.aff", dir / "t.dic", "PRON: la after PRON\n"));
  EXPECT_FALSE(spanish_pos_model(dir / "missing.aff", dir / "t.dic", ""));
}

TEST(SpanishPosModel, TagsTheHandTaggedSampleAboveTheFloor) {
  // Debian's hunspell-es (scripts/install-deps) and our closed-class list.
  const pos::PosModel m = spanish("/usr/share/hunspell/es_ES.aff", "/usr/share/hunspell/es_ES.dic",
                                  read_text(VELMORA_ES_CLOSED_CLASSES));
  EXPECT_GE(sample_accuracy(m, VELMORA_POS_SAMPLE_ES), 0.90);  // 93.5 % when built
}

}  // namespace
}  // namespace velmora::pack_builder
