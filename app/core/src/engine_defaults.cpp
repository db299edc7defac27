/*
 * Builds the starting configuration of the downloadable engines and lets each download's address
 * and digest be replaced by key. engine_defaults sends its downloads through source, which asks
 * the given lookup for "<id>.url" and "<id>.sha256". environment_overrides answers such keys from
 * environment variables, and first_of chains two lookups. Install folders begin from the
 * AppFolders::unconfigured() placeholder; no real folder is resolved here.
 */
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
// Serves files from a repository branch and is used for the thesaurus data, whereas kMakerReleases
// serves assets attached to a release tag.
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
  // Applied last, so an override wins over the built-in address or digest.
  apply_overrides(out, overrides);
  return out;
}

LanguageDataConfig language_data(std::string lang, DownloadSource src) {
  return LanguageDataConfig{AppFolders::unconfigured(), std::move(lang), std::move(src)};
}

}  // namespace

// Maps a lookup key to its environment variable. The key languagetool.java-runtime.sha256 splits
// at its last dot into id and suffix and becomes
// VELMORA_DOWNLOAD_LANGUAGETOOL_JAVA_RUNTIME_SHA256.
std::string override_env_name(std::string_view key) {
  std::string id(key);
  std::string suffix;
  // A key without a dot has no suffix, and its variable name then ends in an underscore.
  if (auto dot = id.rfind('.'); dot != std::string::npos) {
    suffix = id.substr(dot + 1);
    id.resize(dot);
  }
  std::string name = "VELMORA_DOWNLOAD_";
  for (char c : id) {
    // Dots and hyphens both become underscores, so two ids that differ only in such marks would
    // share one variable. The cast matters because the character functions are undefined for
    // negative values.
    name += std::isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : '_';
  }
  name += "_";
  for (char c : suffix) {
    name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return name;
}

// Reads the environment at each lookup, not when the function object is made. process_env treats
// an empty variable as unset, so a variable can replace a value but not blank it.
OverrideLookup environment_overrides() {
  return [](std::string_view key) { return process_env(override_env_name(key)); };
}

// Precedence is decided key by key: a may supply the address while b supplies the digest of the
// same download. An empty function is skipped.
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

// The two values are replaced independently. Overriding only the address keeps the built-in
// digest, so a mirror with different bytes needs both.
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
  // The version appears twice in the address, so it has to be assigned before this line; changing
  // it moves both places together.
  d.rclone.archive = source("rclone.archive",
                            "https://downloads.rclone.org/" + d.rclone.version + "/rclone-" + d.rclone.version +
                                "-linux-amd64.zip",
                            kUnpublishedDigest, o);
  d.rclone.startup_timeout = std::chrono::seconds(15);

  // For "en" this gives the file en_dict.jsonl.gz and the id thesaurus.en, hence the override key
  // thesaurus.en.url.
  auto thesaurus = [&](std::string lang, std::string_view sha) {
    std::string url = std::string(kMakerRaw) + "/velmora-thesaurus-data/master/thesaurus/derived/" + lang + "_dict.jsonl.gz";
    return language_data(lang, source("thesaurus." + lang, std::move(url), sha, o));
  };
  d.thesaurus_en = thesaurus("en", kUnpublishedDigest);
  d.thesaurus_es = thesaurus("es", kUnpublishedDigest);

  // The kind names both the asset and the id: "lemma" with "en" gives en.lemma.tar.gz and
  // lemma.en. Renaming a kind therefore also renames its override variables.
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
  // Release tags are set per language: the Spanish data is at v1.0.1 while the English stays at
  // v1.0.0.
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
  // A loopback address, so requests go to a server on this machine.
  d.assistant.server_base = "http://127.0.0.1:11434";
  d.assistant.context_tokens = 4096;
  d.assistant.http_timeout = std::chrono::seconds(30);
  // The assistant's configuration keeps address and digest as two plain fields. A temporary
  // DownloadSource is built so that the usual overrides apply, and its results are then copied
  // over.
  const DownloadSource ollama = source("assistant.ollama", assistant::ollama_download_url(), assistant::kOllamaArchiveSha256, o);
  d.assistant.archive_url = ollama.url;
  d.assistant.archive_sha256 = ollama.sha256;
  return d;
}

}  // namespace velmora::app
