// The engine record of one pack and language, behind its lock, and the road every pack takes
// from an install request to a loaded pack: the in-flight claim, the download into
// "<lang><part suffix>" with a status per chunk, the pinned digest, the installation (unpacking
// or building), the version marker, the load and the final status. Each engine describes
// itself with a PackSpec.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velmora/language-pack/pack_error.hpp"
#include "velmora/language-pack/status.hpp"
#include "velmora/util-io/guarded.hpp"

namespace velmora::language_pack {

struct PackConfig {
  std::filesystem::path data_dir;
  std::string lang;    // "en" or "es"
  std::string url;     // empty: no pack for this language
  std::string sha256;  // 64 lower-case hexadecimal characters
};

struct PackRecord {
  EngineStatus status;
  PackConfig config;
  std::shared_ptr<const void> loaded;  // the engine's own loaded data; none until loaded
  bool in_flight = false;              // a provisioning task holds the claim
};

using PackEngine = util_io::Guarded<PackRecord>;
using PackEngineHandle = std::shared_ptr<PackEngine>;

struct PackSpec {
  std::string name;         // "lemmatization": "[lemmatization] " logs, "lemmatization::provision", events
  std::string part_suffix;  // ".tar.gz.part": the download is received into "<lang>.tar.gz.part"
  std::vector<std::string> data_suffixes;  // ".lemma.fst", ...: the files an installation needs
  std::string marker_suffix;               // ".version.json"
  std::uint32_t schema_version = 1;
  bool fst_format_version = true;  // the marker's fourth key
  std::uint64_t max_bytes = 0;     // the download's cap, announced or not
  std::chrono::milliseconds idle_timeout{30'000};
  bool reload_when_installed = true;  // else an installed pack ends the task with ready at once
  bool mismatch_reported_twice = true;  // the mismatch's error emitted at once and at the end
  // The writer's text of a failure; none: PackError::text.
  std::function<std::string(const PackError&)> error_text;
  // Puts the verified download's content in the data folder (unpacking or building).
  std::function<std::expected<void, PackError>(std::string_view bytes, const PackConfig& config)> install;
  // Reads the installed pack into the record's `loaded` (storing ready or error itself).
  std::function<std::expected<void, PackError>(PackEngine& engine)> load;
};

PackEngineHandle new_pack_engine(PackConfig config);

// A copy of the status / replace it; a poisoned lock answers the poison's error text.
std::expected<EngineStatus, std::string> pack_status(PackEngine& engine);
void set_pack_status(PackEngine& engine, EngineStatus status);

// The marker, data files and pinned digest agree (reads files only).
bool is_pack_installed(const PackSpec& pack_spec, const PackConfig& config);

// Creation and configuration: the folder replaced, loaded data dropped, status not_installed,
// then the load when the pack is installed. Nothing is emitted.
void configure_pack(const PackSpec& pack_spec, PackEngine& engine, const std::filesystem::path& data_dir);
void start_pack(const PackSpec& pack_spec, PackEngine& engine);

// Removes the data files and the marker under the lock; the first failed removal stops it.
std::expected<void, PackError> uninstall_pack(const PackSpec& pack_spec, PackEngine& engine);

// The claim an install command takes under the engine's lock before it starts the task; none
// while another task holds it or the status says a download or build is running.
class ProvisionClaim {
 public:
  ProvisionClaim() = default;
  explicit ProvisionClaim(PackEngineHandle engine) : engine_(std::move(engine)) {}
  ProvisionClaim(ProvisionClaim&& other) noexcept = default;
  ProvisionClaim& operator=(ProvisionClaim&& other) noexcept;
  ~ProvisionClaim();
  ProvisionClaim(const ProvisionClaim&) = delete;
  ProvisionClaim& operator=(const ProvisionClaim&) = delete;
  const PackEngineHandle& engine() const { return engine_; }

 private:
  void release();
  PackEngineHandle engine_;
};
// Logs "[<name>] provision already in flight for <lang>" when it refuses.
std::optional<ProvisionClaim> claim_provision(const PackSpec& pack_spec, const PackEngineHandle& engine);

// The provisioning task; runs to its end and reports only through the sink and the status.
void provision_pack(const PackSpec& pack_spec, const StatusSink& sink, ProvisionClaim claim);

}  // namespace velmora::language_pack
