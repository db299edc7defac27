// The English pronunciation pack on the shared road: "<lang>.rhyme.fst" (the key map),
// "<lang>.rhyme.json" (the tails), "<lang>.rhyme.version.json" (four keys), received as
// "<lang>.rhyme.tar.gz.part"; events "rhyme_status_<lang>". Spanish has no pack and is always ready.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>

#include "velmora/language-pack/pack_engine.hpp"
#include "velmora/rhyme/rhyme_keys.hpp"

namespace velmora::rhyme {

using RhymeConfig = language_pack::PackConfig;
using RhymeError = language_pack::PackError;
using RhymeHandle = language_pack::PackEngineHandle;

// A rhyme archive larger than this is refused, whatever length it announces.
inline constexpr std::uint64_t kMaxRhymeArchiveBytes = 256ull << 20;
// A pack file is read whole into memory; one larger than this (far past any real pack) is
// refused unread.
inline constexpr std::uint64_t kMaxRhymeFileBytes = 1ull << 30;

language_pack::PackSpec rhyme_spec(std::chrono::milliseconds idle_timeout = std::chrono::seconds(30));

// Creation: ready for "es", else not_installed and the pack loaded when installed.
RhymeHandle new_rhyme_engine(RhymeConfig config);
void configure_rhyme(RhymeEngine& engine, const std::filesystem::path& data_dir);
bool is_rhyme_installed(const RhymeConfig& config);
// Reads both files, stores the map and ready, or error ("Corrupt map: ...") keeping the old map.
std::expected<void, RhymeError> load_rhyme_map(RhymeEngine& engine);

}  // namespace velmora::rhyme
