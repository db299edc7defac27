// The thesaurus of one language: "<lang>.db" (tables senses and relations) built from the
// downloaded "<lang>_dict.jsonl.gz", marker "<lang>.version.json" (schema 2), events
// "thesaurus_status_<lang>". Lookups open the database read-only, afresh each time.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velmora/language-pack/pack_engine.hpp"

namespace velmora::thesaurus {

struct ThesaurusError {
  std::string text;  // "download failed: {}", "I/O error: {}", "SHA-256 mismatch: expected {}, got {}",
                     // "SQLite error: {}", "JSON parse error on line {}: {}"
  const std::string& message() const { return text; }
};
std::string fmt_thesaurus_error(const ThesaurusError& error);

struct ThesaurusSense {
  std::optional<std::string> pos;
  std::optional<std::string> definition;
  std::vector<std::string> synonyms;
  std::vector<std::string> antonyms;
  bool operator==(const ThesaurusSense&) const = default;
};

struct ThesaurusEntry {
  std::string word;
  std::vector<ThesaurusSense> senses;
  bool has_relations() const;
};

struct JsonlEntry {
  std::string word;
  std::vector<ThesaurusSense> senses;
};

using ThesaurusConfig = language_pack::PackConfig;
using ThesaurusEngine = language_pack::PackEngine;
using ThesaurusHandle = language_pack::PackEngineHandle;

// A source file larger than this is refused, whether its length is announced or not.
inline constexpr std::uint64_t kMaxThesaurusSourceBytes = 512ull << 20;

language_pack::PackSpec thesaurus_spec(std::chrono::milliseconds idle_timeout = std::chrono::seconds(30));
ThesaurusHandle new_thesaurus(ThesaurusConfig config);
void configure_thesaurus(ThesaurusEngine& engine, const std::filesystem::path& data_dir);
bool is_thesaurus_installed(const ThesaurusConfig& config);
std::filesystem::path thesaurus_db_path(const ThesaurusConfig& config);

std::expected<std::vector<JsonlEntry>, ThesaurusError> read_thesaurus_jsonl(std::string_view gzip_bytes);
// One transaction for the rows, the indexes after the commit.
std::expected<void, ThesaurusError> build_thesaurus_db(const std::filesystem::path& path,
                                                       const std::vector<JsonlEntry>& entries);

// The word as received; an engine that is not ready answers no senses without the database.
std::expected<ThesaurusEntry, ThesaurusError> thesaurus_lookup_db(ThesaurusEngine& engine, std::string_view word);
// Whether each word is a headword (ASCII case folded); none when the engine is not ready.
std::expected<std::optional<std::vector<bool>>, ThesaurusError> thesaurus_known_words(
    ThesaurusEngine& engine, const std::vector<std::string>& words);

}  // namespace velmora::thesaurus
