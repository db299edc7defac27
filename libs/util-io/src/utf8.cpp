/*
 * Encodes, decodes and checks UTF-8 on top of ICU's macros. decode_utf8 is the base: it reports
 * one unit at a position with its length, and the lossy copy, the prefix check and next_code_point
 * step forward by that length. An ill-formed unit also has a length of at least one byte, so these
 * loops always advance.
 */
#include "velmora/util-io/utf8.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace velmora::util_io {

// Picks one to four bytes by size; U+20AC takes the three-byte branch and becomes E2 82 AC. The
// value is not checked, so the caller must pass a valid code point.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

}  // namespace

// ICU steps over one maximal ill-formed subsequence at a time and refuses overlong forms,
// surrogates and code points above U+10FFFF.
Utf8Unit decode_utf8(std::string_view text, std::size_t pos) {
  // pos must be below text.size(), because U8_NEXT reads the first byte without a bounds check.
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int64_t>(text.size());
  auto next = static_cast<std::int64_t>(pos);
  UChar32 c;
  U8_NEXT(bytes, next, length, c);
  const auto taken = static_cast<std::size_t>(next) - pos;
  if (c < 0) return {0, taken, false};
  return {static_cast<char32_t>(c), taken, true};
}

bool is_white_space(char32_t code_point) { return u_isUWhiteSpace(static_cast<UChar32>(code_point)); }

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const Utf8Unit unit = decode_utf8(bytes, pos);
    if (unit.valid) {
      out.append(bytes.substr(pos, unit.length));
    } else {
      // Each ill-formed unit becomes one U+FFFD, so a, 0xFF, b grows from three bytes to five.
      out.append(kReplacement);
    }
    pos += unit.length;
  }
  return out;
}

std::size_t valid_utf8_prefix(std::string_view bytes) {
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const auto byte = static_cast<unsigned char>(bytes[pos]);
    if (byte < 0x80) {
      ++pos;
      continue;
    }
    const Utf8Unit unit = decode_utf8(bytes, pos);
    // A sequence cut off at the end counts as invalid: a, 0xC3 gives 1.
    if (!unit.valid) return pos;
    pos += unit.length;
  }
  return pos;
}

bool is_valid_utf8(std::string_view bytes) { return valid_utf8_prefix(bytes) == bytes.size(); }

std::string_view without_byte_order_mark(std::string_view text) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  return text;
}

char32_t next_code_point(std::string_view text, std::size_t& pos) {
  const Utf8Unit unit = decode_utf8(text, pos);
  pos += unit.length;
  // A U+FFFD really present in the text gives the same result as an ill-formed unit.
  return unit.valid ? unit.code_point : U'\uFFFD';
}

std::string path_display(const std::filesystem::path& path) { return utf8_lossy(path.native()); }

}  // namespace velmora::util_io
