// The rclone engine's commands: the status as the interface reads it, and install, start and
// stop handed to a background task that reports its outcome as one status event.
#pragma once

#include <functional>

#include "velmora/command-api/pack_ops.hpp"
#include "velmora/rclone/provision.hpp"
#include "velmora/rclone/rclone_state.hpp"

namespace velmora::command_api {

using RcloneEmit = std::function<void(const rclone::RcloneStatus&)>;

// The stored status; "notInstalled" reads "stopped" when the install is in fact current.
rclone::RcloneStatus rclone_get_status(const rclone::RcloneState& state);
// Each spawns one task and returns at once. The task's event: install "stopped" or "error",
// start "ready" or "error", stop "stopped". The install's per-chunk events go through `emit` too.
void rclone_install(const rclone::RcloneState& state, RcloneEmit emit, const SpawnTask& spawn,
                    rclone::ProvisionLimits limits = {});
void rclone_start(const rclone::RcloneState& state, RcloneEmit emit, const SpawnTask& spawn);
void rclone_stop(const rclone::RcloneState& state, RcloneEmit emit, const SpawnTask& spawn);
// The start's task body, also run by the automatic start at launch. A start that a stop ended
// reports "stopped"; a started daemon that later ends by itself is reported by one more event,
// "error" with how it ended.
void rclone_start_and_report(const rclone::RcloneState& state, const RcloneEmit& emit);

}  // namespace velmora::command_api
