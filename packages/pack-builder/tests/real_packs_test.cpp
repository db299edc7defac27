// The packs built from Debian's real data, installed through the road from file:// sources and
// asked a handful of lookups in both languages.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "velmora/language-pack/download.hpp"
#include "velmora/language-pack/pack_engine.hpp"
#include "velmora/lemmatization/lemma_pack.hpp"
#include "velmora/lemmatization/lemmatizer.hpp"
#include "velmora/pack-builder/builders.hpp"
#include "velmora/pos/pos_pack.hpp"
#include "velmora/thesaurus/thesaurus.hpp"
#include "velmora/util-io/testing/temp_dir.hpp"

namespace velmora::pack_builder {
namespace {

namespace fs = std::filesystem;
namespace lp = language_pack;
using util_io::testing::read_file;
using util_io::testing::TempDir;

// Runs a shell line (the builder and Debian's unmunch); false when it failed.
bool run(const std::string& line) { return std::system(line.c_str()) == 0; }

// Builds the packs once for the whole suite, as the builds run over full dictionaries. The tests
// share the built files and each installs them into a temporary directory of its own. The machine
// needs WordNet, MyThes, Hunspell and its unmunch tool at the paths used here.
struct BuiltPacks : ::testing::Test {
  // Static because the suite's set-up and tear-down run without a test object. It is a pointer so
  // that the directory is made and removed at those two moments.
  static inline TempDir* dir = nullptr;
  static void SetUpTestSuite() {
    dir = new TempDir();
    const std::string out = dir->path().string();
    const std::string builder = VELMORA_PACK_BUILDER;
    // A failed ASSERT returns from the set-up at once, so later commands don't run on files that
    // were not built.
    ASSERT_TRUE(run(builder + " thesaurus-wordnet /usr/share/wordnet " + out + "/en_dict.jsonl.gz >/dev/null"));
    ASSERT_TRUE(run(builder + " thesaurus-mythes /usr/share/mythes/th_es_ES_v2.dat " + out + "/es_dict.jsonl.gz >/dev/null"));
    for (const char* lang : {"en", "es"}) {
      // lang is a plain char pointer; turning "en" into a std::string makes this compare the text
      // and not the addresses.
      const std::string stem = std::string("/usr/share/hunspell/") + (lang == std::string("en") ? "en_US" : "es_ES");
      const std::string forms = out + "/" + lang + ".forms";
      // unmunch expands the dictionary and its affix rules into a list of full word forms. The
      // lemmas command below takes that list as input, so this has to run first.
      ASSERT_TRUE(run("unmunch " + stem + ".dic " + stem + ".aff >" + forms + " 2>/dev/null"));
      // Only English passes the WordNet directory as an extra argument; for Spanish a single space
      // keeps the output path apart from the forms file.
      ASSERT_TRUE(run(builder + " lemmas " + lang + " " + stem + ".aff " + stem + ".dic " + forms +
                      (lang == std::string("en") ? " /usr/share/wordnet " : " ") + out + "/" + lang +
                      ".lemma.tar.gz >/dev/null"));
    }
    ASSERT_TRUE(run(builder + " pos-hunspell-es /usr/share/hunspell/es_ES.aff /usr/share/hunspell/es_ES.dic " +
                    VELMORA_ES_CLOSED_CLASSES + " " + out + "/es.pos.tar.gz >/dev/null"));
  }
  static void TearDownTestSuite() {
    delete dir;
    dir = nullptr;
  }

