/*
 * Ties the lemma pack to the shared pack engine: it fills in a spec whose hooks unpack an archive
 * and load the unpacked files, and hands that spec to the engine for start, configuration and the
 * installed check. Loading copies the config under the lock, reads and parses both files without
 * it, then swaps in the finished map under a second hold. A file that cannot be read or parsed
 * ends in an error status and leaves the previous map in place.
 */
#include "velmora/lemmatization/lemma_pack.hpp"

#include <fmt/format.h>

#include "velmora/language-pack/pack_file.hpp"
#include "velmora/language-pack/unpack.hpp"
#include "velmora/util-io/file_read.hpp"
#include "velmora/util-io/json_reader.hpp"
#include "velmora/util-io/log.hpp"

namespace velmora::lemmatization {

namespace fs = std::filesystem;
namespace lp = language_pack;

namespace {

// Takes the lock even when poisoned, so the failure still reaches the status. `loaded` is not
// touched, which is why lookups go on with the old map.
std::expected<void, LemmatizationError> fail_load(LemmatizerEngine& engine, std::string description) {
  auto error = LemmatizationError::corrupt(std::move(description));
  engine.lock_ignoring_poison()->status = lp::EngineStatus::error(error.text());
  return std::unexpected(error);
}

const lp::PackSpec& base_spec() {
  static const lp::PackSpec pack_spec = lemmatization_spec();
  return pack_spec;
}

}  // namespace

lp::PackSpec lemmatization_spec(std::chrono::milliseconds idle_timeout) {
  lp::PackSpec pack_spec;
  pack_spec.name = "lemmatization";
  pack_spec.part_suffix = ".tar.gz.part";
  // load_lemma_map builds these two file names itself, so a suffix changed here must change there
  // too.
  pack_spec.data_suffixes = {".lemma.fst", ".lemmas.json"};
  pack_spec.marker_suffix = ".version.json";
  pack_spec.schema_version = 1;
  pack_spec.fst_format_version = true;
  pack_spec.max_bytes = kMaxLemmaArchiveBytes;
  pack_spec.idle_timeout = idle_timeout;
  pack_spec.install = [](std::string_view bytes, const LemmatizerConfig& config) -> std::expected<void, LemmatizationError> {
    auto unpacked = lp::unpack_flat(bytes, config.data_dir);
    if (!unpacked) return std::unexpected(LemmatizationError::fst(unpacked.error()));
    return {};
  };
  pack_spec.load = [](LemmatizerEngine& engine) { return load_lemma_map(engine); };
  return pack_spec;
}

bool is_lemmatization_installed(const LemmatizerConfig& config) { return lp::is_pack_installed(base_spec(), config); }

std::expected<void, LemmatizationError> load_lemma_map(LemmatizerEngine& engine) {
  LemmatizerConfig config;
  {
    // Only the config copy needs the lock; holding it through the reads would make lookups wait. A
    // poisoned lock returns here with the status unchanged.
    auto held = engine.lock();
    if (!held) return std::unexpected(LemmatizationError::io(held.error().message()));
    config = (*held)->config;
  }
  auto fst = lp::read_pack_file(config.data_dir / (config.lang + ".lemma.fst"), kMaxLemmaFileBytes);
  if (!fst) return fail_load(engine, fmt::format("read fst: {}", fst.error()));
  auto keys = lp::KeyMap::open(std::move(*fst));
  if (!keys) return fail_load(engine, fmt::format("parse fst: {}", keys.error()));
  auto text = lp::read_pack_file(config.data_dir / (config.lang + ".lemmas.json"), kMaxLemmaFileBytes);
  if (!text) return fail_load(engine, fmt::format("read lemmas: {}", text.error()));
  auto value = util_io::json::parse(*text);
  if (!value) return fail_load(engine, fmt::format("parse lemmas: {}", value.error().message()));
  auto lemmas = util_io::json::get_string_list(*value);
  if (!lemmas) return fail_load(engine, fmt::format("parse lemmas: {}", lemmas.error().message()));
  auto map = std::make_shared<const LemmaMap>(std::move(*keys), std::move(*lemmas));
  {
    // Map and status change under one hold, so ready is not seen before its map. A lookup that
    // took the old map keeps it alive through its own shared pointer.
    auto held = engine.lock_ignoring_poison();
    held->loaded = std::move(map);
    held->status = lp::EngineStatus::ready();
  }
  util_io::log_info("lemmatization::provision", "[lemmatization] map loaded for {}", config.lang);
  return {};
}

LemmatizerHandle new_lemmatizer(LemmatizerConfig config) {
  auto engine = lp::new_pack_engine(std::move(config));
  lp::start_pack(base_spec(), *engine);
  return engine;
}

void configure_lemmatizer(LemmatizerEngine& engine, const fs::path& data_dir) {
  lp::configure_pack(base_spec(), engine, data_dir);
}

}  // namespace velmora::lemmatization
