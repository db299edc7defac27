#include <gtest/gtest.h>

#include <map>
#include <set>

#include "velmora/app/engine_defaults.hpp"
#include "velmora/app/folders.hpp"

namespace velmora::app {
namespace {

TEST(EngineDefaults, pin_versions_sources_and_time_limits_for_linux) {
  EngineDefaults d = engine_defaults();
  EXPECT_EQ(d.languagetool.version, "6.6");
  EXPECT_TRUE(d.languagetool.archive.url.ends_with("/download/LanguageTool-6.6.zip"));
  EXPECT_EQ(d.languagetool.archive.sha256, "");
  ASSERT_TRUE(d.languagetool.java_runtime);
  EXPECT_TRUE(d.languagetool.java_runtime->url.ends_with(
      "/adoptium/temurin17-binaries/releases/download/jdk-17.0.13%2B11/OpenJDK17U-jre_x64_linux_hotspot_17.0.13_11.tar.gz"));
  EXPECT_FALSE(d.languagetool.second_source);
  EXPECT_EQ(d.languagetool.startup_timeout, std::chrono::seconds(30));
  EXPECT_EQ(d.rclone.version, "v1.74.3");
  EXPECT_TRUE(d.rclone.archive.url.ends_with("/v1.74.3/rclone-v1.74.3-linux-amd64.zip"));
  EXPECT_EQ(d.rclone.archive.sha256.size(), 64u);
  EXPECT_EQ(d.rclone.startup_timeout, std::chrono::seconds(15));

  const std::map<std::string, const LanguageDataConfig*> packs = {
      {"thesaurus/derived/en_dict.jsonl.gz", &d.thesaurus_en}, {"thesaurus/derived/es_dict.jsonl.gz", &d.thesaurus_es},
      {"releases/download/v1.0.0/en.lemma.tar.gz", &d.lemmatization_en},
      {"releases/download/v1.0.0/es.lemma.tar.gz", &d.lemmatization_es},
      {"releases/download/v1.0.0/en.rhyme.tar.gz", &d.rhyme_en},
      {"releases/download/v1.0.0/en.pos.tar.gz", &d.pos_en},
      {"releases/download/v1.0.1/es.pos.tar.gz", &d.pos_es}};
  for (const auto& [suffix, pack] : packs) {
    EXPECT_TRUE(pack->source.url.ends_with(suffix)) << pack->source.url;
    EXPECT_EQ(pack->source.sha256.size(), 64u) << suffix;
    EXPECT_EQ(pack->data_dir, AppFolders::unconfigured());
  }
  EXPECT_TRUE(d.thesaurus_en.source.url.find("/master/") != std::string::npos);
  EXPECT_EQ(d.rhyme_es.source.url, "");
  EXPECT_EQ(d.rhyme_es.source.sha256, "");
  EXPECT_TRUE(d.ambient_sounds.bundle.url.ends_with("/releases/download/sounds-v1.0.2/ambient-sounds-bundle.zip"));
  EXPECT_EQ(d.ambient_sounds.bundle_size, 110'000'000u);
  EXPECT_EQ(d.ambient_sounds.reserved, 0u);
  EXPECT_EQ(d.assistant.chat_model, "qwen3:1.7b");
  EXPECT_EQ(d.assistant.embedding_model, "nomic-embed-text");
  EXPECT_EQ(d.assistant.server_base, "http://127.0.0.1:11434");
  EXPECT_EQ(d.assistant.context_tokens, 4096u);
}

TEST(EngineDefaults, every_url_and_digest_can_be_overridden) {
  std::map<std::string, std::string> values = {{"pos.es.url", "http://127.0.0.1:8080/es.pos.tar.gz"},
                                               {"pos.es.sha256", "ab"},
                                               {"rhyme.es.url", "http://127.0.0.1:8080/none"}};
  EngineDefaults d = engine_defaults([&](std::string_view key) -> std::optional<std::string> {
    auto it = values.find(std::string(key));
    return it == values.end() ? std::nullopt : std::optional<std::string>(it->second);
  });
  EXPECT_EQ(d.pos_es.source.url, "http://127.0.0.1:8080/es.pos.tar.gz");
  EXPECT_EQ(d.pos_es.source.sha256, "ab");
  EXPECT_EQ(d.rhyme_es.source.url, "http://127.0.0.1:8080/none");
  EXPECT_TRUE(d.pos_en.source.url.ends_with("en.pos.tar.gz"));
  EXPECT_EQ(override_env_name("languagetool.java-runtime.url"), "VELMORA_DOWNLOAD_LANGUAGETOOL_JAVA_RUNTIME_URL");
  EXPECT_EQ(override_env_name("pos.es.sha256"), "VELMORA_DOWNLOAD_POS_ES_SHA256");
}

TEST(ModelCatalogue, holds_the_twelve_models_in_order) {
  auto rows = model_catalog();
  ASSERT_EQ(rows.size(), 12u);
  EXPECT_EQ(rows.front().id, "qwen3:1.7b");
  EXPECT_EQ(rows[7].display_name, "Mistral Small 3.1 24B");
  EXPECT_FLOAT_EQ(rows[7].size_gb, 14.0f);
  EXPECT_EQ(rows[7].min_memory_gb, 24u);
  EXPECT_EQ(rows.back().id, "mxbai-embed-large");
  EXPECT_EQ(rows.back().description, "Higher accuracy embeddings; better search results at a small size cost.");
  ASSERT_NE(find_catalog_model("nomic-embed-text"), nullptr);
  EXPECT_EQ(find_catalog_model("nomic-embed-text")->role, "embedding");
  EXPECT_FLOAT_EQ(find_catalog_model("nomic-embed-text")->size_gb, 0.27f);
  EXPECT_EQ(find_catalog_model("qwen3:4B"), nullptr);
  EXPECT_EQ(rows[0].description, "Fastest response; great for quick questions on 4–8 GB RAM machines.");
}

TEST(HelpCorpus, parses_53_entries_over_the_nine_intents_and_nothing_from_bad_text) {
  auto entries = parse_help_corpus(help_corpus_text());
  ASSERT_EQ(entries.size(), 53u);
  std::set<std::string> intents;
  for (const auto& e : entries) {
    intents.insert(e.intent);
    EXPECT_FALSE(e.question.empty());
    EXPECT_FALSE(e.answer_es.empty());
    EXPECT_FALSE(e.tags.empty());
  }
  EXPECT_EQ(intents, (std::set<std::string>{"flow.compile", "flow.binder", "flow.new_project", "help.spellcheck",
                                            "help.grammar", "help.assistant", "help.settings", "help.snapshots",
                                            "help.storybible"}));
  EXPECT_TRUE(parse_help_corpus("not json").empty());
  EXPECT_TRUE(parse_help_corpus("{}").empty());
  EXPECT_TRUE(parse_help_corpus(R"([{"question":"q"}])").empty());
}

}  // namespace
}  // namespace velmora::app
