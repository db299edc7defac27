// rclone's bisync lock: whether a lock that blocks a run was left by a process that no longer
// exists, and if so its removal so the run can be retried once. A lock whose owner may be
// alive, or cannot be told, is never touched. No shared state; the synchronisation run that
// calls it is unique.
#pragma once

#include <filesystem>
#include <string_view>

namespace velmora::cloud_sync {

inline constexpr std::string_view stale_lock_log_target = "cloud_sync::stale_lock";

// True when no lock is in the way any more (it was gone, or has just been removed); false:
// leave it and do not retry. The lock is rclone's JSON object with a text member "PID", or
// (as older rclone writes it) the bare decimal PID.
bool check_stale_lock(const std::filesystem::path& lock_path);

}  // namespace velmora::cloud_sync
