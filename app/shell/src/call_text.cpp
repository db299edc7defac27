#include "velmora/shell/call_text.hpp"

#include <cstdint>
#include <cstring>
#include <optional>

namespace velmora::shell {

namespace {

// The code unit of a "\uXXXX" escape starting at `at`, if one is there.
std::optional<unsigned> escape_at(std::string_view s, std::size_t at) {
  if (at + 6 > s.size() || s[at] != '\\' || s[at + 1] != 'u') return std::nullopt;
  unsigned v = 0;
  for (std::size_t i = at + 2; i < at + 6; ++i) {
    const char c = s[i];
    v <<= 4;
    if (c >= '0' && c <= '9') v |= static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f') v |= static_cast<unsigned>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') v |= static_cast<unsigned>(c - 'A' + 10);
    else return std::nullopt;
  }
  return v;
}

bool is_high(unsigned v) { return v >= 0xD800 && v <= 0xDBFF; }
bool is_low(unsigned v) { return v >= 0xDC00 && v <= 0xDFFF; }

// What one byte of UTF-8 adds to the text's UTF-16 length: one for a character's first byte, one
// more for a character beyond the first plane (a surrogate pair), none for a continuation byte.
std::size_t units_of_byte(unsigned char b) { return std::size_t((b & 0xC0) != 0x80) + std::size_t(b >= 0xF0); }

}  // namespace

std::string mend_half_characters(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    if (s[i] != '\\' || i + 1 >= s.size()) {
      out += s[i++];
      continue;
    }
    auto unit = escape_at(s, i);
    if (!unit) {  // any other escape, its second character included ("\\" above all)
      out.append(s.substr(i, 2));
      i += 2;
      continue;
    }
    if (is_high(*unit)) {
      auto next = escape_at(s, i + 6);
      if (next && is_low(*next)) {
        out.append(s.substr(i, 12));
        i += 12;
        continue;
      }
    }
    out.append(is_high(*unit) || is_low(*unit) ? std::string_view("\\ufffd") : s.substr(i, 6));
    i += 6;
  }
  return out;
}

bool nested_deeper_than(std::string_view s, std::size_t limit) {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

std::size_t utf16_length(std::string_view utf8) {
  std::size_t units = 0;
  std::size_t i = 0;
  // Eight ASCII bytes at a time: a long save's text is mostly ASCII, and this runs on the
  // window's main thread.
  for (; i + 8 <= utf8.size(); i += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, utf8.data() + i, 8);
    if ((word & 0x8080808080808080ULL) == 0) {
      units += 8;
      continue;
    }
    for (std::size_t j = i; j < i + 8; ++j) units += units_of_byte(static_cast<unsigned char>(utf8[j]));
  }
  for (; i < utf8.size(); ++i) units += units_of_byte(static_cast<unsigned char>(utf8[i]));
  return units;
}

app::Json call_arguments(std::string_view message_text, std::vector<LiftedText> lifted) {
  app::Json message = app::Json::parse(message_text, nullptr, false);
  // Only a text that failed is mended: a long save's text is not copied on the common road.
  if (message.is_discarded()) message = app::Json::parse(mend_half_characters(message_text), nullptr, false);
  if (!message.is_object() || !message.contains("args")) return app::Json::object();
  app::Json args = std::move(message["args"]);
  for (auto& l : lifted) {
    app::Json* at = &args;
    for (const auto& key : l.path) {
      if (at == nullptr) break;
      at = at->is_object() && at->contains(key) ? &(*at)[key] : nullptr;
    }
    if (at != nullptr && at != &args && at->is_null()) *at = std::move(l.text);
  }
  return args;
}

}  // namespace velmora::shell
