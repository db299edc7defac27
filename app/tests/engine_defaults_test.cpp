// The compiled engine records: what a wrong edit to them would break, not the values themselves.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

#include "velmora/app/engine_defaults.hpp"
#include "velmora/app/json.hpp"

namespace velmora::app {
namespace {

// Lists the sources in a fixed order, which lets two lists be compared index by index. The
// pointers lead into `d`, so the record must outlive the list, and an edit through a pointer would
// change the record. A new source has to be added here, or the tests below do not see it.
std::vector<DownloadSource*> every_source(EngineDefaults& d) {
  std::vector<DownloadSource*> sources = {&d.languagetool.archive, &d.rclone.archive, &d.ambient_sounds.bundle};
  // The runtime is optional. Without it the list has 11 entries instead of 12, and the packs move
  // up by one index.
  if (d.languagetool.java_runtime) sources.push_back(&*d.languagetool.java_runtime);
  for (LanguageDataConfig* pack : {&d.thesaurus_en, &d.thesaurus_es, &d.lemmatization_en, &d.lemmatization_es,
                                   &d.rhyme_en, &d.rhyme_es, &d.pos_en, &d.pos_es}) {
    sources.push_back(&pack->source);
  }
  return sources;
}

bool is_lowercase_sha256(const std::string& digest) {
  // A SHA-256 is 256 bits, 4 to a hex digit, hence 64 digits. Uppercase digits are refused too.
  return digest.size() == 64 &&
         digest.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// Downloads are fetched over https and checked against a full digest, unless a source is
// explicitly empty (nothing to download) or explicitly carries no digest.
TEST(EngineDefaults, every_pinned_source_is_https_with_a_full_digest_or_explicitly_absent) {
  EngineDefaults d = engine_defaults();
  // Without this check a missing runtime would just drop out of the list and go untested.
  ASSERT_TRUE(d.languagetool.java_runtime);
  // Sources pinned without a digest; any other missing digest is a fault.
  const std::set<std::string> without_digest = {d.languagetool.archive.id};
  std::size_t downloads = 0;
  for (const DownloadSource* source : every_source(d)) {
    // A source without an address is skipped, but it may not keep a digest that nothing would be
    // checked against.
    if (source->url.empty()) {
      EXPECT_EQ(source->sha256, "") << source->id << ": a digest without a source";
      continue;
    }
    ++downloads;
    EXPECT_TRUE(source->url.starts_with("https://")) << source->id << ": " << source->url;
    if (without_digest.contains(source->id)) {
      EXPECT_EQ(source->sha256, "") << source->id;
    } else {
      EXPECT_TRUE(is_lowercase_sha256(source->sha256)) << source->id << ": \"" << source->sha256 << "\"";
    }
  }
  // Keeps the loop from passing by skipping: of the 12 sources at most two may lack an address.
  EXPECT_GE(downloads, 10u);
  // The assistant talks to a local server only.
  EXPECT_TRUE(d.assistant.server_base.starts_with("http://127.0.0.1:")) << d.assistant.server_base;
}

// Each override key reaches exactly one source: two sources sharing an id would both follow it.
TEST(EngineDefaults, each_source_id_is_unique_and_its_override_replaces_only_that_source) {
  EngineDefaults plain = engine_defaults();
  std::set<std::string> ids;
  for (const DownloadSource* source : every_source(plain)) {
    EXPECT_FALSE(source->id.empty());
    // insert reports false in `second` when the id is already in the set, which is how a duplicate
    // shows.
    EXPECT_TRUE(ids.insert(source->id).second) << "two sources named " << source->id;
  }
  // One round for each id: the records are built again with only that source overridden, then
  // every source is compared with the untouched set.
  for (const std::string& id : ids) {
    const std::map<std::string, std::string> values = {{id + ".url", "http://127.0.0.1:8080/" + id},
                                                       {id + ".sha256", "ab"}};
    // Answers for the two keys of this id and gives nullopt for the rest, which leaves those
    // values as compiled.
    EngineDefaults d = engine_defaults([&](std::string_view key) -> std::optional<std::string> {
      auto it = values.find(std::string(key));
      return it == values.end() ? std::nullopt : std::optional<std::string>(it->second);
    });
    const auto sources = every_source(d);
    const auto originals = every_source(plain);
    // Index i is the same source in both lists only because every_source keeps its order and no
    // override adds or removes a source.
    for (std::size_t i = 0; i < sources.size(); ++i) {
      if (sources[i]->id == id) {
        EXPECT_EQ(sources[i]->url, "http://127.0.0.1:8080/" + id);
        // "ab" is no full digest, yet it must arrive unchanged: the override is taken as it is
        // given.
        EXPECT_EQ(sources[i]->sha256, "ab");
      } else {
        EXPECT_EQ(*sources[i], *originals[i]) << "overriding " << id << " changed " << sources[i]->id;
      }
    }
  }
  // Letters become uppercase, and both the dots and the hyphen become underscores after the fixed
  // prefix.
  EXPECT_EQ(override_env_name("languagetool.java-runtime.url"), "VELMORA_DOWNLOAD_LANGUAGETOOL_JAVA_RUNTIME_URL");
  EXPECT_EQ(override_env_name("pos.es.sha256"), "VELMORA_DOWNLOAD_POS_ES_SHA256");
}

TEST(ModelCatalogue, ids_are_unique_found_exactly_and_hold_the_default_models) {
  std::set<std::string_view> ids;
  for (const auto& row : model_catalog()) {
    EXPECT_TRUE(ids.insert(row.id).second) << "two rows named " << row.id;
    EXPECT_TRUE(row.role == "chat" || row.role == "embedding") << row.id << ": " << row.role;
    EXPECT_GT(row.size_gb, 0.0f) << row.id;
    EXPECT_FALSE(row.display_name.empty()) << row.id;
    // Compares addresses, not contents: the lookup must return the catalogue's own row, not a
    // copy, and the first match must be this one.
    EXPECT_EQ(find_catalog_model(row.id), &row);
  }
  EXPECT_EQ(find_catalog_model("qwen3:4B"), nullptr);
  EXPECT_EQ(find_catalog_model(""), nullptr);
  const AssistantConfig assistant = engine_defaults().assistant;
  // The assertion stops the test before the next line would follow a null pointer.
  ASSERT_NE(find_catalog_model(assistant.chat_model), nullptr) << assistant.chat_model;
  EXPECT_EQ(find_catalog_model(assistant.chat_model)->role, "chat");
  ASSERT_NE(find_catalog_model(assistant.embedding_model), nullptr) << assistant.embedding_model;
  EXPECT_EQ(find_catalog_model(assistant.embedding_model)->role, "embedding");
}

TEST(HelpCorpus, parses_every_entry_of_the_bundled_text_and_nothing_from_bad_text) {
  // The raw array is parsed separately to have a count to compare with, so an entry the parser
  // dropped silently would show.
  const Json raw = Json::parse(help_corpus_text());
  ASSERT_TRUE(raw.is_array());
  auto entries = parse_help_corpus(help_corpus_text());
  ASSERT_FALSE(entries.empty());
  EXPECT_EQ(entries.size(), raw.size());
  for (const auto& e : entries) {
    EXPECT_FALSE(e.question.empty());
    EXPECT_FALSE(e.answer.empty()) << e.question;
    EXPECT_FALSE(e.answer_es.empty()) << e.question;
    EXPECT_FALSE(e.intent.empty()) << e.question;
    EXPECT_FALSE(e.tags.empty()) << e.question;
  }
  EXPECT_TRUE(parse_help_corpus("not json").empty());
  EXPECT_TRUE(parse_help_corpus("{}").empty());
  // One entry with missing fields empties the whole result; the parser does not return the good
  // part of a bad text.
  EXPECT_TRUE(parse_help_corpus(R"([{"question":"q"}])").empty());
}

}  // namespace
}  // namespace velmora::app
