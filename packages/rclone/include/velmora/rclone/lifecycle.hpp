// The private rclone daemon: `rclone rcd` on a free loopback port, its remote control behind
// a per-start user and password handed over in its environment (never on its command line,
// which every local process can read). A start reaps daemons of this installation left by
// earlier runs, writes rclone.pid, probes rc/noop until it answers and stores the daemon;
// starts run one at a time. A stop asks core/quit, waits 500 ms and kills.
#pragma once

#include <chrono>
#include <expected>
#include <optional>
#include <string>

#include "velmora/rclone/rclone_error.hpp"
#include "velmora/rclone/rclone_state.hpp"

namespace velmora::rclone {

struct StartTimings {
  std::chrono::milliseconds probe_pause{300};
  std::chrono::milliseconds probe_timeout{2000};
};

std::expected<void, RcloneError> start(const RcloneState& state, const StartTimings& timings = {});
// Always succeeds; the status is "stopped" afterwards.
void stop(const RcloneState& state);
// Stops one daemon's process (quit, 500 ms, SIGKILL, reap) and removes its pid file.
void stop_daemon(RcloneDaemon& daemon);

// The executable a process runs (/proc/<pid>/exe), or none when it has ended or is not ours
// to read.
std::optional<std::string> process_executable(int pid);
// Equal as paths component by component, or equal once both are made canonical.
bool same_executable(const std::string& a, const std::string& b);
// The command-line arguments of a process (/proc/<pid>/cmdline), or none.
std::optional<std::vector<std::string>> process_arguments(int pid);

}  // namespace velmora::rclone
