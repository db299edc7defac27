// The grammar service's shared state: its configuration, its stored status, the runtime record
// (the chosen Java, the port of the last spawned server) and the slot of the running server.
// Copies share everything. Start and stop are serialised on `lifecycle`, installs on `installs`;
// a stop first tells a start still waiting for readiness to give up, so an exit never waits out
// a start's deadline.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "velmora/language-pack/download_progress.hpp"
#include "velmora/languagetool/lt_error.hpp"
#include "velmora/util-io/child_slot.hpp"
#include "velmora/util-io/guarded.hpp"

namespace velmora::languagetool {

using Path = std::filesystem::path;

struct LtConfig {
  Path install_dir;
  std::string version;
  std::string zip_url;
  std::string zip_sha256;  // required before a downloaded server is run
  std::optional<std::string> jre_url;
  std::optional<std::string> jre_sha256;  // required before a downloaded runtime is run
  std::chrono::seconds start_timeout{30};
};

struct LtStatus {
  enum class Kind { not_installed, downloading, installing, starting, ready, stopped, error };
  Kind kind = Kind::not_installed;
  language_pack::DownloadProgress progress;  // downloading
  bool using_system_java = false;            // ready, filled in when it is sent
  std::string message;                       // error

  static LtStatus of(Kind k) { return LtStatus{k, {}, false, {}}; }
  static LtStatus downloading(std::uint64_t done, std::optional<std::uint64_t> total) {
    return LtStatus{Kind::downloading, {done, total}, false, {}};
  }
  static LtStatus ready(bool system_java) { return LtStatus{Kind::ready, {}, system_java, {}}; }
  static LtStatus failed(std::string m) { return LtStatus{Kind::error, {}, false, std::move(m)}; }
  friend bool operator==(const LtStatus&, const LtStatus&) = default;
};

// "not_installed", "downloading (5/10 bytes)", "downloading (5 bytes)", "error: {}", …
std::string short_text(const LtStatus& status);
std::string_view kind_name(LtStatus::Kind kind);

struct LtRuntime {
  std::optional<std::string> java_path;
  std::optional<std::uint16_t> port;  // of the last spawned server; live only while ready
  bool using_system_java = false;
};

using util_io::ChildSlot;

struct ServerHandle {
  std::shared_ptr<ChildSlot> child = std::make_shared<ChildSlot>();
  std::uint16_t port = 0;
};

struct ServerSlot {
  std::mutex mutex;
  std::optional<ServerHandle> server;
};

struct LanguageToolState {
  std::shared_ptr<util_io::Guarded<LtConfig>> config = std::make_shared<util_io::Guarded<LtConfig>>();
  std::shared_ptr<util_io::Guarded<LtStatus>> status = std::make_shared<util_io::Guarded<LtStatus>>();
  std::shared_ptr<util_io::Guarded<LtRuntime>> runtime = std::make_shared<util_io::Guarded<LtRuntime>>();
  std::shared_ptr<ServerSlot> server = std::make_shared<ServerSlot>();
  std::shared_ptr<std::mutex> lifecycle = std::make_shared<std::mutex>();
  std::shared_ptr<std::mutex> installs = std::make_shared<std::mutex>();
  std::shared_ptr<std::atomic<std::uint64_t>> stops = std::make_shared<std::atomic<std::uint64_t>>(0);
  // A server that died while ready was restarted since the writer's last start: the next death
  // is reported instead.
  std::shared_ptr<std::atomic<bool>> restarted = std::make_shared<std::atomic<bool>>(false);
};

LanguageToolState make_languagetool_state(LtConfig config);

LtConfig lt_config(const LanguageToolState& state);
LtStatus lt_status(const LanguageToolState& state);
void set_lt_status(const LanguageToolState& state, LtStatus status);
LtRuntime lt_runtime(const LanguageToolState& state);
void set_java(const LanguageToolState& state, std::optional<std::string> java_path, bool using_system_java);

// dist/LanguageTool-<version>/languagetool-server.jar
Path server_jar_path(const Path& install_dir, const std::string& version);

struct VersionJson {
  std::string lt_version;
  std::string lt_sha256;
  std::string java_path;
  bool using_system_java = false;
};
std::expected<VersionJson, LtError> read_version_file(const Path& install_dir);
std::string write_version_json(const VersionJson& v);

// The jar exists, version.json reads whole, names the configured version and (when one is
// configured) the configured digest.
bool is_lt_installed(const LtConfig& config);

}  // namespace velmora::languagetool
