// What the core commands need of the subsystems around them, as interfaces the application
// implements: the event emitter (the shell's emit_app_event), snapshots and backups, cloud
// synchronisation, a monotonic clock for the automatic-snapshot throttle, and the shell's few
// look-ups (cache folder, application settings, the start of the watcher reactions).
// CoreServices bundles them for one call; the services themselves are shared by every thread
// and must be thread-safe. Snapshots are served by the store (snapshot_ops.hpp); a run without
// synchronisation takes no_remote_cloud_sync.hpp.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "velmora/fs-watcher/event_channel.hpp"
#include "velmora/fs-watcher/own_write_registry.hpp"
#include "velmora/snapshot-service/snapshot_entry.hpp"
#include "velmora/util-io/json_value.hpp"

namespace velmora::command_api {

// ---- events ---------------------------------------------------------------------------------

// Payloads are the strict layer's values; the application encodes them for the windows.
class EventEmitter {
 public:
  virtual ~EventEmitter() = default;
  // Sends the event to every window (and queues the agents' changed-resource notice); never
  // fails towards the caller.
  virtual void emit_app_event(std::string_view name, util_io::json::Value payload) = 0;
};

// emit_app_event with the text as a bare JSON string.
inline void emit_string_event(EventEmitter& emitter, std::string_view name, std::string text) {
  emitter.emit_app_event(name, util_io::json::Value::string(std::move(text)));
}

// ---- clock ----------------------------------------------------------------------------------

class MonotonicClock {
 public:
  virtual ~MonotonicClock() = default;
  virtual std::chrono::steady_clock::time_point now() const = 0;
};

std::shared_ptr<const MonotonicClock> steady_monotonic_clock();

// ---- snapshots and backups ------------------------------------------------------------------

// The snapshot store's own kinds and errors: one spelling of each, whoever reports them.
using SnapshotKind = snapshot_service::SnapshotKind;
using SnapshotError = snapshot_service::SnapshotError;
// "manual", "auto", "pre_rollback"
inline std::string_view snapshot_kind_name(SnapshotKind kind) { return snapshot_service::kind_json_name(kind); }

struct SnapshotEntry {
  std::string id;
  std::string node_ulid;
  std::string kind;  // snapshot_kind_name
  std::optional<std::string> label;
  std::string created_at;
  bool operator==(const SnapshotEntry&) const = default;
};

class SnapshotService {
 public:
  virtual ~SnapshotService() = default;
  virtual std::expected<SnapshotEntry, SnapshotError> take_snapshot(
      const std::filesystem::path& root, const std::string& node_ulid, const std::string& text,
      SnapshotKind kind, const std::optional<std::string>& label) = 0;
  // Starts the automatic snapshot of a just-written document in the background; no result.
  virtual void start_auto_snapshot(const std::filesystem::path& disk_path,
                                   const std::filesystem::path& root,
                                   const std::string& node_ulid) = 0;
  // Every manifest's entries of the project.
  virtual std::expected<std::vector<SnapshotEntry>, SnapshotError> load_snapshot_manifest(
      const std::filesystem::path& root) = 0;
  virtual std::expected<std::string, SnapshotError> read_snapshot(const std::filesystem::path& root,
                                                                  const std::string& snapshot_id) = 0;
  // The candidate backups folder: the override, else the default parent, else
  // "Velmora backups" beside the project folder, joined with a name from the project name.
  virtual std::filesystem::path default_backup_dir(const std::filesystem::path& root,
                                                   const std::string& project_name,
                                                   const std::filesystem::path& override_dir,
                                                   const std::filesystem::path& default_parent) = 0;
  // The backups folder that belongs to this project, starting from the candidate.
  virtual std::filesystem::path resolve_backup_dir(const std::filesystem::path& candidate,
                                                   const std::string& root_text) = 0;
};

// The node's entries, newest first.
std::vector<SnapshotEntry> entries_for_node(const std::vector<SnapshotEntry>& entries,
                                            std::string_view node_ulid);

// ---- cloud synchronisation ------------------------------------------------------------------

class CloudSyncService {
 public:
  virtual ~CloudSyncService() = default;
  // Under the synchronisation state's lock: when a remote is connected (its name is not empty),
  // stores (root, display name) as the pending debounced synchronisation, replacing any earlier
  // pair, and answers whether one was pending already; none when no remote is connected.
  virtual std::optional<bool> store_pending_sync(const std::filesystem::path& root,
                                                 const std::string& display_name) = 0;
  virtual std::string remote_name() = 0;
  virtual std::optional<std::string> remote_base() = 0;
  // Starts debounced_upload in the background: it waits 5 s, takes the pending pair and runs one
  // synchronisation with the trigger "debounced-save" when the engine is ready and idle.
  virtual void start_debounced_upload(std::string remote_name,
                                      std::optional<std::string> remote_base) = 0;
};

// ---- the bundle -----------------------------------------------------------------------------

// Started with the watcher's events once a project's watcher runs; the reactions end when the
// channel closes (the next open drops the watcher).
using WatchReactionStarter = std::function<void(std::filesystem::path root, fs_watcher::EventReceiver events,
                                                fs_watcher::SharedOwnWriteRegistry registry)>;

struct CoreServices {
  std::shared_ptr<EventEmitter> events;
  std::shared_ptr<SnapshotService> snapshots;
  std::shared_ptr<CloudSyncService> cloud_sync;
  std::shared_ptr<const MonotonicClock> clock = steady_monotonic_clock();
  // project_cache_dir of the shell: the project's per-machine cache folder, or none.
  std::function<std::optional<std::filesystem::path>(const std::filesystem::path& root)> cache_dir;
  // read_app_setting_string of the shell: the setting when it is a JSON string.
  std::function<std::optional<std::string>(std::string_view key)> app_setting_string;
  // Empty: the watcher runs but nobody reacts to it.
  WatchReactionStarter start_watch_reactions;
};

}  // namespace velmora::command_api