  // Installs one pack through the road from its file:// source.
  static lp::PackEngineHandle install(const lp::PackSpec& pack, lp::PackEngineHandle engine, const std::string& file) {
    // The bytes are read only to compute the checksum; the install itself fetches the file through
    // its URL.
    const std::string bytes = read_file(dir->path() / file);
    {
      // The inner block limits the lock to the change of config, so it is released before
      // claim_provision is given the same engine.
      auto held = engine->lock_ignoring_poison();
      held->config.url = "file://" + (dir->path() / file).string();
      held->config.sha256 = lp::sha256_hex(bytes);
    }
    auto claim = lp::claim_provision(pack, engine);
    // EXPECT and not ASSERT, because ASSERT can only be used in a function that returns void. The
    // check below therefore guards the use of the claim.
    EXPECT_TRUE(claim);
    if (claim) lp::provision_pack(pack, lp::StatusSink(), std::move(*claim));
    // The status is read straight after provision_pack, so the install has to be finished when
    // that call returns.
    EXPECT_EQ(lp::pack_status(*engine)->kind, lp::EngineStatus::Kind::ready) << file;
    return engine;
  }
};

// Looks through all senses and compares exactly, so case and accents count.
bool has_synonym(const thesaurus::ThesaurusEntry& entry, const std::string& word) {
  for (const auto& sense : entry.senses) {
    if (std::find(sense.synonyms.begin(), sense.synonyms.end(), word) != sense.synonyms.end()) return true;
  }
  return false;
}

TEST_F(BuiltPacks, CommonWordsHaveSensesAndSynonymsInBothLanguages) {
  TempDir data;
  auto en = install(thesaurus::thesaurus_spec(), thesaurus::new_thesaurus({data / "en", "en", "", ""}), "en_dict.jsonl.gz");
  auto es = install(thesaurus::thesaurus_spec(), thesaurus::new_thesaurus({data / "es", "es", "", ""}), "es_dict.jsonl.gz");
  auto happy = thesaurus::thesaurus_lookup_db(*en, "happy");
  ASSERT_TRUE(happy);
  ASSERT_FALSE(happy->senses.empty());
  EXPECT_EQ(happy->senses[0].pos, "adj");
  EXPECT_TRUE(happy->senses[0].definition.has_value());
  // The synonym may come from any sense, while the checks on part of speech, definition and
  // antonyms look at the first sense only.
  EXPECT_TRUE(has_synonym(*happy, "glad"));
  // Compares the whole list, so an antonym that belongs to another word of the synset would fail
  // the test.
  EXPECT_EQ(happy->senses[0].antonyms, std::vector<std::string>{"unhappy"});
  auto house = thesaurus::thesaurus_lookup_db(*en, "house");
  ASSERT_TRUE(house);
  EXPECT_TRUE(has_synonym(*house, "home"));
  auto casa = thesaurus::thesaurus_lookup_db(*es, "casa");
  ASSERT_TRUE(casa);
  EXPECT_GE(casa->senses.size(), 2u);
  EXPECT_TRUE(has_synonym(*casa, "vivienda"));
  auto rapido = thesaurus::thesaurus_lookup_db(*es, "rápido");
  ASSERT_TRUE(rapido);
  EXPECT_TRUE(has_synonym(*rapido, "veloz"));
}

// Mixes regular endings with forms no suffix rule would give, such as "mice" and "was". "Running"
// also checks a capital, and "cantándolo" a gerund with a pronoun attached and an accent the
// infinitive lacks.
TEST_F(BuiltPacks, LemmasOfRegularAndIrregularForms) {
  TempDir data;
  auto en = install(lemmatization::lemmatization_spec(), lemmatization::new_lemmatizer({data / "en", "en", "", ""}),
                    "en.lemma.tar.gz");
  auto es = install(lemmatization::lemmatization_spec(), lemmatization::new_lemmatizer({data / "es", "es", "", ""}),
                    "es.lemma.tar.gz");
  EXPECT_EQ(lemmatization::lemmatize_tokens(*en, {"walked", "mice", "was", "children", "houses", "Running"}),
            (std::vector<std::string>{"walk", "mouse", "be", "child", "house", "run"}));
  auto spanish = lemmatization::lemmatize_tokens(*es, {"casas", "cantó", "niños", "cantándolo"});
  ASSERT_TRUE(spanish);
  EXPECT_EQ(*spanish, (std::vector<std::string>{"casa", "cantar", "niño", "cantar"}));
}

TEST_F(BuiltPacks, TheSpanishTaggerPackTagsASentence) {
  TempDir data;
  auto es = install(pos::pos_spec(), pos::new_pos_tagger({data / "es", "es", "", ""}), "es.pos.tar.gz");
  // "la" appears twice on purpose: a determiner before "casa" and a pronoun before "quería", so
  // the tagger has to use the context.
  auto tagged = pos::tag_sentence(*es, {{"La", "casa", "estaba", "vacía", "y", "nadie", "la", "quería", "rápidamente", "."}});
  ASSERT_TRUE(tagged);
  std::vector<std::string> names;
  // A token without a tag becomes "null", which keeps the positions aligned and shows the gap in
  // the failure message.
  for (const auto& token : tagged->at(0)) names.emplace_back(token.upos ? pos::upos_name(*token.upos) : "null");
  EXPECT_EQ(names, (std::vector<std::string>{"DET", "NOUN", "AUX", "ADJ", "CCONJ", "PRON", "PRON", "VERB", "ADV", "PUNCT"}));
}

}  // namespace
}  // namespace velmora::pack_builder
