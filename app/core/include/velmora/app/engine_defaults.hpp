// The compiled configuration records of every downloadable engine: pinned versions, download
// sources with their SHA-256 digests (Linux x86_64 assets), service time limits, the assistant's
// models, the model catalogue and the help corpus. Plain values; safe to copy and share.
//
// Every source URL and digest can be replaced for tests and mirrors: an override lookup is asked
// for "<source id>.url" and "<source id>.sha256" (see environment_overrides and
// settings_overrides for where those come from).
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "velmora/assistant/catalog.hpp"
#include "velmora/assistant/config.hpp"

namespace velmora::app {

struct DownloadSource {
  std::string id;      // stable name of the source, the key of its overrides
  std::string url;     // empty: nothing to download
  std::string sha256;  // lowercase hex; empty: no digest pinned
  friend bool operator==(const DownloadSource&, const DownloadSource&) = default;
};

struct LanguageToolConfig {
  std::filesystem::path install_dir;
  std::string version;
  DownloadSource archive;
  std::optional<DownloadSource> java_runtime;
  std::optional<std::string> second_source;  // unset
  std::chrono::seconds startup_timeout{30};
};

struct RcloneConfig {
  std::filesystem::path install_dir;
  std::string version;
  DownloadSource archive;
  std::chrono::seconds startup_timeout{15};
};

// Thesaurus, lemmatiser, rhyme and part-of-speech data of one language.
struct LanguageDataConfig {
  std::filesystem::path data_dir;
  std::string lang;  // "en" or "es"
  DownloadSource source;
};

struct AmbientSoundsConfig {
  std::filesystem::path folder;
  DownloadSource bundle;
  std::uint64_t bundle_size = 110'000'000;
  std::uint64_t reserved = 0;
};

// The assistant's configuration and catalogue belong to its engine (packages/assistant).
using AssistantConfig = assistant::AssistantConfig;

struct EngineDefaults {
  LanguageToolConfig languagetool;
  RcloneConfig rclone;
  LanguageDataConfig thesaurus_en, thesaurus_es;
  LanguageDataConfig lemmatization_en, lemmatization_es;
  LanguageDataConfig rhyme_en, rhyme_es;
  LanguageDataConfig pos_en, pos_es;
  AmbientSoundsConfig ambient_sounds;
  AssistantConfig assistant;
};

using OverrideLookup = std::function<std::optional<std::string>(std::string_view key)>;

// "<id>.url" → $VELMORA_DOWNLOAD_<ID>_URL, "<id>.sha256" → $VELMORA_DOWNLOAD_<ID>_SHA256, the id
// upper-cased with every other character than a letter or digit written as "_".
OverrideLookup environment_overrides();
std::string override_env_name(std::string_view key);
// The first lookup that answers wins.
OverrideLookup first_of(OverrideLookup a, OverrideLookup b);

// Every folder is the placeholder "__unconfigured__" (LanguageTool: joined with "languagetool").
EngineDefaults engine_defaults(const OverrideLookup& overrides = {});

// Applies "<id>.url"/"<id>.sha256" overrides to one source.
void apply_overrides(DownloadSource& source, const OverrideLookup& overrides);

using ModelCatalogEntry = assistant::ModelCatalogEntry;
using assistant::find_catalog_model;
using assistant::model_catalog;

struct CorpusEntry {
  std::string question;
  std::string answer;
  std::string answer_es;
  std::string intent;
  std::vector<std::string> tags;
  bool operator==(const CorpusEntry&) const = default;
};

// The text of the bundled corpus file in the resource folder the process environment names
// (AppFolders), read once; empty when it cannot be read.
std::string_view help_corpus_text();
// An empty list when the text does not parse as an array of entries.
std::vector<CorpusEntry> parse_help_corpus(std::string_view text);
// The bundled corpus file (AppFolders::help_corpus_file) through the strict JSON layer: an
// array of entries with the string keys "question", "answer", "answer_es", "intent" and the
// list of strings "tags", all required, other keys skipped. The reason ("I/O error: …",
// "help corpus parse error: …") when it cannot be read.
std::expected<std::vector<CorpusEntry>, std::string> read_help_corpus(const std::filesystem::path& file);

}  // namespace velmora::app
