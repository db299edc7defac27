/*
 * Checks the key rules on fixed words, without files or network. Spanish words run through a
 * table, English ones through a small map built in memory, and the last test goes through an
 * engine to cover the choice of language and the lock error.
 */
#include <gtest/gtest.h>

#include "velmora/language-pack/key_map.hpp"
#include "velmora/rhyme/rhyme_keys.hpp"

namespace velmora::rhyme {
namespace {

using Key = std::optional<std::string>;

// The rows cover accents, mute u, endings, respelled consonants, joined vowels, capitals,
// punctuation and words without vowels. "agua", for one, has the nuclei a and a, is stressed on
// the first, and keeps its u in the consonant key but not in the assonant "aa".
TEST(SpanishRhymeKeys, StressAndSpellingRulesGiveTheTableOfKeys) {
  const struct {
    const char* word;
    Key consonant;
    Key assonant;
  } cases[] = {
      {"casa", "asa", "aa"},      {"taza", "asa", "aa"},     {"canción", "on", "o"},   {"corazón", "on", "o"},
      {"árbol", "arbol", "ao"},   {"hablar", "ar", "a"},     {"ciudad", "ad", "a"},    {"examen", "amen", "ae"},
      {"lápiz", "apis", "ai"},    {"música", "usica", "ua"}, {"poeta", "eta", "ea"},   {"quiero", "ero", "eo"},
      {"queso", "eso", "eo"},     {"beso", "eso", "eo"},     {"guerra", "erra", "ea"}, {"agua", "agua", "aa"},
      {"nave", "abe", "ae"},      {"leo", "eo", "e"},        {"hoy", "oy", "o"},       {"papá", std::nullopt, "a"},
      {"ahí", std::nullopt, "i"}, {"Canción", "on", "o"},    {"casa,", "a,", "a"},     {"pst", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    const RhymeKeys keys = spanish_rhyme_keys(c.word);
    // The word is added to the message because all rows share these two checks.
    EXPECT_EQ(keys.consonant, c.consonant) << c.word;
    EXPECT_EQ(keys.assonant, c.assonant) << c.word;
  }
}

TEST(EnglishRhymeKeys, TheTailIsTheConsonantKeyAndItsStressedVowelsTheAssonant) {
  // Index 9 for "lost" lies beyond the three tails below, which drives the bounds check in
  // `tail_of`.
  auto keys = language_pack::KeyMap::open(language_pack::encode_key_map({{"nation", 0}, {"ascendant", 1}, {"the", 2}, {"lost", 9}}));
  ASSERT_TRUE(keys);
  const RhymeMap map(std::move(*keys), {"EY1 SH AH0 N", "AE1 K S AH0 D EH2 N T", "AH0"});
  EXPECT_EQ(english_rhyme_keys(&map, "Nation"), (RhymeKeys{"EY1 SH AH0 N", "EY AH"}));
  EXPECT_EQ(english_rhyme_keys(&map, "ascendant"), (RhymeKeys{"AE1 K S AH0 D EH2 N T", "EH"}));
  EXPECT_EQ(english_rhyme_keys(&map, "the"), (RhymeKeys{"AH0", std::nullopt}));  // no stressed vowel
  EXPECT_EQ(english_rhyme_keys(&map, "lost"), RhymeKeys{});                        // index past the tails
  EXPECT_EQ(english_rhyme_keys(&map, "nation,"), RhymeKeys{});                     // punctuation stays
  EXPECT_EQ(english_rhyme_keys(nullptr, "nation"), RhymeKeys{});                   // no pack loaded
}

TEST(RhymeKey, TheEngineLanguagePicksTheRulesAndAPoisonedLockIsAnError) {
  auto spanish = language_pack::new_pack_engine({"__unconfigured__", "es", "", ""});
  EXPECT_EQ(*rhyme_key(*spanish, "corazón"), (RhymeKeys{"on", "o"}));
  // Built by the pack library directly and never given a map, so "nation" finds no pack and gets
  // empty keys rather than an error.
  auto english = language_pack::new_pack_engine({"__unconfigured__", "en", "http://127.0.0.1:1/x", ""});
  EXPECT_EQ(*rhyme_key(*english, "nation"), RhymeKeys{});
  // Poisoned only after a successful call on the same engine, so the error can come only from the
  // lock.
  english->poison_for_test();
  EXPECT_EQ(rhyme_key(*english, "nation").error(), "internal state lock poisoned");
}

}  // namespace
}  // namespace velmora::rhyme
