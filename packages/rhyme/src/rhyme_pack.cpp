/*
 * Adapts the shared pack engine to rhyme data: the spec names the files and limits and carries the
 * callbacks that unpack an archive and load it. Loading reads and parses both files with the lock
 * free, then publishes map and status together. Spanish engines bypass all of it and are simply
 * marked ready, at creation and again when configured.
 */
#include "velmora/rhyme/rhyme_pack.hpp"

#include <fmt/format.h>

#include "velmora/language-pack/pack_file.hpp"
#include "velmora/language-pack/unpack.hpp"
#include "velmora/util-io/file_read.hpp"
#include "velmora/util-io/json_reader.hpp"
#include "velmora/util-io/log.hpp"

namespace velmora::rhyme {

namespace fs = std::filesystem;
namespace lp = language_pack;

namespace {

// Changes only the status and leaves `loaded` alone, which is how the earlier map goes on
// answering after a failed reload. The same error goes to the status and to the caller.
std::expected<void, RhymeError> fail_load(RhymeEngine& engine, std::string description) {
  auto error = RhymeError::corrupt(std::move(description));
  engine.lock_ignoring_poison()->status = lp::EngineStatus::error(error.text());
  return std::unexpected(error);
}

// Built once, on first use, with the default idle timeout.
const lp::PackSpec& base_spec() {
  static const lp::PackSpec pack_spec = rhyme_spec();
  return pack_spec;
}

// Spanish keys need no pack: that engine is ready whatever its folder holds.
void settle_spanish(RhymeEngine& engine) {
  auto held = engine.lock_ignoring_poison();
  if (held->config.lang == "es") held->status = lp::EngineStatus::ready();
}

}  // namespace

lp::PackSpec rhyme_spec(std::chrono::milliseconds idle_timeout) {
  lp::PackSpec pack_spec;
  pack_spec.name = "rhyme";
  pack_spec.part_suffix = ".rhyme.tar.gz.part";
  pack_spec.data_suffixes = {".rhyme.fst", ".rhyme.json"};
  pack_spec.marker_suffix = ".rhyme.version.json";
  pack_spec.schema_version = 1;
  pack_spec.fst_format_version = true;
  pack_spec.max_bytes = kMaxRhymeArchiveBytes;
  pack_spec.idle_timeout = idle_timeout;
  // Only unpacks into the engine's folder; reading and checking the two files is left to `load`.
  pack_spec.install = [](std::string_view bytes, const RhymeConfig& config) -> std::expected<void, RhymeError> {
    auto unpacked = lp::unpack_flat(bytes, config.data_dir);
    if (!unpacked) return std::unexpected(RhymeError::fst(unpacked.error()));
    return {};
  };
  pack_spec.load = [](RhymeEngine& engine) { return load_rhyme_map(engine); };
  return pack_spec;
}

bool is_rhyme_installed(const RhymeConfig& config) { return lp::is_pack_installed(base_spec(), config); }

std::expected<void, RhymeError> load_rhyme_map(RhymeEngine& engine) {
  RhymeConfig config;
  {
    auto held = engine.lock();
    if (!held) return std::unexpected(RhymeError::io(held.error().message()));
    // Works on a copy, so that reading and parsing large files does not keep `rhyme_key` callers
    // waiting for the lock.
    config = (*held)->config;
  }
  auto fst = lp::read_pack_file(config.data_dir / (config.lang + ".rhyme.fst"), kMaxRhymeFileBytes);
  if (!fst) return fail_load(engine, fmt::format("read fst: {}", fst.error()));
  auto keys = lp::KeyMap::open(std::move(*fst));
  if (!keys) return fail_load(engine, fmt::format("parse fst: {}", keys.error()));
  auto text = lp::read_pack_file(config.data_dir / (config.lang + ".rhyme.json"), kMaxRhymeFileBytes);
  if (!text) return fail_load(engine, fmt::format("read tails: {}", text.error()));
  auto value = util_io::json::parse(*text);
  if (!value) return fail_load(engine, fmt::format("parse tails: {}", value.error().message()));
  auto tails = util_io::json::get_string_list(*value);
  if (!tails) return fail_load(engine, fmt::format("parse tails: {}", tails.error().message()));
  // Reached only when both files have parsed; until here nothing in the engine has changed.
  auto map = std::make_shared<const RhymeMap>(std::move(*keys), std::move(*tails));
  {
    auto held = engine.lock_ignoring_poison();
    // Map and status change under one lock, so no holder of the lock sees ready with the map still
    // missing. A lookup already running keeps the old map through its own pointer.
    held->loaded = std::move(map);
    held->status = lp::EngineStatus::ready();
  }
  util_io::log_info("rhyme::provision", "[rhyme] map loaded for {}", config.lang);
  return {};
}

RhymeHandle new_rhyme_engine(RhymeConfig config) {
  auto engine = lp::new_pack_engine(std::move(config));
  settle_spanish(*engine);
  // The guard is a temporary that ends with the condition, so `start_pack` runs without the lock
  // held here.
  if (engine->lock_ignoring_poison()->config.lang != "es") lp::start_pack(base_spec(), *engine);
  return engine;
}

void configure_rhyme(RhymeEngine& engine, const fs::path& data_dir) {
  // Spanish only records the folder and is marked ready again; each statement takes and releases
  // the lock by itself, which leaves it free for `settle_spanish`.
  if (engine.lock_ignoring_poison()->config.lang == "es") {
    engine.lock_ignoring_poison()->config.data_dir = data_dir;
    settle_spanish(engine);
    return;
  }
  lp::configure_pack(base_spec(), engine, data_dir);
}

}  // namespace velmora::rhyme
