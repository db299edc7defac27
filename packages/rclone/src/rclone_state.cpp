/*
 * Gives access to the state shared around one rclone daemon: its configuration, its status and the
 * slot holding the running process. Config and status each sit behind a lock of their own and are
 * handed out as copies. No thread here watches the daemon; instead is_rclone_ready and
 * rclone_client first call notice_daemon_exit, which clears the slot and records a failure if the
 * process has ended. The install check and write_version_json share the version.json format.
 */
#include "velmora/rclone/rclone_state.hpp"

#include "velmora/util-io/file_read.hpp"
#include "velmora/util-io/json_reader.hpp"
#include "velmora/util-io/json_writer.hpp"

namespace velmora::rclone {

namespace json = util_io::json;

std::string_view kind_name(RcloneStatus::Kind kind) {
  using K = RcloneStatus::Kind;
  switch (kind) {
    case K::not_installed: return "notInstalled";
    case K::downloading: return "downloading";
    case K::installing: return "installing";
    case K::starting: return "starting";
    case K::ready: return "ready";
    case K::stopped: return "stopped";
    case K::error: return "error";
  }
  // For a value outside the enumeration.
  return "error";
}

// Sets only the configuration; the status starts at its default.
RcloneState make_rclone_state(RcloneConfig config) {
  RcloneState state;
  *state.config->lock_ignoring_poison() = std::move(config);
  return state;
}

// All files sit under install_dir, so each installation has its own configuration and pid file.
Path executable_path(const RcloneConfig& c) { return c.install_dir / "bin" / "rclone"; }
Path version_json_path(const RcloneConfig& c) { return c.install_dir / "version.json"; }
Path part_path(const RcloneConfig& c) { return c.install_dir / "rclone.part"; }
Path config_file_path(const RcloneConfig& c) { return c.install_dir / "rclone.conf"; }
Path pid_file_path(const RcloneConfig& c) { return c.install_dir / "rclone.pid"; }

// A poisoned status or config lock still holds a whole value (it is only ever replaced).
void set_rclone_status(const RcloneState& state, RcloneStatus status) {
  *state.status->lock_ignoring_poison() = std::move(status);
}
RcloneStatus rclone_status(const RcloneState& state) { return *state.status->lock_ignoring_poison(); }
RcloneConfig rclone_config(const RcloneState& state) { return *state.config->lock_ignoring_poison(); }
// Looks for a dead daemon first; otherwise "ready" would outlast the process.
bool is_rclone_ready(const RcloneState& state) {
  notice_daemon_exit(state);
  return rclone_status(state).kind == RcloneStatus::Kind::ready;
}

// The signal is tested first, because an exit code means something only when the process ended by
// itself.
std::string daemon_exit_text(const util_io::ChildExit& exit) {
  if (exit.signal != 0) return "rclone rcd ended by signal " + std::to_string(exit.signal);
  return "rclone rcd exited with code " + std::to_string(exit.code);
}

// Does nothing unless the status is ready, and does not wait for the daemon's locks, so it is
// cheap to call before each use.
void notice_daemon_exit(const RcloneState& state) {
  if (rclone_status(state).kind != RcloneStatus::Kind::ready) return;
  // If another thread holds the slot, this check is skipped; a later call will look again.
  std::unique_lock slot(state.daemon->mutex, std::try_to_lock);
  if (!slot.owns_lock() || !state.daemon->daemon) return;
  std::optional<util_io::ChildExit> ended;
  int pid = -1;
  {
    ChildSlot& child = *state.daemon->daemon->child;
    std::unique_lock held(child.mutex, std::try_to_lock);
    if (!held.owns_lock() || !child.child) return;
    // Kept for the comparison with the pid file below.
    pid = child.child->pid();
    ended = child.child->try_wait();
  }
  if (!ended) return;
  // Moved out so that pid_file and on_exit survive the reset. The child's lock was released with
  // the block above, before its slot can be destroyed.
  RcloneDaemon gone = std::move(*state.daemon->daemon);
  state.daemon->daemon.reset();
  // Only its own pid file: a start under way may already have written the next daemon's.
  if (auto text = util_io::read_file_bytes(gone.pid_file); text && *text == std::to_string(pid)) {
    std::error_code ec;
    std::filesystem::remove(gone.pid_file, ec);
  }
  // Set while the slot is still locked, so it cannot overwrite the status of a start that takes
  // the slot afterwards.
  const auto status = RcloneStatus::failed(RcloneError::io(daemon_exit_text(*ended)).text());
  set_rclone_status(state, status);
  // Released before the callback, which may use this state and need the same mutex.
  slot.unlock();
  if (gone.on_exit) gone.on_exit(status);
}

// True only when the executable exists and version.json names exactly config.version, so changing
// the configured version makes the old install count as not installed. An unreadable or malformed
// version.json also gives false.
bool check_rclone_install(const RcloneConfig& config) {
  std::error_code ec;
  (void)std::filesystem::status(executable_path(config), ec);
  if (ec || !std::filesystem::exists(executable_path(config), ec)) return false;
  auto text = util_io::read_file_bytes(version_json_path(config));
  if (!text) return false;
  auto value = json::parse(*text);
  if (!value) return false;
  VersionJson v;
  auto read = json::read_object(*value, "struct VersionJson",
                                {json::required("rclone_version", [&](const json::Value& x) { return json::assign(v.rclone_version, json::get_string(x)); }),
                                 json::required("sha256", [&](const json::Value& x) { return json::assign(v.sha256, json::get_string(x)); })});
  return read.has_value() && v.rclone_version == config.version;
}

// Holds the config lock during the file checks, so the configuration cannot change halfway.
bool is_rclone_installed(const RcloneState& state) {
  auto config = state.config->lock_ignoring_poison();
  return check_rclone_install(*config);
}

// The keys must stay the ones check_rclone_install requires.
std::string write_version_json(const VersionJson& v) {
  std::string out;
  json::Writer w(out);
  w.begin_object();
  w.key("rclone_version");
  w.string(v.rclone_version);
  w.key("sha256");
  w.string(v.sha256);
  w.end_object();
  return out;
}

// Also fails while another thread holds the slot, with the same message. The client carries the
// present daemon's port and credentials, so get a new one after a restart.
std::expected<RcClient, RcloneError> rclone_client(const RcloneState& state) {
  notice_daemon_exit(state);
  std::unique_lock slot(state.daemon->mutex, std::try_to_lock);
  if (!slot.owns_lock() || !state.daemon->daemon) {
    return std::unexpected(RcloneError::provision("rclone daemon not started; call start() first"));
  }
  // 30 s for each request; wait_for_job shortens it near its deadline.
  return RcClient{state.daemon->daemon->port, state.daemon->daemon->credentials, std::chrono::milliseconds(30'000)};
}

}  // namespace velmora::rclone
