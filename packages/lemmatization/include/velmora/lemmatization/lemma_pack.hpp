// The lemma pack of one language on the shared road: "<lang>.lemma.fst" (the key map),
// "<lang>.lemmas.json" (the lemma list), "<lang>.version.json" (four keys), received as
// "<lang>.tar.gz.part"; events "lemmatization_status_<lang>".
#pragma once

#include <expected>
#include <filesystem>

#include "velmora/language-pack/pack_engine.hpp"
#include "velmora/lemmatization/lemmatizer.hpp"

namespace velmora::lemmatization {

using LemmatizerConfig = language_pack::PackConfig;
using LemmatizationError = language_pack::PackError;
using LemmatizerHandle = language_pack::PackEngineHandle;

// A lemma archive larger than this is refused, whatever length it announces.
inline constexpr std::uint64_t kMaxLemmaArchiveBytes = 256ull << 20;
// A pack file is read whole into memory; one larger than this (far past any real pack) is
// refused unread.
inline constexpr std::uint64_t kMaxLemmaFileBytes = 1ull << 30;

// The road's values for this package; `idle_timeout` is the download's idle limit.
language_pack::PackSpec lemmatization_spec(std::chrono::milliseconds idle_timeout = std::chrono::seconds(30));

// Creation loads an installed pack at once; configuration replaces the folder and loads again.
LemmatizerHandle new_lemmatizer(LemmatizerConfig config);
void configure_lemmatizer(LemmatizerEngine& engine, const std::filesystem::path& data_dir);
bool is_lemmatization_installed(const LemmatizerConfig& config);
// Reads both files, stores the map and ready, or error ("Corrupt map: ...") keeping the old map.
std::expected<void, LemmatizationError> load_lemma_map(LemmatizerEngine& engine);

}  // namespace velmora::lemmatization
