/*
 * Decodes Base64 text into raw bytes, giving none for malformed input and an empty string for
 * empty input. White space is dropped first, then up to two trailing "=", and the remaining
 * characters feed a bit buffer six bits at a time.
 */
#include "doc_base64.hpp"

#include <cstdint>

namespace velmora::import_service {

namespace {

int value_of(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::optional<std::string> decode_base64(std::string_view wrapped) {
  // A payload wrapped in lines (as mail programs write it) is still one payload.
  std::string compact;
  compact.reserve(wrapped.size());
  for (char c : wrapped) {
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f') compact.push_back(c);
  }
  const std::string_view text(compact);
  std::size_t end = text.size();
  std::size_t padding = 0;
  while (end > 0 && text[end - 1] == '=' && padding < 2) {
    --end;
    ++padding;
  }
  // Padding may be missing, but if present it must fill the last group of four: "QQ==" passes,
  // "QQ=" does not.
  if (padding > 0 && (end + padding) % 4 != 0) return std::nullopt;
  // A single leftover character carries six bits, too few for a byte.
  if (end % 4 == 1) return std::nullopt;
  std::string out;
  out.reserve(end / 4 * 3 + 2);
  std::uint32_t buffer = 0;
  int bits = 0;
  for (std::size_t i = 0; i < end; ++i) {
    const int v = value_of(text[i]);
    if (v < 0) return std::nullopt;
    buffer = (buffer << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    // "QUI" gives 18 bits: two bytes, "AB", and two leftover zero bits.
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((buffer >> bits) & 0xFF));
    }
  }
  // Bits left over must be zero in a canonical encoding.
  if (bits > 0 && (buffer & ((1u << bits) - 1)) != 0) return std::nullopt;
  return out;
}

}  // namespace velmora::import_service
