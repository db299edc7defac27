/*
 * Copies valid UTF-8 unchanged and puts one U+FFFD in place of each broken sequence. lead_of
 * classifies the first byte, then utf8_lossy takes following bytes for as long as they fit, so
 * that j marks the end of the sequence or of its broken part. Empty input gives an empty string.
 */
#include "utf8_lossy.hpp"

namespace velmora::util_io::detail {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the sequence a lead byte starts and the allowed range of its second byte; the
// ranges exclude overlong forms, surrogates and code points above U+10FFFF. 0 = invalid lead.
struct Lead {
  int length;
  unsigned char low;
  unsigned char high;
};

Lead lead_of(unsigned char b) {
  if (b >= 0xC2 && b <= 0xDF) return {2, 0x80, 0xBF};
  if (b == 0xE0) return {3, 0xA0, 0xBF};
  if (b == 0xED) return {3, 0x80, 0x9F};
  if (b >= 0xE1 && b <= 0xEF) return {3, 0x80, 0xBF};
  if (b == 0xF0) return {4, 0x90, 0xBF};
  if (b >= 0xF1 && b <= 0xF3) return {4, 0x80, 0xBF};
  if (b == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

}  // namespace

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  const std::size_t n = bytes.size();
  while (i < n) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
      ++i;
      continue;
    }
    const Lead lead = lead_of(b);
    std::size_t j = i + 1;
    bool ok = lead.length > 0;
    if (ok) {
      if (j < n && static_cast<unsigned char>(bytes[j]) >= lead.low &&
          static_cast<unsigned char>(bytes[j]) <= lead.high) {
        ++j;
        while (j < i + static_cast<std::size_t>(lead.length)) {
          if (j < n && (static_cast<unsigned char>(bytes[j]) & 0xC0) == 0x80) {
            ++j;
          } else {
            ok = false;
            break;
          }
        }
      } else {
        ok = false;
      }
    }
    if (ok) {
      out.append(bytes.substr(i, j - i));
    } else {
      out.append(kReplacement);
    }
    // j is at least i + 1, so the loop always advances. A byte that did not fit is not consumed
    // and is read again as a possible lead: E2 82 41 gives one U+FFFD and then the letter A.
    i = j;
  }
  return out;
}

}  // namespace velmora::util_io::detail
