#include "velmora/command-api/stand_in_services.hpp"

#include "velmora/binder-model/file_names.hpp"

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

std::shared_ptr<CloudSyncService> stand_in_cloud_sync_service() { return std::make_shared<NoRemote>(); }

fs::path stand_in_default_backup_dir(const fs::path& root, const std::string& project_name,
                                     const fs::path& override_dir, const fs::path& default_parent) {
  std::string folder = binder_model::sanitize_file_name(project_name);
  if (folder.empty()) folder = "Untitled";
  if (!override_dir.empty()) return override_dir / folder;
  if (!default_parent.empty()) return default_parent / folder;
  fs::path project = root;
  if (!project.has_filename()) project = project.parent_path();
  const fs::path beside = project.has_parent_path() ? project.parent_path() : project;
  return beside / "Velmora backups" / folder;
}

}  // namespace velmora::command_api
