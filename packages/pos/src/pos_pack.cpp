/*
 * Ties the tagger to the shared language-pack engine: it describes the pack to be fetched and
 * unpacked, loads the model file into an engine, and turns errors into status texts. The spec's
 * load callback and configure_pos_tagger both end in load_pos_model, so a fresh install and a
 * restart take the same path. The engine's lock guards config, status and loaded model, and is
 * held only for short copies and swaps.
 */
#include "velmora/pos/pos_pack.hpp"

#include <fmt/format.h>

#include "velmora/language-pack/pack_file.hpp"
#include "velmora/language-pack/unpack.hpp"
#include "velmora/util-io/file_read.hpp"
#include "velmora/util-io/log.hpp"

namespace velmora::pos {

namespace fs = std::filesystem;
namespace lp = language_pack;

namespace {

// Leaves `loaded` alone, so a model stored earlier goes on tagging while the status shows the
// error.
std::expected<void, PosError> fail_load(PosTagger& engine, PosError error) {
  engine.lock_ignoring_poison()->status = lp::EngineStatus::error(pos_error_text(error));
  return std::unexpected(std::move(error));
}

// Built once on first use; the idle timeout it carries has no bearing on the installed check.
const lp::PackSpec& base_spec() {
  static const lp::PackSpec pack_spec = pos_spec();
  return pack_spec;
}

}  // namespace

std::string pos_error_text(const PosError& error) {
  switch (error.kind) {
    case PosError::Kind::io: return fmt::format("I/O error: {}", error.detail);
    case PosError::Kind::http: return fmt::format("HTTP error: {}", error.detail);
    case PosError::Kind::json: return fmt::format("JSON error: {}", error.detail);
    // Both kinds share one text; the install step below reports a failed unpack as fst, so it
    // reads "model error: …".
    case PosError::Kind::fst:
    case PosError::Kind::corrupt: return fmt::format("model error: {}", error.detail);
    case PosError::Kind::checksum: return fmt::format("checksum mismatch: expected {}, got {}", error.detail, error.computed);
    default: return error.text();
  }
}

lp::PackSpec pos_spec(std::chrono::milliseconds idle_timeout) {
  lp::PackSpec pack_spec;
  pack_spec.name = "pos";
  pack_spec.part_suffix = ".pos.tar.gz.part";
  pack_spec.data_suffixes = {".pos.json"};
  pack_spec.marker_suffix = ".pos.version.json";
  pack_spec.schema_version = 1;
  pack_spec.fst_format_version = false;
  pack_spec.max_bytes = kMaxPosArchiveBytes;
  pack_spec.idle_timeout = idle_timeout;
  pack_spec.error_text = pos_error_text;
  pack_spec.install = [](std::string_view bytes, const PosConfig& config) -> std::expected<void, PosError> {
    auto unpacked = lp::unpack_flat(bytes, config.data_dir);
    if (!unpacked) return std::unexpected(PosError::fst(unpacked.error()));
    return {};
  };
  pack_spec.load = [](PosTagger& engine) { return load_pos_model(engine); };
  return pack_spec;
}

fs::path pos_model_path(const PosConfig& config) { return config.data_dir / (config.lang + ".pos.json"); }

bool is_pos_installed(const PosConfig& config) {
  return !config.url.empty() && lp::is_pack_installed(base_spec(), config);
}

std::expected<void, PosError> load_pos_model(PosTagger& engine) {
  PosConfig config;
  {
    auto held = engine.lock();
    if (!held) return std::unexpected(PosError::io(held.error().message()));
    // Copied so that reading and parsing run without the lock and tagging can go on meanwhile.
    config = (*held)->config;
  }
  auto text = lp::read_pack_file(pos_model_path(config), kMaxPosModelBytes);
  if (!text) return fail_load(engine, PosError::io(text.error()));
  auto model = parse_weights_file(*text, config.lang);
  if (!model) return fail_load(engine, PosError::json(model.error()));
  {
    // Model and status change under one lock, so no holder of the lock sees ready without the new
    // model.
    auto held = engine.lock_ignoring_poison();
    held->loaded = std::make_shared<const PosModel>(std::move(*model));
    held->status = lp::EngineStatus::ready();
  }
  util_io::log_info("pos::provision", "[pos] model loaded for {}", config.lang);
  return {};
}

PosHandle new_pos_tagger(PosConfig config) {
  const bool sourceless = config.url.empty();
  auto engine = lp::new_pack_engine(std::move(config));
  if (sourceless) lp::set_pack_status(*engine, lp::EngineStatus::ready());
  return engine;
}

void configure_pos_tagger(PosTagger& engine, const fs::path& data_dir) {
  bool installed = false;
  {
    auto held = engine.lock();
    if (!held) return;
    (*held)->config.data_dir = data_dir;
    if ((*held)->config.url.empty()) {
      (*held)->status = lp::EngineStatus::ready();
      return;
    }
    // Checked after data_dir is replaced, since the check must look in the new folder.
    installed = is_pos_installed((*held)->config);
  }
  // Runs after the scope above has released the lock, because load_pos_model takes it again. The
  // result can be dropped: a failed read or parse is already in the status.
  if (installed) (void)load_pos_model(engine);
}

}  // namespace velmora::pos
