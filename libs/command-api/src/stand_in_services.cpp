/*
 * Supplies a cloud sync service with no remote behind it, and a default backup folder that is
 * worked out entirely by backup_service.
 */
#include "velmora/command-api/stand_in_services.hpp"

#include "velmora/backup-service/backup_dir.hpp"

namespace velmora::command_api {

namespace fs = std::filesystem;

namespace {

// Queries answer with nullopt or an empty name and uploads are silently dropped, so callers can
// use a real object instead of testing for a null service.
class NoRemote final : public CloudSyncService {
 public:
  std::optional<bool> store_pending_sync(const fs::path&, const std::string&) override { return std::nullopt; }
  std::string remote_name() override { return {}; }
  std::optional<std::string> remote_base() override { return std::nullopt; }
  void start_debounced_upload(std::string, std::optional<std::string>) override {}
};

}  // namespace

std::shared_ptr<CloudSyncService> stand_in_cloud_sync_service() { return std::make_shared<NoRemote>(); }

fs::path stand_in_default_backup_dir(const fs::path& root, const std::string& project_name,
                                     const fs::path& override_dir, const fs::path& default_parent) {
  return backup_service::default_backup_dir(root, project_name, override_dir, default_parent);
}

}  // namespace velmora::command_api
