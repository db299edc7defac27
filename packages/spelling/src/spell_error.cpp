/*
 * Words an error for the user by its kind; detail holds the language code, the cause or the
 * expected digest, and computed the digest actually found.
 */
#include "velmora/spelling/spell_error.hpp"

#include <fmt/format.h>

namespace velmora::spelling {

std::string SpellcheckError::message() const {
  switch (kind) {
    case Kind::dictionary_not_found:
      return fmt::format("Dictionary not found for language '{}'", detail);
    case Kind::load_failed:
      return "Failed to load dictionary: " + detail;
    case Kind::download_failed:
      return "Download failed: " + detail;
    case Kind::checksum_mismatch:
      return fmt::format("Checksum mismatch: expected {}, got {}", detail, computed);
    case Kind::catalog_parse:
      return "Catalog parse error: " + detail;
    case Kind::io:
      return "I/O error: " + detail;
  }
  // Reached when kind matches no case above.
  return detail;
}

}  // namespace velmora::spelling
