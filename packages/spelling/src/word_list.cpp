/*
 * Converts a set of words to text with one word per line and back, and checks that a single word
 * fits that format.
 */
#include "velmora/spelling/word_list.hpp"

#include "velmora/util-io/utf8.hpp"

namespace velmora::spelling {

std::string word_list_text(const std::set<std::string>& words) {
  // std::set<std::string> iterates in byte order (char_traits compares as unsigned char).
  std::string out;
  for (const auto& word : words) {
    out += word;
    out += '\n';
  }
  return out;
}

// Accepts LF and CRLF, a last line without a line end, and blank lines: " foo \r\n\r\nbar" gives
// "bar" and "foo". Duplicates merge in the set.
std::set<std::string> parse_word_list(std::string_view text) {
  std::set<std::string> words;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Negative values are kept out of the cast and so never trimmed as white space.
    line = util_io::trim_code_points(line, [](std::int32_t c) { return c >= 0 && util_io::is_white_space(static_cast<char32_t>(c)); });
    if (!line.empty()) words.emplace(line);
    start = end + 1;
  }
  return words;
}

std::expected<void, SpellcheckError> check_word_list_word(std::string_view word) {
  // A line break inside a word would make it read back as two entries.
  if (word.find_first_of("\n\r") != std::string_view::npos) {
    return std::unexpected(SpellcheckError::io("word contains a line break"));
  }
  if (word.find('\0') != std::string_view::npos) {
    return std::unexpected(SpellcheckError::io("word contains a NUL character"));
  }
  return {};
}

}  // namespace velmora::spelling
