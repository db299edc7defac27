// The words of a text as the spell checker sees them: the text normalised to NFC, cut into
// runs of letters (ASCII letters and, from U+00AA on, the Unicode Alphabetic property) joined by
// the apostrophe, plain (U+0027) or typographic (U+2019), which is trimmed at a word's ends.
// Positions count code points of the NFC text.
// Pure functions; thread-safe.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::spelling {

struct Word {
  std::size_t start = 0;  // code points from the start of the NFC text
  std::size_t end = 0;    // exclusive
  std::string text;       // UTF-8, taken from the NFC text
  bool operator==(const Word&) const = default;
};

// Ill-formed UTF-8 reads as U+FFFD.
std::string to_nfc(std::string_view utf8);
bool is_word_character(char32_t c);
std::vector<Word> cut_words(std::string_view utf8);  // normalises first
std::string unicode_lower(std::string_view utf8);

}  // namespace velmora::spelling
