/*
 * Text helpers for the rclone client that work on their arguments alone. They sort filter lines
 * into include and exclude rules, remove terminal escape sequences, and find a lock file's path in
 * an error message.
 */
#include "velmora/rclone/rc_text.hpp"

#include "velmora/util-io/utf8.hpp"

namespace velmora::rclone {

namespace {

// A negative value is no code point; the cast would turn it into a huge one.
bool white(std::int32_t cp) { return cp >= 0 && util_io::is_white_space(static_cast<char32_t>(cp)); }

std::string_view trim(std::string_view s) { return util_io::trim_code_points(s, white); }

// Words split on Unicode white space.
std::vector<std::string_view> words(std::string_view text) {
  // The views point into text, which must outlive them. start is npos between words.
  std::vector<std::string_view> out;
  std::size_t pos = 0, start = std::string_view::npos;
  while (pos < text.size()) {
    // next_code_point moves pos past the character, so its first byte is remembered to end the
    // word before a multi-byte space.
    std::size_t at = pos;
    char32_t cp = util_io::next_code_point(text, pos);
    if (util_io::is_white_space(cp)) {
      if (start != std::string_view::npos) out.push_back(text.substr(start, at - start));
      start = std::string_view::npos;
    } else if (start == std::string_view::npos) {
      start = at;
    }
  }
  if (start != std::string_view::npos) out.push_back(text.substr(start));
  return out;
}

// Without the phrase, a .lck name elsewhere in a message is ignored. Quotes around a word are
// removed first: '"/w/a.lck"' gives /w/a.lck.
std::optional<std::string> lock_in(std::string_view text) {
  if (text.find("prior lock file found") == std::string_view::npos) return std::nullopt;
  for (std::string_view w : words(text)) {
    while (!w.empty() && (w.front() == '"' || w.front() == '\'')) w.remove_prefix(1);
    while (!w.empty() && (w.back() == '"' || w.back() == '\'')) w.remove_suffix(1);
    if (w.size() >= 4 && w.ends_with(".lck")) return std::string(w);
  }
  return std::nullopt;
}

}  // namespace

// A line without a sign is an exclusion, so "*.tmp" means the same as "- *.tmp". Blank lines are
// skipped.
FilterRules split_filter_rules(const std::vector<std::string>& lines) {
  FilterRules rules;
  for (const auto& line : lines) {
    std::string_view t = trim(line);
    if (t.empty()) continue;
    if (t.size() >= 2 && t.starts_with("+ ")) {
      rules.include.emplace_back(trim(t.substr(2)));
    } else if (t.size() >= 2 && t.starts_with("- ")) {
      rules.exclude.emplace_back(trim(t.substr(2)));
    } else {
      rules.exclude.emplace_back(t);
    }
  }
  return rules;
}

// "\x1b[31mfailed\x1b[0m" becomes "failed". A sequence cut off before its final byte is dropped up
// to the end of the text.
std::string strip_ansi(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] != '\x1b') {
      out += text[i++];
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == '[') {
      i += 2;
      while (i < text.size() && !(static_cast<unsigned char>(text[i]) >= 0x40 && static_cast<unsigned char>(text[i]) <= 0x7e)) ++i;
      if (i < text.size()) ++i;  // the final byte
    } else {
      // Not a bracket sequence: only the escape byte goes, the text after it stays.
      ++i;
    }
  }
  return out;
}

// The second text is searched only when the first names no lock file.
std::optional<std::string> lock_file_from_error(std::string_view first, std::optional<std::string_view> second) {
  if (auto found = lock_in(first)) return found;
  if (second) return lock_in(*second);
  return std::nullopt;
}

}  // namespace velmora::rclone
