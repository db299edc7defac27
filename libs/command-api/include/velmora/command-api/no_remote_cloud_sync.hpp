// The cloud-sync service for a run without synchronisation (the benchmarks): no remote is ever
// connected. Stateless and thread-safe.
#pragma once

#include <memory>

#include "velmora/command-api/services.hpp"

namespace velmora::command_api {

std::shared_ptr<CloudSyncService> no_remote_cloud_sync_service();

}  // namespace velmora::command_api
