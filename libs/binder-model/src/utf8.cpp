/*
 * Decodes one UTF-8 sequence per call and builds the lossy copy on top of that. Each result tells
 * the caller how far to advance, valid or not, and a length of at least 1 keeps such loops moving.
 */
#include "utf8.hpp"

namespace velmora::binder_model::detail {

namespace {

bool in(unsigned char byte, unsigned char low, unsigned char high) {
  return byte >= low && byte <= high;
}

}  // namespace

// The position must lie inside the text, since the lead byte is read unchecked. E2 82 AC starts
// with value 2, becomes 0x82 and then 0x20AC, with length 3.
Utf8Unit decode_utf8(std::string_view text, std::size_t pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  if (lead < 0x80) return {lead, 1, true};

  std::size_t needed = 0;
  unsigned char second_low = 0x80;
  unsigned char second_high = 0xBF;
  char32_t value = 0;
  if (in(lead, 0xC2, 0xDF)) {
    needed = 1;
    value = lead & 0x1F;
  } else if (in(lead, 0xE0, 0xEF)) {
    needed = 2;
    value = lead & 0x0F;
    if (lead == 0xE0) second_low = 0xA0;    // overlong
    if (lead == 0xED) second_high = 0x9F;   // surrogates
  } else if (in(lead, 0xF0, 0xF4)) {
    needed = 3;
    value = lead & 0x07;
    if (lead == 0xF0) second_low = 0x90;    // overlong
    if (lead == 0xF4) second_high = 0x8F;   // beyond U+10FFFF
  } else {
    return {0, 1, false};
  }

  std::size_t taken = 1;
  for (std::size_t i = 0; i < needed; ++i) {
    if (pos + taken >= text.size()) return {0, taken, false};
    const auto byte = static_cast<unsigned char>(text[pos + taken]);
    const unsigned char low = i == 0 ? second_low : 0x80;
    const unsigned char high = i == 0 ? second_high : 0xBF;
    // The offending byte is not consumed, so the next call starts on it and can read it as a new
    // lead.
    if (!in(byte, low, high)) return {0, taken, false};
    value = (value << 6) | (byte & 0x3F);
    ++taken;
  }
  return {value, taken, true};
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const Utf8Unit unit = decode_utf8(bytes, pos);
    if (unit.valid) {
      out.append(bytes.substr(pos, unit.length));
    } else {
      out.append("\xEF\xBF\xBD");
    }
    pos += unit.length;
  }
  return out;
}

}  // namespace velmora::binder_model::detail
