// Strict UTF-8 validation (no overlong forms, no surrogates, nothing above U+10FFFF).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace velmora::document_io::detail {

// The length of the longest valid UTF-8 prefix of `bytes`.
std::size_t valid_utf8_prefix(std::string_view bytes);

inline bool is_valid_utf8(std::string_view bytes) {
  return valid_utf8_prefix(bytes) == bytes.size();
}

// Decodes the code point at `pos` of valid UTF-8 text and advances `pos` past it.
char32_t next_code_point(std::string_view text, std::size_t& pos);

}  // namespace velmora::document_io::detail
