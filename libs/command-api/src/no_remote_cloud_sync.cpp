/*
 * Supplies a cloud sync service for running without a remote: uploads are dropped, the remote name
 * is empty, and the optional answers are nullopt rather than false, so callers must handle an
 * absent value.
 */
#include "velmora/command-api/no_remote_cloud_sync.hpp"

namespace velmora::command_api {

namespace fs = std::filesystem;

namespace {

class NoRemote final : public CloudSyncService {
 public:
  std::optional<bool> store_pending_sync(const fs::path&, const std::string&) override { return std::nullopt; }
  std::string remote_name() override { return {}; }
  std::optional<std::string> remote_base() override { return std::nullopt; }
  void start_debounced_upload(std::string, std::optional<std::string>) override {}
};

}  // namespace

std::shared_ptr<CloudSyncService> no_remote_cloud_sync_service() { return std::make_shared<NoRemote>(); }

}  // namespace velmora::command_api
