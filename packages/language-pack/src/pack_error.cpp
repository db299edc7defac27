/*
 * Turns a pack failure into one line of text, with a prefix for the kinds that need one, and gives
 * the system's wording for an errno value.
 */
#include "velmora/language-pack/pack_error.hpp"

#include <system_error>

#include <fmt/format.h>

namespace velmora::language_pack {

std::string PackError::text() const {
  switch (kind) {
    case Kind::io: return fmt::format("IO error: {}", detail);
    case Kind::http: return fmt::format("HTTP error: {}", detail);
    case Kind::json: return fmt::format("JSON error: {}", detail);
    case Kind::fst: return fmt::format("FST error: {}", detail);
    // For this kind, detail holds the expected digest and computed the one found.
    case Kind::checksum: return fmt::format("Checksum mismatch: expected {}, got {}", detail, computed);
    case Kind::corrupt: return fmt::format("Corrupt map: {}", detail);
    case Kind::not_ready: return "Not ready";
    case Kind::other: return detail;
  }
  return detail;
}

std::string os_text(int code) { return std::system_category().message(code); }

}  // namespace velmora::language_pack
