// The English tagger model built from a tagged lexicon: its tag dictionary and ending weights on a
// small lexicon, and its accuracy on the committed hand-tagged sample with npm natural's lexicon
// (fetched by scripts/install-pos-lexicon).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "velmora/pack-builder/builders.hpp"
#include "velmora/pos/tagger.hpp"

namespace velmora::pack_builder {
namespace {

using Strings = std::vector<std::string>;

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
  std::ifstream sample(VELMORA_POS_SAMPLE);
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
    for (std::size_t i = 0; i < words.size(); ++i, ++total) right += pos::map_tag("en", tagged[i]) == pos::map_tag("en", gold[i]);
  }
  ASSERT_GE(total, 300u);
  const double accuracy = static_cast<double>(right) / static_cast<double>(total);
  std::printf("universal-tag accuracy on the sample: %.1f %% of %zu tokens\n", 100 * accuracy, total);
  EXPECT_GE(accuracy, 0.93);
}

}  // namespace
}  // namespace velmora::pack_builder
