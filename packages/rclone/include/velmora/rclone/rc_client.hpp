// The rc client: each operation one JSON POST to the daemon's remote control
// (http://127.0.0.1:<port>/<endpoint>, Basic credentials of this start) and one typed reply.
// Replies are read strictly: a missing required member, a member of the wrong type or one
// given twice makes the reply undecodable (Http). A status outside 200-299 is Rc
// "rc/<endpoint> HTTP error: <the daemon's body>". Nothing is retried or logged on failure.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "velmora/rclone/rclone_error.hpp"
#include "velmora/rclone/rclone_state.hpp"
#include "velmora/util-io/json_value.hpp"

namespace velmora::rclone {

struct BisyncOutput {
  std::optional<std::string> output;
  std::optional<std::string> base_path;  // "basePath"
  std::optional<std::string> session;
  friend bool operator==(const BisyncOutput&, const BisyncOutput&) = default;
};

struct JobStatus {
  std::int64_t id = 0;
  bool finished = false;
  bool success = false;
  std::string error;  // terminal escape sequences removed
  std::optional<BisyncOutput> output;
};

struct JobStats {
  std::uint64_t bytes = 0;
  std::uint64_t total_bytes = 0;
  std::optional<double> eta;
  std::string last_error;
};

struct RcItem {
  std::string name;
  bool is_dir = false;
  friend bool operator==(const RcItem&, const RcItem&) = default;
};

struct ConfigQuestion {
  std::string state;
  std::optional<util_io::json::Value> option;  // passed on unchanged; absent when not sent
  std::string error;
};

struct BisyncRequest {
  std::string path1, path2;
  bool resync = false;
  bool force = false;
  std::optional<std::int64_t> max_delete;
  std::optional<std::string> workdir;
  std::optional<std::string> max_lock;
  std::vector<std::string> filters;
};

using JobId = std::int64_t;

std::expected<JobStatus, RcloneError> job_status(const RcClient& c, JobId job);
std::expected<JobStats, RcloneError> job_stats(const RcClient& c, JobId job);
// Polls job_status until the job has finished (success or not) or `limit` has passed
// (JobFailed "job {} timed out after {}s"; the job keeps running).
std::expected<JobStatus, RcloneError> wait_for_job(const RcClient& c, JobId job, std::chrono::milliseconds poll,
                                                   std::chrono::milliseconds limit);
std::expected<void, RcloneError> stop_job(const RcClient& c, JobId job);
std::expected<JobId, RcloneError> start_bisync(const RcClient& c, const BisyncRequest& request);
std::expected<JobId, RcloneError> sync_copy(const RcClient& c, const std::vector<std::string>& filters,
                                            const std::string& src_fs, const std::string& dst_fs);
std::expected<std::vector<RcItem>, RcloneError> list_remote(const RcClient& c, const std::string& fs);
std::expected<std::optional<RcItem>, RcloneError> stat_remote(const RcClient& c, const std::string& fs,
                                                             const std::string& remote);
std::expected<void, RcloneError> copy_file(const RcClient& c, const std::string& src_fs, const std::string& src_remote,
                                           const std::string& dst_fs, const std::string& dst_remote);
std::expected<void, RcloneError> make_dir(const RcClient& c, const std::string& fs);
std::expected<ConfigQuestion, RcloneError> config_create(const RcClient& c, const std::string& name,
                                                         const std::string& type, const util_io::json::Value& opt);
std::expected<void, RcloneError> config_delete(const RcClient& c, const std::string& name);

// Whether `remote` exists on `fs`, through the engine's running daemon; every failure is the
// error's display text.
std::expected<bool, std::string> remote_exists(const RcloneState& state, const std::string& fs,
                                               const std::string& remote);

}  // namespace velmora::rclone
