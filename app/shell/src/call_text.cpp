#include "velmora/shell/call_text.hpp"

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

app::Json call_arguments(std::string_view message_text) {
  app::Json message = app::Json::parse(message_text, nullptr, false);
  // Only a text that failed is mended: a long save's text is not copied on the common road.
  if (message.is_discarded()) message = app::Json::parse(mend_half_characters(message_text), nullptr, false);
  if (message.is_object() && message.contains("args")) return std::move(message["args"]);
  return app::Json::object();
}

}  // namespace velmora::shell
