// The save road's SnapshotService over the snapshot store, and the automatic snapshot task it
// starts on the blocking pool.
#include <exception>
#include <utility>

#include "velmora/backup-service/backup_dir.hpp"
#include "velmora/command-api/document_ops.hpp"
#include "velmora/command-api/snapshot_ops.hpp"
#include "velmora/snapshot-service/manifest.hpp"
#include "velmora/snapshot-service/retention.hpp"
#include "velmora/snapshot-service/snapshot.hpp"
#include "velmora/util-io/file_read.hpp"
#include "velmora/util-io/log.hpp"

namespace velmora::command_api {

namespace fs = std::filesystem;
namespace ss = snapshot_service;

namespace {

// Translates between two separate enums with the same enumerators. A new kind needs its own case
// here, or it would be stored as manual by the fallback below.
ss::SnapshotKind store_kind(SnapshotKind kind) {
  switch (kind) {
    case SnapshotKind::manual: return ss::SnapshotKind::manual;
    case SnapshotKind::automatic: return ss::SnapshotKind::automatic;
    case SnapshotKind::pre_rollback: return ss::SnapshotKind::pre_rollback;
  }
  return ss::SnapshotKind::manual;
}

// Narrows a store entry to the service's fields: file path, word count and content hash are left
// out. The kind becomes its JSON name, whereas the index rows use the display name.
SnapshotEntry service_entry(const ss::SnapshotEntry& e) {
  return SnapshotEntry{e.id, e.node_ulid, std::string(ss::kind_json_name(e.kind)), e.label, e.taken_at};
}

// Keeps kind and detail as they are; a value outside the listed kinds is reported as Io.
SnapshotError service_error(const ss::SnapshotError& e) {
  switch (e.kind) {
    case ss::SnapshotError::Kind::Io: return {SnapshotError::Kind::Io, e.detail};
    case ss::SnapshotError::Kind::Manifest: return {SnapshotError::Kind::Manifest, e.detail};
    case ss::SnapshotError::Kind::NotFound: return {SnapshotError::Kind::NotFound, e.detail};
    case ss::SnapshotError::Kind::PreRollback: return {SnapshotError::Kind::PreRollback, e.detail};
  }
  return {SnapshotError::Kind::Io, e.detail};
}

// Adapts the snapshot store and the backup directory functions to the interface used by saving,
// converting kinds, entries and errors at the border. Its only state is the spawner, so the
// project root comes in with each call that needs it.
class StoreSnapshots final : public SnapshotService {
 public:
  explicit StoreSnapshots(BlockingSpawner spawn) : spawn_(std::move(spawn)) {}

  std::expected<SnapshotEntry, SnapshotError> take_snapshot(const fs::path& root, const std::string& node_ulid,
                                                            const std::string& text, SnapshotKind kind,
                                                            const std::optional<std::string>& label) override {
    auto taken = ss::take_snapshot(root, node_ulid, text, store_kind(kind), label);
    if (!taken) return std::unexpected(service_error(taken.error()));
    return service_entry(*taken);
  }

  void start_auto_snapshot(const fs::path& disk_path, const fs::path& root, const std::string& node_ulid) override {
    // Without a spawner automatic snapshots are simply off; the save is not told.
    if (!spawn_) return;
    // Captured by copy, because the task may run after the caller's arguments are gone.
    spawn_([disk_path, root, node_ulid] {
      // A task of the pool must not take the pool down with it.
      try {
        auto_snapshot(disk_path, root, node_ulid);
      } catch (const std::exception& e) {
        util_io::log_warn(kDocumentOpsLogTarget, "auto-snapshot failed: {}", e.what());
      }
    });
  }

  // Always succeeds, since the store's loader returns a plain list; the error type is there for
  // the interface.
  std::expected<std::vector<SnapshotEntry>, SnapshotError> load_snapshot_manifest(const fs::path& root) override {
    std::vector<SnapshotEntry> out;
    for (const ss::SnapshotEntry& e : ss::load_snapshot_manifest(ss::snapshots_dir(root))) {
      out.push_back(service_entry(e));
    }
    return out;
  }

  std::expected<std::string, SnapshotError> read_snapshot(const fs::path& root, const std::string& id) override {
    auto text = ss::read_snapshot(root, id);
    if (!text) return std::unexpected(service_error(text.error()));
    return std::move(*text);
  }

  fs::path default_backup_dir(const fs::path& root, const std::string& name, const fs::path& override_dir,
                              const fs::path& default_parent) override {
    return backup_service::default_backup_dir(root, name, override_dir, default_parent);
  }
  fs::path resolve_backup_dir(const fs::path& candidate, const std::string& root_text) override {
    return backup_service::resolve_backup_dir(candidate, root_text);
  }

 private:
  BlockingSpawner spawn_;
};

}  // namespace

std::shared_ptr<SnapshotService> store_snapshot_service(BlockingSpawner spawn) {
  return std::make_shared<StoreSnapshots>(std::move(spawn));
}

// Reads the document again when the task runs, so the snapshot holds what is on disk then,
// possibly a later save than the one that started it. Failures are logged and end the task, as
// there is no caller to return them to.
void auto_snapshot(const fs::path& document_path, const fs::path& root, const std::string& node_ulid) {
  auto text = util_io::read_file_bytes(document_path);
  if (!text) {
    util_io::log_warn(kDocumentOpsLogTarget, "auto-snapshot failed to re-read written document: {}",
                      text.error().message());
    return;
  }
  auto taken = ss::take_snapshot(root, node_ulid, *text, ss::SnapshotKind::automatic, std::nullopt);
  // Returning here also skips retention, so older snapshots are thinned out only after a new one
  // has been stored.
  if (!taken) {
    util_io::log_warn(kDocumentOpsLogTarget, "auto-snapshot failed: {}", taken.error().message());
    return;
  }
  (void)ss::apply_snapshot_retention(root, node_ulid);
}

}  // namespace velmora::command_api
