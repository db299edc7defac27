#include "velmora/command-api/stand_in_services.hpp"

#include "velmora/backup-service/backup_dir.hpp"

namespace velmora::command_api {

namespace fs = std::filesystem;

namespace {

class StandInSnapshots final : public SnapshotService {
 public:
  std::expected<SnapshotEntry, SnapshotError> take_snapshot(const fs::path&, const std::string&, const std::string&,
                                                            SnapshotKind, const std::optional<std::string>&) override {
    return std::unexpected(SnapshotError{SnapshotError::Kind::Io, "snapshots are not available"});
  }
  void start_auto_snapshot(const fs::path&, const fs::path&, const std::string&) override {}
  std::expected<std::vector<SnapshotEntry>, SnapshotError> load_snapshot_manifest(const fs::path&) override {
    return std::vector<SnapshotEntry>{};
  }
  std::expected<std::string, SnapshotError> read_snapshot(const fs::path&, const std::string& id) override {
    return std::unexpected(SnapshotError{SnapshotError::Kind::NotFound, id});
  }
  fs::path default_backup_dir(const fs::path& root, const std::string& name, const fs::path& override_dir,
                              const fs::path& default_parent) override {
    return stand_in_default_backup_dir(root, name, override_dir, default_parent);
  }
  fs::path resolve_backup_dir(const fs::path& candidate, const std::string& root_text) override {
    return backup_service::resolve_backup_dir(candidate, root_text);
  }
};

class NoRemote final : public CloudSyncService {
 public:
  std::optional<bool> store_pending_sync(const fs::path&, const std::string&) override { return std::nullopt; }
  std::string remote_name() override { return {}; }
  std::optional<std::string> remote_base() override { return std::nullopt; }
  void start_debounced_upload(std::string, std::optional<std::string>) override {}
};

}  // namespace

std::shared_ptr<SnapshotService> stand_in_snapshot_service() { return std::make_shared<StandInSnapshots>(); }
std::shared_ptr<CloudSyncService> stand_in_cloud_sync_service() { return std::make_shared<NoRemote>(); }

fs::path stand_in_default_backup_dir(const fs::path& root, const std::string& project_name,
                                     const fs::path& override_dir, const fs::path& default_parent) {
  return backup_service::default_backup_dir(root, project_name, override_dir, default_parent);
}

}  // namespace velmora::command_api
