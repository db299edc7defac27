#include "velmora/command-api/rclone_ops.hpp"

#include "velmora/rclone/lifecycle.hpp"

namespace velmora::command_api {

using rclone::RcloneStatus;

RcloneStatus rclone_get_status(const rclone::RcloneState& state) {
  rclone::notice_daemon_exit(state);
  RcloneStatus status = rclone::rclone_status(state);
  if (status.kind == RcloneStatus::Kind::not_installed && rclone::is_rclone_installed(state)) {
    return RcloneStatus::of(RcloneStatus::Kind::stopped);
  }
  return status;
}

void rclone_install(const rclone::RcloneState& state, RcloneEmit emit, const SpawnTask& spawn,
                    rclone::ProvisionLimits limits) {
  spawn([state, emit = std::move(emit), limits] {
    auto done = rclone::provision(state, emit, limits);
    emit(done ? RcloneStatus::of(RcloneStatus::Kind::stopped) : RcloneStatus::failed(done.error().text()));
  });
}

void rclone_start_and_report(const rclone::RcloneState& state, const RcloneEmit& emit) {
  auto done = rclone::start(state);
  emit(done ? RcloneStatus::of(RcloneStatus::Kind::ready) : RcloneStatus::failed(done.error().text()));
}

void rclone_start(const rclone::RcloneState& state, RcloneEmit emit, const SpawnTask& spawn) {
  spawn([state, emit = std::move(emit)] { rclone_start_and_report(state, emit); });
}

void rclone_stop(const rclone::RcloneState& state, RcloneEmit emit, const SpawnTask& spawn) {
  spawn([state, emit = std::move(emit)] {
    rclone::stop(state);
    emit(RcloneStatus::of(RcloneStatus::Kind::stopped));
  });
}

}  // namespace velmora::command_api
