// The provisioning task of a pack: one request from the claim to the final status.
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "velmora/language-pack/part_download.hpp"
#include "velmora/language-pack/pack_engine.hpp"
#include "velmora/language-pack/unpack.hpp"
#include "velmora/language-pack/version_file.hpp"
#include "velmora/util-io/log.hpp"

namespace velmora::language_pack {

namespace fs = std::filesystem;

namespace {

// Carries one provisioning run: run does the work and returns its outcome, and finish turns that
// outcome into the last status. It holds references to the spec, the sink and the engine, so all
// three must outlive it.
class Road {
 public:
  Road(const PackSpec& pack_spec, const StatusSink& sink, PackEngine& engine)
      : spec_(pack_spec), sink_(sink), engine_(engine), target_(pack_spec.name + "::provision") {}

  // The engine is updated before the sink is told, so a listener that asks pack_status on hearing
  // the event does not find the older status.
  void set_and_emit(const EngineStatus& status) {
    set_pack_status(engine_, status);
    emit(status);
  }
  void emit(const EngineStatus& status) { write_engine_status(sink_, event_, status); }
  std::string text_of(const PackError& error) const {
    return spec_.error_text ? spec_.error_text(error) : error.text();
  }

  std::expected<void, PackError> run();
  void finish(const std::expected<void, PackError>& outcome);

 private:
  std::expected<void, PackError> download(const PackConfig& config, const fs::path& part, std::string& bytes);

  const PackSpec& spec_;
  const StatusSink& sink_;
  PackEngine& engine_;
  std::string target_;
  // This initializer reads spec_ and engine_, so it must stay declared below them: members are
  // initialized in declaration order. The event name keeps the language the engine had when the
  // run began.
  std::string event_ = status_event_name(spec_.name, engine_.lock_ignoring_poison()->config.lang);
  std::string prefix_ = "[" + spec_.name + "] ";
};

void remove_quietly(const fs::path& path) {
  std::error_code ec;
  fs::remove(path, ec);
}

std::expected<void, PackError> Road::run() {
  PackConfig config;
  bool installed = false;
  {
    auto held = engine_.lock();
    if (!held) return std::unexpected(PackError::io(held.error().message()));
    // The rest of the run works on this copy, so folder, URL and digest stay consistent even if
    // configure_pack changes the engine during the download.
    config = (*held)->config;
    installed = is_pack_installed(spec_, config);
    if (!installed) {
      std::error_code ec;
      fs::create_directories(config.data_dir, ec);
      if (ec) return std::unexpected(PackError::io(ec.message()));
    }
  }
  if (installed) {
    util_io::log_info(target_, "{}already installed for {}", prefix_, config.lang);
    // An installed pack is loaded again only if the spec asks for it. Otherwise the run succeeds
    // at once, without a download.
    if (!spec_.reload_when_installed || !spec_.load) return {};
    return spec_.load(engine_);
  }

  const fs::path part = config.data_dir / (config.lang + spec_.part_suffix);
  util_io::log_info(target_, "{}downloading {} from {}", prefix_, config.lang, config.url);
  std::string bytes;
  auto fetched = download(config, part, bytes);
  if (!fetched) return fetched;

  set_and_emit(EngineStatus::indexing());
  // A marker left from before must not vouch for what a failed installation leaves behind:
  // it goes first and is written again only once the new files are complete.
  const fs::path marker_path = config.data_dir / (config.lang + spec_.marker_suffix);
  {
    std::error_code ec;
    fs::remove(marker_path, ec);
    if (ec) return std::unexpected(PackError::io(ec.message()));
  }
  if (spec_.install) {
    if (auto installed_now = spec_.install(bytes, config); !installed_now) return installed_now;
  }
  // Gives up the downloaded bytes before load runs, so that both need not sit in memory together.
  bytes = std::string();
  VersionFile marker{config.lang, config.sha256, spec_.schema_version, std::nullopt};
  // Must match the value is_pack_installed compares with; any other number would make the pack
  // count as not installed and be downloaded again.
  if (spec_.fst_format_version) marker.fst_format_version = 1;
  if (auto written = write_version_file(marker_path, marker); !written) {
    return written;
  }
  // A leftover part file does not stop the run, so a failure to delete it is ignored.
  remove_quietly(part);
  if (spec_.load) {
    if (auto loaded = spec_.load(engine_); !loaded) return loaded;
  }
  emit(EngineStatus::ready());
  util_io::log_info(target_, "{}provision complete for {}", prefix_, config.lang);
  return {};
}

std::expected<void, PackError> Road::download(const PackConfig& config, const fs::path& part, std::string& bytes) {
  // An error page is refused as an HTTP failure before any .part file exists, not reported as a
  // digest mismatch.
  DownloadLimits limits{spec_.idle_timeout, spec_.max_bytes, true, true};
  PartProgress progress;
  progress.on_head = [&](std::optional<std::uint64_t> total) { set_and_emit(EngineStatus::downloading(0, total)); };
  progress.on_chunk = [&](std::string_view chunk, std::uint64_t received, std::optional<std::uint64_t> total) {
    // The pack is gathered in memory beside the part file because install is handed these bytes,
    // not a path.
    bytes.append(chunk);
    set_and_emit(EngineStatus::downloading(received, total));
  };
  auto digest = download_to_part(config.url, limits, part, progress);
  if (!digest) return std::unexpected(digest.error());
  const std::string& computed = *digest;
  if (computed != config.sha256) {
    // Bytes with the wrong digest are not kept on disk, and returning the error below keeps them
    // from reaching install.
    remove_quietly(part);
    util_io::log_warn(target_, "{}checksum mismatch for {}: expected {} got {}", prefix_, config.lang, config.sha256,
                      computed);
    auto mismatch = PackError::checksum(config.sha256, computed);
    // The returned error makes finish emit the error status anyway, so this flag decides whether
    // the sink hears of the mismatch twice or once. The engine's status is set here in both cases.
    if (spec_.mismatch_reported_twice) {
      set_and_emit(EngineStatus::error(text_of(mismatch)));
    } else {
      set_pack_status(engine_, EngineStatus::error(text_of(mismatch)));
    }
    return std::unexpected(mismatch);
  }
  util_io::log_info(target_, "{}checksum ok for {}", prefix_, config.lang);
  return {};
}

// On success only the sink is told, and the engine's own status stays as the run or the spec's
// load left it. On failure both receive the error.
void Road::finish(const std::expected<void, PackError>& outcome) {
  if (outcome) {
    emit(EngineStatus::ready());
    return;
  }
  const auto status = EngineStatus::error(text_of(outcome.error()));
  set_and_emit(status);
}

}  // namespace

// The claim is taken by value: it keeps the engine alive while Road refers to it, and the
// in-flight flag is cleared only after finish has sent the last status. A claim without an engine
// returns with no status sent.
void provision_pack(const PackSpec& pack_spec, const StatusSink& sink, ProvisionClaim claim) {
  if (!claim.engine()) return;
  Road road(pack_spec, sink, *claim.engine());
  road.finish(road.run());
}

}  // namespace velmora::language_pack
