// The private rclone daemon: `rclone rcd` on a free loopback port, its remote control behind
// a per-start user and password handed over in its environment (never on its command line,
// which every local process can read). A start reaps daemons of this installation left by
// earlier runs, writes rclone.pid, probes rc/noop until it answers and stores the daemon;
// starts run one at a time. The daemon is killed by the kernel when the application ends without
// stopping it (a crash). A stop asks core/quit, waits 500 ms and kills. A stop that comes while a
// start runs (or waits its turn) ends that start at once: the stop's "stopped" stands.
#pragma once

#include <chrono>
#include <expected>

#include "velmora/rclone/rclone_error.hpp"
#include "velmora/rclone/rclone_state.hpp"

namespace velmora::rclone {

struct StartTimings {
  std::chrono::milliseconds probe_pause{300};
  std::chrono::milliseconds probe_timeout{2000};
  // How often a ready daemon is looked at when someone is to be told of its end.
  std::chrono::milliseconds watch_pause{250};
};

// With `on_exit`, the ready daemon is watched: should it end by itself, `on_exit` is told the
// "error" status once, whether the watch or another caller notices it first.
std::expected<void, RcloneError> start(const RcloneState& state, const StartTimings& timings = {},
                                       StatusListener on_exit = {});
// The error of a start that a stop ended: Provision "stopped before rclone rcd answered".
bool was_stopped(const RcloneError& error);
// Always succeeds; the status is "stopped" afterwards.
void stop(const RcloneState& state);
// Stops one daemon's process (quit, 500 ms, SIGKILL, reap) and removes its pid file.
void stop_daemon(RcloneDaemon& daemon);

}  // namespace velmora::rclone
