// Provisioning of the pinned rclone build into the install folder: the archive streamed into
// rclone.part (a "downloading" status per chunk), its SHA-256 checked against the pinned
// digest, the executable extracted, its execute bits set, version.json written last so that
// an interrupted install never counts as installed. Installs run one at a time.
#pragma once

#include <chrono>
#include <expected>
#include <functional>

#include "velmora/rclone/rclone_error.hpp"
#include "velmora/rclone/rclone_state.hpp"

namespace velmora::rclone {

using StatusEmit = std::function<void(const RcloneStatus&)>;

struct ProvisionLimits {
  // A download that delivers no byte for this long fails with an Http error.
  std::chrono::milliseconds idle_timeout{30'000};
};

std::expected<void, RcloneError> provision(const RcloneState& state, const StatusEmit& emit,
                                           const ProvisionLimits& limits = {});

// The first entry whose name ends in "rclone" (not a folder) copied to `target`.
std::expected<void, RcloneError> unzip_rclone(const Path& archive, const Path& target);

}  // namespace velmora::rclone
