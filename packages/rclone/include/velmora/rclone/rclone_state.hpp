// The rclone engine's shared state: its configuration (install folder, pinned build), its
// status as the interface sees it, and the slot of the daemon this application runs. Cheap to
// copy: every member is a shared handle. Status and config locks are held only to copy or
// replace; the daemon slot may be held across a stop's waits and is only tried by
// rclone_client, which never waits for it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "velmora/language-pack/download_progress.hpp"
#include "velmora/rclone/rclone_error.hpp"
#include "velmora/util-io/child_slot.hpp"
#include "velmora/util-io/guarded.hpp"

namespace velmora::rclone {

using Path = std::filesystem::path;
using language_pack::DownloadProgress;

struct RcloneConfig {
  Path install_dir;
  std::string version;
  std::string url;     // the pinned release archive
  std::string sha256;  // its digest, 64 lowercase hexadecimal characters
  std::chrono::seconds startup_timeout{15};
};

struct RcloneStatus {
  enum class Kind { not_installed, downloading, installing, starting, ready, stopped, error };
  Kind kind = Kind::not_installed;
  DownloadProgress progress;  // downloading only
  std::string message;        // error only

  static RcloneStatus of(Kind k) { return RcloneStatus{k, {}, {}}; }
  static RcloneStatus downloading(std::uint64_t done, std::optional<std::uint64_t> total) {
    return RcloneStatus{Kind::downloading, {done, total}, {}};
  }
  static RcloneStatus failed(std::string message) { return RcloneStatus{Kind::error, {}, std::move(message)}; }
  friend bool operator==(const RcloneStatus&, const RcloneStatus&) = default;
};

// The camelCase wire name of a kind: "notInstalled", "downloading", ….
std::string_view kind_name(RcloneStatus::Kind kind);

// The per-start credentials of the daemon's remote control, handed to it through its
// environment and sent by every request.
struct RcCredentials {
  std::string user;
  std::string password;
};

using util_io::ChildSlot;

// Told a status the interface must hear of without asking (a daemon's own end).
using StatusListener = std::function<void(const RcloneStatus&)>;

struct RcloneDaemon {
  Path pid_file;
  std::shared_ptr<ChildSlot> child = std::make_shared<ChildSlot>();
  std::uint16_t port = 0;
  RcCredentials credentials;
  // Told once, with the "error" status, when this daemon is found to have ended by itself.
  StatusListener on_exit;
};

struct DaemonSlot {
  std::mutex mutex;
  std::optional<RcloneDaemon> daemon;
};

struct RcloneState {
  std::shared_ptr<util_io::Guarded<RcloneConfig>> config = std::make_shared<util_io::Guarded<RcloneConfig>>();
  std::shared_ptr<util_io::Guarded<RcloneStatus>> status = std::make_shared<util_io::Guarded<RcloneStatus>>();
  std::shared_ptr<DaemonSlot> daemon = std::make_shared<DaemonSlot>();
  // Starts, and installs, one at a time: a second waits for the first (see lifecycle.hpp).
  std::shared_ptr<std::mutex> starts = std::make_shared<std::mutex>();
  std::shared_ptr<std::mutex> installs = std::make_shared<std::mutex>();
  // Stops begun so far: a start that sees the count move was overtaken by a stop.
  std::shared_ptr<std::atomic<std::uint64_t>> stops = std::make_shared<std::atomic<std::uint64_t>>(0);
};

RcloneState make_rclone_state(RcloneConfig config);

// Paths under the install folder.
Path executable_path(const RcloneConfig& config);  // bin/rclone
Path version_json_path(const RcloneConfig& config);
Path part_path(const RcloneConfig& config);         // rclone.part
Path config_file_path(const RcloneConfig& config);  // rclone.conf
Path pid_file_path(const RcloneConfig& config);     // rclone.pid

void set_rclone_status(const RcloneState& state, RcloneStatus status);
RcloneStatus rclone_status(const RcloneState& state);
RcloneConfig rclone_config(const RcloneState& state);
// Ready, with the stored daemon still running (see notice_daemon_exit).
bool is_rclone_ready(const RcloneState& state);

// "rclone rcd exited with code N" or "rclone rcd ended by signal N".
std::string daemon_exit_text(const util_io::ChildExit& exit);
// A ready daemon that has ended by itself (crashed, killed) is noticed here: its record and pid
// file are dropped, the status becomes "error" with the Io text of its end and the record's
// on_exit is told that status. Never waits for a lock; a stop or start under way is left to
// report for itself.
void notice_daemon_exit(const RcloneState& state);

// bin/rclone exists and version.json names the config's version byte for byte (its digest is
// not compared). Every failure is false.
bool check_rclone_install(const RcloneConfig& config);
bool is_rclone_installed(const RcloneState& state);

struct VersionJson {
  std::string rclone_version;
  std::string sha256;
};
// Two-space indented, keys in this order, no newline after the closing brace.
std::string write_version_json(const VersionJson& v);

// The handle of the running daemon for the rc client: its port and credentials, and the
// 30-second limit of every request. Tries the slot without waiting: a held or empty slot is
// Provision "rclone daemon not started; call start() first".
struct RcClient {
  std::uint16_t port = 0;
  RcCredentials credentials;
  std::chrono::milliseconds timeout{30'000};
};
std::expected<RcClient, RcloneError> rclone_client(const RcloneState& state);

}  // namespace velmora::rclone
