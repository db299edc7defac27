/*
 * Keeps a pack's shared state (config, status, loaded data and the in-flight flag) behind the
 * engine's lock, and judges from the files in the data folder whether the pack is installed.
 * Starting or configuring checks the disk under the lock and then calls the spec's load with the
 * lock given back. A provisioning run first needs a claim, which sets the flag and clears it again
 * when released.
 */
#include "velmora/language-pack/pack_engine.hpp"

#include <system_error>

#include "velmora/language-pack/version_file.hpp"
#include "velmora/util-io/log.hpp"

namespace velmora::language_pack {

namespace fs = std::filesystem;

namespace {

// The path itself is examined, not a link's target, so a dangling link counts as present. A lookup
// that fails counts as absent.
bool present(const fs::path& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
}

}  // namespace

PackEngineHandle new_pack_engine(PackConfig config) {
  PackRecord record;
  record.config = std::move(config);
  return std::make_shared<PackEngine>(std::move(record));
}

std::expected<EngineStatus, std::string> pack_status(PackEngine& engine) {
  auto held = engine.lock();
  if (!held) return std::unexpected(held.error().message());
  return (*held)->status;
}

void set_pack_status(PackEngine& engine, EngineStatus status) {
  engine.lock_ignoring_poison()->status = std::move(status);
}

// Data files are only looked for, not hashed again; the digest recorded in the marker speaks for
// them. A changed sha256 in the config or a raised schema version in the spec therefore makes
// files already on disk count as not installed.
bool is_pack_installed(const PackSpec& pack_spec, const PackConfig& config) {
  for (const auto& suffix : pack_spec.data_suffixes) {
    if (!present(config.data_dir / (config.lang + suffix))) return false;
  }
  const fs::path marker_path = config.data_dir / (config.lang + pack_spec.marker_suffix);
  if (!present(marker_path)) return false;
  auto marker = read_version_file(marker_path, pack_spec.fst_format_version);
  if (!marker) return false;
  return marker->lang == config.lang && marker->source_sha256 == config.sha256 &&
         marker->schema_version == pack_spec.schema_version &&
         (!pack_spec.fst_format_version || marker->fst_format_version == 1u);
}

void start_pack(const PackSpec& pack_spec, PackEngine& engine) {
  bool installed = false;
  {
    auto held = engine.lock();
    if (!held) return;
    installed = is_pack_installed(pack_spec, (*held)->config);
  }
  // The lock was given back at the end of the block above, so load can take it on the engine it
  // receives.
  if (installed && pack_spec.load) (void)pack_spec.load(engine);
}

void configure_pack(const PackSpec& pack_spec, PackEngine& engine, const fs::path& data_dir) {
  {
    auto held = engine.lock();
    if (!held) return;
    (*held)->config.data_dir = data_dir;
    (*held)->loaded.reset();
    (*held)->status = EngineStatus::not_installed();
  }
  start_pack(pack_spec, engine);
}

std::expected<void, PackError> uninstall_pack(const PackSpec& pack_spec, PackEngine& engine) {
  auto held = engine.lock();
  if (!held) return std::unexpected(PackError::io(held.error().message()));
  const PackConfig& config = (*held)->config;
  std::vector<std::string> names;
  for (const auto& suffix : pack_spec.data_suffixes) names.push_back(config.lang + suffix);
  // The marker goes last. Once one data file is gone, is_pack_installed answers false even if the
  // removal stops before reaching the marker.
  names.push_back(config.lang + pack_spec.marker_suffix);
  for (const auto& name : names) {
    const fs::path path = config.data_dir / name;
    if (!present(path)) continue;
    std::error_code ec;
    fs::remove(path, ec);
    if (ec) return std::unexpected(PackError::io(ec.message()));
  }
  (*held)->loaded.reset();
  (*held)->status = EngineStatus::not_installed();
  return {};
}

ProvisionClaim& ProvisionClaim::operator=(ProvisionClaim&& other) noexcept {
  if (this != &other) {
    // The claim held so far is given up first; otherwise its engine would stay marked in flight
    // with nobody left to clear it.
    release();
    engine_ = std::move(other.engine_);
  }
  return *this;
}

ProvisionClaim::~ProvisionClaim() { release(); }

void ProvisionClaim::release() {
  if (engine_) engine_->lock_ignoring_poison()->in_flight = false;
  engine_.reset();
}

std::optional<ProvisionClaim> claim_provision(const PackSpec& pack_spec, const PackEngineHandle& engine) {
  auto held = engine->lock();
  if (!held) return std::nullopt;
  // The flag covers the stretch between the claim and the first downloading status, when the
  // status does not yet show a run.
  if ((*held)->in_flight || (*held)->status.in_flight()) {
    util_io::log_info(pack_spec.name + "::provision", "[{}] provision already in flight for {}", pack_spec.name,
                      (*held)->config.lang);
    return std::nullopt;
  }
  (*held)->in_flight = true;
  return ProvisionClaim(engine);
}

}  // namespace velmora::language_pack
