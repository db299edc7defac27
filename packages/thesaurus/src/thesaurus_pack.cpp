/*
 * Adapts the general language pack engine to the thesaurus by filling in a PackSpec with suffixes,
 * limits and three callbacks. The engine is given build_from to turn downloaded bytes into a
 * database, a load step that only sets the status to ready, and thesaurus_text to word its errors.
 * The public functions pass one shared spec on to the engine, so they agree on file names and
 * schema version.
 */
#include <system_error>

#include <fmt/format.h>

#include "velmora/thesaurus/thesaurus.hpp"

namespace velmora::thesaurus {

namespace fs = std::filesystem;
namespace lp = language_pack;

namespace {

// Built on the first call and then shared for the life of the program, with the default idle
// timeout.
const lp::PackSpec& base_spec() {
  static const lp::PackSpec pack_spec = thesaurus_spec();
  return pack_spec;
}

// The "other" kind passes through unchanged because build_from has already put a complete message
// in it; a prefix here would appear twice. Kinds not named fall under the I/O wording.
std::string thesaurus_text(const lp::PackError& error) {
  switch (error.kind) {
    case lp::PackError::Kind::http: return fmt::format("download failed: {}", error.detail);
    case lp::PackError::Kind::checksum:
      return fmt::format("SHA-256 mismatch: expected {}, got {}", error.detail, error.computed);
    case lp::PackError::Kind::other: return error.detail;
    default: return fmt::format("I/O error: {}", error.detail);
  }
}

// Removes an earlier database and its side files, reads the lines, builds "<lang>.db".
std::expected<void, lp::PackError> build_from(std::string_view bytes, const ThesaurusConfig& config) {
  const fs::path db = thesaurus_db_path(config);
  // The side files must go too, since SQLite would otherwise find the log of the old database next
  // to the new one. The empty suffix stands for the database itself.
  for (const char* suffix : {"", "-wal", "-shm"}) {
    const fs::path file = db.string() + suffix;
    std::error_code ec;
    // symlink_status looks at the link and not its target, so a dangling link is still seen and
    // removed instead of being taken for a missing file.
    if (fs::symlink_status(file, ec).type() == fs::file_type::not_found) continue;
    fs::remove(file, ec);
    if (ec) return std::unexpected(lp::PackError::io(ec.message()));
  }
  // The old database is already gone here, so a source that cannot be read leaves the language
  // without one.
  auto entries = read_thesaurus_jsonl(bytes);
  if (!entries) return std::unexpected(lp::PackError::other(entries.error().text));
  if (auto built = build_thesaurus_db(db, *entries); !built) return std::unexpected(lp::PackError::other(built.error().text));
  return {};
}

}  // namespace

// Only the idle timeout varies between callers. The size limit, suffixes and schema version are
// fixed, and the installed check uses the same values through base_spec.
lp::PackSpec thesaurus_spec(std::chrono::milliseconds idle_timeout) {
  lp::PackSpec pack_spec;
  pack_spec.name = "thesaurus";
  pack_spec.part_suffix = ".jsonl.gz.part";
  pack_spec.data_suffixes = {".db"};
  pack_spec.marker_suffix = ".version.json";
  pack_spec.schema_version = 2;
  pack_spec.fst_format_version = false;
  pack_spec.max_bytes = kMaxThesaurusSourceBytes;
  pack_spec.idle_timeout = idle_timeout;
  pack_spec.reload_when_installed = false;
  pack_spec.mismatch_reported_twice = false;
  pack_spec.error_text = thesaurus_text;
  pack_spec.install = build_from;
  // Nothing is held in memory: an installed database is simply ready.
  pack_spec.load = [](ThesaurusEngine& engine) -> std::expected<void, lp::PackError> {
    lp::set_pack_status(engine, lp::EngineStatus::ready());
    return {};
  };
  return pack_spec;
}

fs::path thesaurus_db_path(const ThesaurusConfig& config) { return config.data_dir / (config.lang + ".db"); }

bool is_thesaurus_installed(const ThesaurusConfig& config) { return lp::is_pack_installed(base_spec(), config); }

// The engine is started before the handle is returned, so callers need no separate start call.
ThesaurusHandle new_thesaurus(ThesaurusConfig config) {
  auto engine = lp::new_pack_engine(std::move(config));
  lp::start_pack(base_spec(), *engine);
  return engine;
}

void configure_thesaurus(ThesaurusEngine& engine, const fs::path& data_dir) {
  lp::configure_pack(base_spec(), engine, data_dir);
}

}  // namespace velmora::thesaurus
