#include "velmora/util-io/utf8.hpp"

namespace velmora::util_io {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool in(unsigned char byte, unsigned char low, unsigned char high) {
  return byte >= low && byte <= high;
}

}  // namespace

Utf8Unit decode_utf8(std::string_view text, std::size_t pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  if (lead < 0x80) return {lead, 1, true};

  // The second byte's range is narrowed for the leads whose full range would admit overlong
  // forms, surrogates or code points above U+10FFFF; that keeps the ill-formed unit maximal.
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
    if (lead == 0xE0) second_low = 0xA0;
    if (lead == 0xED) second_high = 0x9F;
  } else if (in(lead, 0xF0, 0xF4)) {
    needed = 3;
    value = lead & 0x07;
    if (lead == 0xF0) second_low = 0x90;
    if (lead == 0xF4) second_high = 0x8F;
  } else {
    return {0, 1, false};
  }

  std::size_t taken = 1;
  for (std::size_t i = 0; i < needed; ++i) {
    if (pos + taken >= text.size()) return {0, taken, false};
    const auto byte = static_cast<unsigned char>(text[pos + taken]);
    const unsigned char low = i == 0 ? second_low : 0x80;
    const unsigned char high = i == 0 ? second_high : 0xBF;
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
    if (!unit.valid) return pos;
    pos += unit.length;
  }
  return pos;
}

bool is_valid_utf8(std::string_view bytes) { return valid_utf8_prefix(bytes) == bytes.size(); }

char32_t next_code_point(std::string_view text, std::size_t& pos) {
  const Utf8Unit unit = decode_utf8(text, pos);
  pos += unit.length;
  return unit.valid ? unit.code_point : U'\uFFFD';
}

std::string path_display(const std::filesystem::path& path) { return utf8_lossy(path.native()); }

}  // namespace velmora::util_io
