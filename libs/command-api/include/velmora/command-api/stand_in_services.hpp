// Stand-in until cloud sync exists: no remote is ever connected. The backups-folder choice is
// backup-service's. Stateless and thread-safe.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "velmora/command-api/services.hpp"

namespace velmora::command_api {

std::shared_ptr<CloudSyncService> stand_in_cloud_sync_service();

// The backups folder's candidate, as backup-service forms it.
std::filesystem::path stand_in_default_backup_dir(const std::filesystem::path& root,
                                                  const std::string& project_name,
                                                  const std::filesystem::path& override_dir,
                                                  const std::filesystem::path& default_parent);

}  // namespace velmora::command_api
