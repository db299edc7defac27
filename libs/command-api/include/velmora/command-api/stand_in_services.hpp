// Stand-ins until those subsystems exist: no cloud remote is ever connected, and the
// backups-folder choice follows its documented defaults. Stateless and thread-safe.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "velmora/command-api/services.hpp"

namespace velmora::command_api {

std::shared_ptr<CloudSyncService> stand_in_cloud_sync_service();

// The override when not empty, else the default parent when not empty, else
// "Velmora backups" beside the project folder; joined with the project's sanitised name.
std::filesystem::path stand_in_default_backup_dir(const std::filesystem::path& root,
                                                  const std::string& project_name,
                                                  const std::filesystem::path& override_dir,
                                                  const std::filesystem::path& default_parent);

}  // namespace velmora::command_api
