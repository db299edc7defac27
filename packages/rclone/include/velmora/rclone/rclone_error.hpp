// The error of every rclone operation; its text is what the writer is shown and what the
// "error" status carries.
#pragma once

#include <cstdint>
#include <string>

namespace velmora::rclone {

struct RcloneError {
  enum class Kind { provision, checksum_mismatch, startup_timeout, rc, job_failed, io, http, json };
  Kind kind = Kind::io;
  std::string message;   // checksum_mismatch: the expected digest
  std::string got;       // checksum_mismatch: the computed digest
  std::uint64_t seconds = 0;  // startup_timeout

  static RcloneError provision(std::string m) { return {Kind::provision, std::move(m)}; }
  static RcloneError checksum_mismatch(std::string expected, std::string got) {
    return {Kind::checksum_mismatch, std::move(expected), std::move(got)};
  }
  static RcloneError startup_timeout(std::uint64_t s) { return {Kind::startup_timeout, {}, {}, s}; }
  static RcloneError rc(std::string m) { return {Kind::rc, std::move(m)}; }
  static RcloneError job_failed(std::string m) { return {Kind::job_failed, std::move(m)}; }
  static RcloneError io(std::string m) { return {Kind::io, std::move(m)}; }
  static RcloneError http(std::string m) { return {Kind::http, std::move(m)}; }
  static RcloneError json(std::string m) { return {Kind::json, std::move(m)}; }

  // "provision error: {}", "checksum mismatch — expected {}, got {}", "rclone rcd startup timed
  // out after {}s", "rclone rc error: {}", "async job failed: {}", "I/O error: {}",
  // "HTTP error: {}", "JSON error: {}".
  std::string text() const;
  bool operator==(const RcloneError&) const = default;
};

}  // namespace velmora::rclone
