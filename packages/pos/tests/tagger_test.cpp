/*
 * Checks the tagger's parts one by one, from feature keys and class choice to tag mapping, ending
 * marks and model parsing, and last tag_sentence on an engine without a model. The models are tiny
 * JSON texts whose scores can be added up by hand. Key texts and tie rules are pinned exactly,
 * because a model's weights only fit the features and choices they were trained with.
 */
#include <gtest/gtest.h>

#include "velmora/pos/tagger.hpp"

namespace velmora::pos {
namespace {

using Strings = std::vector<std::string>;

// Dereferences the result unchecked, so the text passed must parse; faulty texts go to
// parse_weights_file directly.
PosModel model(const char* json, std::string lang = "en") { return *parse_weights_file(json, std::move(lang)); }

// Position 1 of 3 reaches both edges: two words back gives "-START-" and two ahead gives "-END-".
// The tags passed in are used as given and need not agree with the words.
TEST(FeatureKeys, FourteenKeysWithStartAndEndMarkers) {
  EXPECT_EQ(feature_keys({"The", "cat", "sat"}, 1, "DT", "-START-"),
            (Strings{"bias", "i suffix cat", "i pref1 c", "i-1 tag DT", "i-2 tag -START-", "i tag+i-2 tag DT -START-",
                     "i word cat", "i-1 tag+i word DT cat", "i-1 word The", "i-1 suffix The", "i-2 word -START-",
                     "i+1 word sat", "i+1 suffix sat", "i+2 word -END-"}));
  const Strings first = feature_keys({"Señora"}, 0, "-START-", "-START2-");
  EXPECT_EQ(first[1], "i suffix ora");
  EXPECT_EQ(first[2], "i pref1 S");
  // The markers go through the same suffix cut as words, so "-START-" becomes "RT-" and "-END-"
  // becomes "ND-".
  EXPECT_EQ(first[9], "i-1 suffix RT-");
  EXPECT_EQ(first[10], "i-2 word -START2-");
  EXPECT_EQ(first[12], "i+1 suffix ND-");
  EXPECT_EQ(feature_keys({"áéíóú"}, 0, "-START-", "-START2-")[1], "i suffix íóú");  // scalar values, not bytes
}

TEST(ChooseTag, HighestScoreTiesToTheLaterClassAndTheDictionaryWins) {
  const PosModel m = model(R"({"weights":{"bias":{"NN":1,"VB":1},"i word run":{"VB":0.5,"ZZ":9}},
                               "classes":["VB","NN","JJ"],"tags":{"The":"DT","run":"JJ"}})");
  EXPECT_EQ(choose_tag(m, {"bias"}), "NN");                // tie of VB and NN: the later one
  // VB gets 1 + 0.5 = 1.5 against 1 for NN; the 9 for ZZ would win if it were counted.
  EXPECT_EQ(choose_tag(m, {"bias", "i word run"}), "VB");  // ZZ is not a class
  EXPECT_EQ(choose_tag(m, {"unknown"}), "JJ");             // every score 0: the last class
  // By weights alone "run" would be VB, so JJ shows that the dictionary comes first. DT is
  // accepted although it is not a class.
  EXPECT_EQ(tag_words(m, {"The", "run"}), (Strings{"DT", "JJ"}));
  const PosModel empty = model(R"({"weights":{},"classes":[],"tags":{}})");
  EXPECT_EQ(tag_words(empty, {"x"}), Strings{"NN"});
}

TEST(ChooseTag, ThePreviousTagsFeedTheFeatures) {
  // "the" is DT by the dictionary. The first "dog" then scores NN 2 against VB 1; the second
  // follows NN, so only "bias" counts and VB wins 1 to 0. The same word gets two tags purely from
  // its context.
  const PosModel m = model(R"({"weights":{"i-1 tag DT":{"NN":2},"bias":{"VB":1}},"classes":["NN","VB"],
                               "tags":{"the":"DT"}})");
  EXPECT_EQ(tag_words(m, {"the", "dog", "dog"}), (Strings{"DT", "NN", "VB"}));
}

