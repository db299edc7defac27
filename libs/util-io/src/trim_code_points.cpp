/*
 * Trims code points from both ends of a text for as long as the predicate accepts them, and
 * returns a view into the caller's bytes.
 */
#include <unicode/utf8.h>

#include "velmora/util-io/utf8.hpp"

namespace velmora::util_io {

std::string_view trim_code_points(std::string_view text, bool (*trimmed)(std::int32_t code_point)) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t begin = 0;
  while (begin < length) {
    std::int32_t next = begin;
    UChar32 c;
    U8_NEXT(bytes, next, length, c);
    // ICU sets c to a negative value for an ill-formed sequence, so the predicate must cope with
    // that.
    if (!trimmed(c)) break;
    begin = next;
  }
  std::int32_t end = length;
  while (end > begin) {
    std::int32_t prev = end;
    UChar32 c;
    U8_PREV(bytes, 0, prev, c);
    if (!trimmed(c)) break;
    end = prev;
  }
  return text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

}  // namespace velmora::util_io
