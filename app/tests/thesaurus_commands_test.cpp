// The thesaurus commands through the dispatcher on a tiny installed pack.
#include <gtest/gtest.h>

#include "test_app.hpp"
#include "velmora/app/configure_services.hpp"
#include "velmora/language-pack/key_map.hpp"
#include "velmora/language-pack/version_file.hpp"
#include "velmora/thesaurus/thesaurus.hpp"
#include "velmora/util-io/testing/temp_dir.hpp"

namespace velmora::app {
namespace {

using testing::TestApp;
namespace lp = language_pack;
using util_io::testing::write_file;

// Writes an English pack straight to disk, with no download. The version file carries the checksum
// from the engine's own configuration, so the pack counts as the expected one. Call it before
// configure_services, which the tests rely on to find the pack.
void install_thesaurus(TestApp& t) {
  const auto config = t.app->state<ThesaurusEnState>().engine->lock_ignoring_poison()->config;
  const auto folder = t.data_dir() / "thesaurus" / "en";
  thesaurus::ThesaurusSense glad{"adj", "feeling joy", {"glad"}, {"sad"}};
  thesaurus::ThesaurusSense run{"verb", std::nullopt, {"sprint"}, {}};
  // A sense with a definition but no synonyms or antonyms; the lookup of "ran" depends on this to
  // reach the lemma fallback.
  thesaurus::ThesaurusSense only_definition{"verb", "past of run", {}, {}};
  ASSERT_TRUE(thesaurus::build_thesaurus_db(folder / "en.db", {{"happy", {glad}}, {"run", {run}}, {"ran", {only_definition}}}));
  ASSERT_TRUE(lp::write_version_file(folder / "en.version.json", {"en", config.sha256, 2, std::nullopt}));
}

// The key map gives each word form an index into the lemma list: "ran" has 0 and leads to "run",
// "happier" has 1 and leads to "happy".
void install_lemmatizer(TestApp& t) {
  const auto config = t.app->state<LemmatizationEnState>().engine->lock_ignoring_poison()->config;
  const auto folder = t.data_dir() / "lemmatization" / "en";
  write_file(folder / "en.lemma.fst", lp::encode_key_map({{"ran", 0}, {"happier", 1}}));
  write_file(folder / "en.lemmas.json", R"(["run","happy"])");
  ASSERT_TRUE(lp::write_version_file(folder / "en.version.json", {"en", config.sha256, 1, 1}));
}

// A failed lookup is recorded but does not end the test; the caller then compares the error value
// and shows it.
Json lookup(TestApp& t, const std::string& word, const std::string& lang = "en") {
  Reply r = t.call("thesaurus_lookup", Json{{"word", word}, {"lang", lang}});
  EXPECT_TRUE(r.ok) << r.value.dump();
  return r.value;
}

TEST(ThesaurusCommands, LookupsWithSensesLemmaFallbackAndTheHint) {
  TestApp t;
  install_thesaurus(t);
  configure_services(t.app);
  EXPECT_EQ(t.call("thesaurus_get_status", Json{{"lang", "en"}}).value, (Json{{"kind", "ready"}}));
  EXPECT_EQ(t.call("thesaurus_get_status", Json{{"lang", "es"}}).value, (Json{{"kind", "not_installed"}}));
  // A direct hit answers with the headword as stored, so "Happy" comes back as "happy".
  EXPECT_EQ(lookup(t, "Happy").dump(),
            R"({"word":"happy","lemma_hint_available":false,"senses":[{"pos":"adj","definition":"feeling joy",)"
            R"("synonyms":["glad"],"antonyms":["sad"]}]})");
  // No relations and no lemmatiser: the offer to install it.
  EXPECT_EQ(lookup(t, "ran").dump(),
            R"({"word":"ran","lemma_hint_available":true,"senses":[{"pos":"verb","definition":"past of run",)"
            R"("synonyms":[],"antonyms":[]}]})");
  // A lookup in a language without a pack answers with no senses and no hint, while the status
  // command below refuses such a language.
  EXPECT_EQ(lookup(t, "x", "fr").dump(), R"({"word":"x","lemma_hint_available":false,"senses":[]})");

  install_lemmatizer(t);
  // Services are configured again so that the lemmatiser written after the first call is picked
  // up.
  configure_services(t.app);
  // "Ran" has no relations of its own, so the senses are those of its lemma "run". The word stays
  // as typed, and since "run" has no definition the key is left out, not sent as null.
  EXPECT_EQ(lookup(t, "Ran").dump(),
            R"({"word":"Ran","lemma":"run","lemma_hint_available":false,"senses":[{"pos":"verb",)"
            R"("synonyms":["sprint"],"antonyms":[]}]})");

  // Language codes are matched exactly, so capitals are refused although "en" is supported.
  Reply refused = t.call("thesaurus_install", Json{{"lang", "EN"}});
  EXPECT_EQ(refused.value, (Json{{"kind", "invalid_input"}, {"message", "unsupported language: EN"}}));
  EXPECT_EQ(t.call("thesaurus_get_status", Json{{"lang", "de"}}).value["kind"], "invalid_input");
}

TEST(ThesaurusCommands, ADeletedDatabaseIsAnInternalErrorAndStaysDeleted) {
  TestApp t;
  install_thesaurus(t);
  configure_services(t.app);
  // The file goes after the services have been configured, so the failure shows up in the lookup
  // itself.
  std::filesystem::remove(t.data_dir() / "thesaurus/en/en.db");
  Reply r = t.call("thesaurus_lookup", Json{{"word", "happy"}, {"lang", "en"}});
  ASSERT_FALSE(r.ok);
  EXPECT_EQ(r.value["kind"], "internal");
  // rfind with position 0 tests for a prefix, leaving SQLite's own text after it open.
  EXPECT_EQ(r.value["message"].get<std::string>().rfind("SQLite error: ", 0), 0u);
  // SQLite can create a missing database when it opens one; the lookup must not leave an empty
  // file that looks like a pack.
  EXPECT_FALSE(std::filesystem::exists(t.data_dir() / "thesaurus/en/en.db"));
}

}  // namespace
}  // namespace velmora::app
