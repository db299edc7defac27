// The English rhyme pack built from Debian's festlex-cmu, installed and asked for keys.
#include <gtest/gtest.h>

#include "velmora/language-pack/key_map.hpp"
#include "velmora/pack-builder/builders.hpp"
#include "velmora/rhyme/rhyme_keys.hpp"
#include "velmora/util-io/json_reader.hpp"

namespace velmora::pack_builder {
namespace {

using Strings = std::vector<std::string>;

// The second case has two primary stresses and must start at the later one, index 4. The last case
// has no vowel, so there is no tail.
TEST(RhymeTail, StartsAtTheLastPrimaryStressElseSecondaryElseTheLastVowel) {
  EXPECT_EQ(rhyme_tail(Strings{"N", "EY1", "SH", "AH0", "N"}), "EY1 SH AH0 N");
  EXPECT_EQ(rhyme_tail(Strings{"AA1", "R", "D", "V", "AA1", "R", "K"}), "AA1 R K");
  EXPECT_EQ(rhyme_tail(Strings{"S", "IH2", "T", "IY0"}), "IH2 T IY0");
  EXPECT_EQ(rhyme_tail(Strings{"DH", "AH0"}), "AH0");
  EXPECT_EQ(rhyme_tail(Strings{"S", "SH"}), std::nullopt);
}

TEST(RhymePackFromFestlexCmu, RhymingWordsShareTheirKeys) {
  auto pairs = read_festival_cmu("/usr/share/festival/dicts/cmu/cmudict-0.4.out");
  ASSERT_TRUE(pairs) << pairs.error();
  // Lines that don't parse are skipped silently, so the size check is what shows that the bulk of
  // the lexicon was understood.
  EXPECT_GT(pairs->size(), 100000u);
  const RhymePack pack = rhyme_pack(*pairs);
  auto keys = language_pack::KeyMap::open(pack.fst);
  ASSERT_TRUE(keys) << keys.error();
  auto value = util_io::json::parse(pack.tails_json);
  ASSERT_TRUE(value);
  auto tails = util_io::json::get_string_list(*value);
  ASSERT_TRUE(tails);
  // The key map gives a word's number and the list gives the tail at that position, so both must
  // come from the same pack.
  const rhyme::RhymeMap map(std::move(*keys), std::move(*tails));

  const auto nation = rhyme::english_rhyme_keys(&map, "Nation");
  EXPECT_EQ(nation.consonant, "EY1 SH AH0 N");
  // The assonant key keeps only the vowels and drops their stress digits, which is why "cat" and
  // "cap" share it below though their consonant keys differ.
  EXPECT_EQ(nation.assonant, "EY AH");
  EXPECT_EQ(rhyme::english_rhyme_keys(&map, "station"), nation);
  EXPECT_EQ(rhyme::english_rhyme_keys(&map, "cat").consonant, rhyme::english_rhyme_keys(&map, "hat").consonant);
  EXPECT_NE(rhyme::english_rhyme_keys(&map, "cat").consonant, rhyme::english_rhyme_keys(&map, "cap").consonant);
  EXPECT_EQ(rhyme::english_rhyme_keys(&map, "cat").assonant, rhyme::english_rhyme_keys(&map, "cap").assonant);
  // A word outside the lexicon gets empty keys.
  EXPECT_EQ(rhyme::english_rhyme_keys(&map, "qzxv"), rhyme::RhymeKeys{});
}

}  // namespace
}  // namespace velmora::pack_builder
