/*
 * Renders an RcloneError as one line, with a prefix chosen by its kind.
 */
#include "velmora/rclone/rclone_error.hpp"

namespace velmora::rclone {

std::string RcloneError::text() const {
  switch (kind) {
    case Kind::provision: return "provision error: " + message;
    // For this kind message holds the expected checksum and got the actual one.
    case Kind::checksum_mismatch: return "checksum mismatch \u2014 expected " + message + ", got " + got;
    case Kind::startup_timeout: return "rclone rcd startup timed out after " + std::to_string(seconds) + "s";
    case Kind::rc: return "rclone rc error: " + message;
    case Kind::job_failed: return "async job failed: " + message;
    case Kind::io: return "I/O error: " + message;
    case Kind::http: return "HTTP error: " + message;
    case Kind::json: return "JSON error: " + message;
  }
  // Reached only when kind holds none of the listed values.
  return message;
}

}  // namespace velmora::rclone
