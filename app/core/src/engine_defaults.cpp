#include "velmora/app/engine_defaults.hpp"

#include <cctype>
#include <utility>

#include "velmora/app/folders.hpp"

namespace velmora::app {

namespace {

// The maker's published assets. Until a file is published at its address its digest is all
// zeros, which no download matches, so provisioning refuses it rather than trusting an
// unchecked file; a mirror or a test server supplies both through the overrides.
constexpr std::string_view kUnpublishedDigest = "0000000000000000000000000000000000000000000000000000000000000000";
constexpr std::string_view kMakerReleases = "https://github.com/velmora-app";
constexpr std::string_view kMakerRaw = "https://raw.githubusercontent.com/velmora-app";

std::string release_asset(std::string_view repo, std::string_view tag, std::string_view asset) {
  std::string url(kMakerReleases);
  url += "/";
  url += repo;
  url += "/releases/download/";
  url += tag;
  url += "/";
  url += asset;
  return url;
}

DownloadSource source(std::string id, std::string url, std::string_view sha256, const OverrideLookup& overrides) {
  DownloadSource out{std::move(id), std::move(url), std::string(sha256)};
  apply_overrides(out, overrides);
  return out;
}

LanguageDataConfig language_data(std::string lang, DownloadSource src) {
  return LanguageDataConfig{AppFolders::unconfigured(), std::move(lang), std::move(src)};
}

}  // namespace

std::string override_env_name(std::string_view key) {
  std::string id(key);
  std::string suffix;
  if (auto dot = id.rfind('.'); dot != std::string::npos) {
    suffix = id.substr(dot + 1);
    id.resize(dot);
  }
  std::string name = "VELMORA_DOWNLOAD_";
  for (char c : id) {
    name += std::isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : '_';
  }
  name += "_";
  for (char c : suffix) {
    name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return name;
}

OverrideLookup environment_overrides() {
  return [](std::string_view key) { return process_env(override_env_name(key)); };
}

OverrideLookup first_of(OverrideLookup a, OverrideLookup b) {
  return [a = std::move(a), b = std::move(b)](std::string_view key) -> std::optional<std::string> {
    if (a) {
      if (auto v = a(key)) return v;
    }
    if (b) {
      return b(key);
    }
    return std::nullopt;
  };
}

void apply_overrides(DownloadSource& src, const OverrideLookup& overrides) {
  if (!overrides) {
    return;
  }
  if (auto url = overrides(src.id + ".url")) {
    src.url = *url;
  }
  if (auto sha = overrides(src.id + ".sha256")) {
    src.sha256 = *sha;
  }
}

EngineDefaults engine_defaults(const OverrideLookup& o) {
  EngineDefaults d;

  d.languagetool.install_dir = AppFolders::unconfigured() / "languagetool";
  d.languagetool.version = "6.6";
  // No digest is pinned for this archive: an installation is recognised by its version alone.
  d.languagetool.archive = source("languagetool.archive", "https://languagetool.org/download/LanguageTool-6.6.zip", "", o);
  d.languagetool.java_runtime = source(
      "languagetool.java-runtime",
      "https://github.com/adoptium/temurin17-binaries/releases/download/jdk-17.0.13%2B11"
      "/OpenJDK17U-jre_x64_linux_hotspot_17.0.13_11.tar.gz",
      kUnpublishedDigest, o);
  d.languagetool.startup_timeout = std::chrono::seconds(30);

  d.rclone.install_dir = AppFolders::unconfigured();
  d.rclone.version = "v1.74.3";
  d.rclone.archive = source("rclone.archive",
                            "https://downloads.rclone.org/" + d.rclone.version + "/rclone-" + d.rclone.version +
                                "-linux-amd64.zip",
                            kUnpublishedDigest, o);
  d.rclone.startup_timeout = std::chrono::seconds(15);

  auto thesaurus = [&](std::string lang, std::string_view sha) {
    std::string url = std::string(kMakerRaw) + "/velmora-thesaurus-data/master/thesaurus/derived/" + lang + "_dict.jsonl.gz";
    return language_data(lang, source("thesaurus." + lang, std::move(url), sha, o));
  };
  d.thesaurus_en = thesaurus("en", kUnpublishedDigest);
  d.thesaurus_es = thesaurus("es", kUnpublishedDigest);

  auto packed = [&](std::string kind, std::string repo, std::string tag, std::string lang, std::string_view sha) {
    std::string asset = lang + "." + kind + ".tar.gz";
    return language_data(lang, source(kind + "." + lang, release_asset(repo, tag, asset), sha, o));
  };
  d.lemmatization_en = packed("lemma", "velmora-lemma-data", "v1.0.0", "en",
                              kUnpublishedDigest);
  d.lemmatization_es = packed("lemma", "velmora-lemma-data", "v1.0.0", "es",
                              kUnpublishedDigest);
  d.rhyme_en = packed("rhyme", "velmora-rhyme-data", "v1.0.0", "en",
                      kUnpublishedDigest);
  // Spanish rhymes follow from spelling: nothing to download, nothing to check.
  d.rhyme_es = language_data("es", source("rhyme.es", "", "", o));
  d.pos_en = packed("pos", "velmora-pos-data", "v1.0.0", "en",
                    kUnpublishedDigest);
  d.pos_es = packed("pos", "velmora-pos-data", "v1.0.1", "es",
                    kUnpublishedDigest);

  d.ambient_sounds.folder = AppFolders::unconfigured();
  d.ambient_sounds.bundle =
      source("ambient-sounds.bundle", release_asset("velmora-ambient-sounds", "sounds-v1.0.2", "ambient-sounds-bundle.zip"),
             kUnpublishedDigest, o);
  d.ambient_sounds.bundle_size = 110'000'000;
  d.ambient_sounds.reserved = 0;

  d.assistant.data_dir = AppFolders::unconfigured();
  d.assistant.chat_model = "qwen3:1.7b";
  d.assistant.embedding_model = "nomic-embed-text";
  d.assistant.server_base = "http://127.0.0.1:11434";
  d.assistant.context_tokens = 4096;
  d.assistant.http_timeout = std::chrono::seconds(30);
  return d;
}

namespace {

constexpr ModelCatalogEntry kModels[] = {
    {"qwen3:1.7b", "Qwen3 1.7B", "chat", "Fastest response; great for quick questions on 4–8 GB RAM machines.", 1.1f, 4},
    {"qwen3:4b", "Qwen3 4B", "chat", "Good quality on modest hardware; solid choice for 8 GB RAM machines.", 2.6f, 6},
    {"qwen3:8b", "Qwen3 8B", "chat", "Best balance of quality and speed; recommended for 16 GB RAM.", 5.2f, 10},
    {"qwen3:14b", "Qwen3 14B", "chat", "High quality writing assistance; needs 20+ GB RAM.", 9.0f, 20},
    {"gemma3:4b", "Gemma 3 4B", "chat", "Google's compact model; strong instruction following on 8 GB RAM.", 3.3f, 6},
    {"gemma3:12b", "Gemma 3 12B", "chat", "Google's mid-size model; excellent writing quality for 16 GB RAM.", 8.1f, 14},
    {"llama3.2:3b", "Llama 3.2 3B", "chat", "Meta's lightweight model; fast and capable on any modern laptop.", 2.0f, 6},
    {"mistral-small3.1:24b", "Mistral Small 3.1 24B", "chat",
     "Mistral's latest compact model; near-frontier quality for 32 GB RAM machines.", 14.0f, 24},
    {"deepseek-r1:7b", "DeepSeek R1 7B", "chat",
     "Reasoning-focused model; thinks step by step before answering. Good for 16 GB RAM.", 4.7f, 8},
    {"deepseek-r1:14b", "DeepSeek R1 14B", "chat",
     "Stronger reasoning distill; excellent for complex creative problems on 24 GB RAM.", 9.0f, 16},
    {"nomic-embed-text", "Nomic Embed Text", "embedding",
     "Fast, lightweight embedding model for project indexing. Recommended default.", 0.27f, 2},
    {"mxbai-embed-large", "MixedBread Embed Large", "embedding",
     "Higher accuracy embeddings; better search results at a small size cost.", 0.67f, 2},
};

}  // namespace

std::span<const ModelCatalogEntry> model_catalog() { return kModels; }

const ModelCatalogEntry* find_catalog_model(std::string_view id) {
  for (const auto& row : kModels) {
    if (row.id == id) {
      return &row;
    }
  }
  return nullptr;
}

}  // namespace velmora::app
