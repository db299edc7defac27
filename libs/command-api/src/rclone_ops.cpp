/*
 * Installs, starts and stops the rclone daemon in spawned tasks that report their outcome through
 * emit, while a status query answers its caller directly. Tasks hold their own copies of the state
 * handle and the callback, since they may run after the caller has returned.
 */
#include "velmora/command-api/rclone_ops.hpp"

#include <memory>
#include <mutex>
#include <optional>

#include "velmora/rclone/lifecycle.hpp"

namespace velmora::command_api {

using rclone::RcloneStatus;

RcloneStatus rclone_get_status(const rclone::RcloneState& state) {
  // Must come before the status is read, or a daemon that has already ended could still be
  // reported as running.
  rclone::notice_daemon_exit(state);
  RcloneStatus status = rclone::rclone_status(state);
  // An installed binary turns "not installed" into "stopped" in the answer only.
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
  // The daemon's own end is told after "ready", even when it comes before that event is out.
  struct Order {
    std::mutex mutex;
    bool ready_sent = false;
    std::optional<RcloneStatus> early_end;
  };
  // Shared with on_exit, which may be called long after this function has returned.
  auto order = std::make_shared<Order>();
  auto on_exit = [order, emit](const RcloneStatus& status) {
    std::lock_guard lock(order->mutex);
    if (order->ready_sent) return emit(status);
    order->early_end = status;
  };
  auto done = rclone::start(state, {}, on_exit);
  if (!done) {
    // A stop ended the start: the stop's outcome is the start's too.
    emit(rclone::was_stopped(done.error()) ? RcloneStatus::of(RcloneStatus::Kind::stopped)
                                           : RcloneStatus::failed(done.error().text()));
    return;
  }
  // Held over both events: an exit on another thread waits here, then finds ready_sent set and
  // reports itself.
  std::lock_guard lock(order->mutex);
  emit(RcloneStatus::of(RcloneStatus::Kind::ready));
  order->ready_sent = true;
  if (order->early_end) emit(*order->early_end);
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
