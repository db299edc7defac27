/*
 * Trims, lower-cases and compares text for the import readers, taking plain byte paths for ASCII
 * and leaving other lower-casing to ICU.
 */
#include "text_util.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <cstdint>

#include "velmora/util-io/utf8.hpp"

namespace velmora::import_service {

namespace {
// Negative values are refused before the cast, which would wrap -1 to 0xFFFFFFFF.
bool is_ws(std::int32_t cp) { return cp >= 0 && util_io::is_white_space(static_cast<char32_t>(cp)); }
}  // namespace

std::string_view trim_ws(std::string_view text) { return util_io::trim_code_points(text, is_ws); }

std::string_view trim_ws_end(std::string_view text) {
  std::string_view trimmed = trim_ws(text);
  if (trimmed.empty()) return {};
  // The end of the trimmed view, measured from the start of text, is where to cut: "  ab " gives
  // offset 2 plus size 2, so "  ab" remains. This needs trim_ws to return a view into text.
  return text.substr(0, static_cast<std::size_t>(trimmed.data() - text.data()) + trimmed.size());
}

std::string lower_unicode(std::string_view text) {
  bool ascii = true;
  for (char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) {
    std::string out(text);
    for (char& c : out) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return out;
  }
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

bool iequals_ascii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace velmora::import_service