TEST(MapTag, PennForEnglishAndUniversalNamesOtherwise) {
  // Covers tags missing from each table as well: "NN" is unknown outside English, "ADJ" is unknown
  // within it, and "adj" fails because the lookup is case-sensitive.
  const struct {
    const char* lang;
    const char* tag;
    Upos upos;
  } cases[] = {{"en", "IN", Upos::ADP},  {"en", "NNP", Upos::NOUN},  {"en", "POS", Upos::X},     {"en", "``", Upos::PUNCT},
               {"en", "''", Upos::PUNCT}, {"en", "-LRB-", Upos::PUNCT}, {"en", "MD", Upos::AUX},  {"en", "PRP$", Upos::PRON},
               {"en", "$", Upos::SYM},    {"en", "", Upos::X},        {"en", "ADJ", Upos::X},     {"es", "PROPN", Upos::NOUN},
               {"es", "SCONJ", Upos::SCONJ}, {"es", "X", Upos::X},    {"es", "NN", Upos::X},      {"es", "adj", Upos::X}};
  for (const auto& c : cases) EXPECT_EQ(map_tag(c.lang, c.tag), c.upos) << c.lang << " " << c.tag;
}

TEST(Marks, EndingsLengthsAndExceptionsPerLanguage) {
  // The words sit on either side of each rule: "fly" and "sing" are too short by one, "thing" and
  // "during" are long enough but listed, and "QUICKLY" and "Orlando" need lowering before they
  // match. "quickly" under "es" shows that the English ending does not count there.
  const struct {
    const char* lang;
    const char* word;
    bool adverb, gerund;
  } cases[] = {{"en", "quickly", true, false}, {"en", "QUICKLY", true, false}, {"en", "family", false, false},
               {"en", "only", false, false},   {"en", "fly", false, false},    {"en", "running", false, true},
               {"en", "thing", false, false},  {"en", "during", false, false}, {"en", "sing", false, false},
               {"es", "rápidamente", true, false}, {"es", "mente", false, false}, {"es", "cantando", false, true},
               {"es", "comiendo", false, true}, {"es", "leyendo", false, true}, {"es", "cuando", false, false},
               {"es", "mando", false, false},   {"es", "Orlando", false, false}, {"es", "quickly", false, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(adverb_mark(c.lang, c.word), c.adverb) << c.word;
    EXPECT_EQ(gerund_mark(c.lang, c.word), c.gerund) << c.word;
  }
}

TEST(WeightsFile, RepeatedInnerKeysKeepTheLastValueAndTopLevelFaultsFail) {
  // The second NN replaces the first, giving -1 and not the sum 0. The unknown top-level key "x"
  // is ignored.
  const PosModel m = model(R"({"weights":{"bias":{"NN":1,"NN":-1}},"classes":["NN","VB"],"tags":{"a":"DT","a":"JJ"},"x":1})");
  EXPECT_EQ(m.weights.at("bias"), (std::vector<std::pair<std::string, double>>{{"NN", -1.0}}));
  EXPECT_EQ(m.tags.at("a"), "JJ");
  // In order: a missing field, a repeated top-level field, a weight given as a string, and text
  // after the closing brace. Repeats are thus refused at the top level but accepted inside the
  // maps.
  for (const char* bad : {R"({"weights":{},"classes":[]})", R"({"weights":{},"classes":[],"tags":{},"tags":{}})",
                          R"({"weights":{"bias":{"NN":"1"}},"classes":[],"tags":{}})", R"({"weights":{},"classes":[],"tags":{}} x)"}) {
    EXPECT_FALSE(parse_weights_file(bad, "en")) << bad;
  }
  EXPECT_EQ(parse_weights_file(R"({"weights":{},"classes":[]})", "en").error().rfind("missing field `tags`", 0), 0u);
}

TEST(TagSentence, WithoutAModelOnlyAdverbMarksGetATag) {
  // Nothing is provisioned or configured here, so the engine holds no model and only the endings
  // speak.
  auto engine = language_pack::new_pack_engine({"__unconfigured__", "en", "http://127.0.0.1:1/x", ""});
  auto tagged = tag_sentence(*engine, {{"Slowly", "he", "walked"}, {}});
  ASSERT_TRUE(tagged);
  ASSERT_EQ(tagged->size(), 2u);
  EXPECT_EQ((*tagged)[0], (std::vector<PosToken>{{"Slowly", Upos::ADV, true, false},
                                                 {"he", std::nullopt, false, false},
                                                 {"walked", std::nullopt, false, false}}));
  // An empty sentence keeps its place in the result, so output and input indexes stay aligned.
  EXPECT_TRUE((*tagged)[1].empty());
  EXPECT_TRUE(tag_sentence(*engine, {})->empty());
  // Must come last, since every later call that takes the lock normally fails.
  engine->poison_for_test();
  EXPECT_EQ(tag_sentence(*engine, {{"x"}}).error(), "internal state lock poisoned");
}

}  // namespace
}  // namespace velmora::pos
