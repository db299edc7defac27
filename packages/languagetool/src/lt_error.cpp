/*
 * Turns an LtError into one line of text for logs and statuses, with the kind deciding which
 * fields are used.
 */
#include "velmora/languagetool/lt_error.hpp"

namespace velmora::languagetool {

std::string LtError::text() const {
  switch (kind) {
    case Kind::not_ready: return "engine not ready (state: " + message + ")";
    case Kind::provision: return "provisioning failed: " + message;
    // For this kind `message` carries the expected digest and `got` the computed one, as
    // check_digest passes them.
    case Kind::checksum_mismatch: return "checksum mismatch: expected " + message + ", got " + got;
    case Kind::no_java:
      return "no usable Java runtime found (need \u226517); provide via JAVA_HOME or PATH, or configure a JRE download URL";
    case Kind::start_timeout: return "server startup timed out after " + std::to_string(seconds) + "s";
    case Kind::io: return "IO error: " + message;
    case Kind::http: return "HTTP error: " + message;
    case Kind::json: return "JSON error: " + message;
    case Kind::zip: return "zip error: " + message;
  }
  return message;
}

}  // namespace velmora::languagetool
