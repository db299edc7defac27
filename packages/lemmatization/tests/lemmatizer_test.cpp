/*
 * Pins the lookup rules with small hand-made maps: English goes straight from the lower-cased word
 * to its lemma, while Spanish also tries the forms left once attached pronouns are cut off. The
 * order of the candidate lists is part of what is checked. A word that finds nothing comes back
 * exactly as sent, capitals included.
 */
#include <gtest/gtest.h>

#include <memory>

#include "velmora/language-pack/key_map.hpp"
#include "velmora/lemmatization/lemmatizer.hpp"

namespace velmora::lemmatization {
namespace {

using Strings = std::vector<std::string>;

// The number beside each key is a position in lemmas, so {"ran", 1} means the second lemma.
LemmaMap make_map(std::vector<std::pair<std::string, std::uint64_t>> keys, Strings lemmas) {
  return LemmaMap(*language_pack::KeyMap::open(language_pack::encode_key_map(std::move(keys))), std::move(lemmas));
}

TEST(SpanishCandidates, EncliticsDoubleBeforeSingleWithAccentVariants) {
  EXPECT_EQ(spanish_candidates("vámonos"), (Strings{"vámo", "vamo", "vámos", "vamos", "vámon", "vamon"}));
  // Cutting "selo" gives "díga" before cutting "lo" gives "dígase", each followed by its
  // unaccented form.
  EXPECT_EQ(spanish_candidates("dígaselo"), (Strings{"díga", "diga", "dígase", "digase"}));
  EXPECT_EQ(spanish_candidates("démoslo"), (Strings{"démos", "demos", "démo", "demo"}));
  EXPECT_EQ(spanish_candidates("se"), Strings{});
  EXPECT_EQ(strip_enclitic("Dámelo", "LO"), "dáme");
  EXPECT_EQ(strip_enclitic("lo", "lo"), std::nullopt);
  // Each variant drops one accent, and á goes before í although í stands earlier in the word.
  EXPECT_EQ(accent_variants("pídámelú"), (Strings{"pídámelú", "pídamelú", "pidámelú", "pídámelu"}));
  EXPECT_EQ(accent_variants("pingüino"), Strings{"pingüino"});
}

TEST(LookupLemma, EnglishIsDirectAndKeepsUnknownWordsAsSent) {
  const auto map = make_map({{"was", 0}, {"ran", 1}, {"ghost", 9}, {"über", 2}}, {"be", "run", "über"});
  EXPECT_EQ(lookup_lemma(map, "Was"), "be");
  EXPECT_EQ(lookup_lemma(map, "RAN"), "run");
  EXPECT_EQ(lookup_lemma(map, "ÜBER"), "über");     // full Unicode lower-casing
  EXPECT_EQ(lookup_lemma(map, "Ghost"), "Ghost");   // its index lies beyond the lemma list
  EXPECT_EQ(lookup_lemma(map, "Nowhere"), "Nowhere");
}

TEST(LookupLemma, SpanishTriesKeysThenLemmasInCandidateOrder) {
  const auto map = make_map({{"vamos", 0}, {"diga", 1}, {"tengo", 2}}, {"ir", "decir", "tener", "dar"});
  EXPECT_EQ(lookup_lemma_es(map, "Tengo"), "tener");
  EXPECT_EQ(lookup_lemma_es(map, "vámonos"), "ir");
  EXPECT_EQ(lookup_lemma_es(map, "dígaselo"), "decir");
  EXPECT_EQ(lookup_lemma_es(map, "darlo"), "dar");  // no key, but "dar" is a lemma of the pack
  EXPECT_EQ(lookup_lemma_es(map, "se"), "se");
  EXPECT_EQ(lookup_lemma_es(map, "Nadie"), "Nadie");
}

}  // namespace
}  // namespace velmora::lemmatization
