// The project word list ".velmora/custom-dictionary.dic": one word per line, each ended by LF,
// written in byte order so that two machines write the same bytes for the same words. Reading
// also takes CR LF, blank lines and Unicode white space around a word. Pure functions.
#pragma once

#include <expected>
#include <set>
#include <string>
#include <string_view>

#include "velmora/spelling/spell_error.hpp"

namespace velmora::spelling {

std::string word_list_text(const std::set<std::string>& words);
std::set<std::string> parse_word_list(std::string_view text);
// Whether the file can hold `word` as one line: a line break (LF or CR) would split it at the
// next read, a NUL cut it. The Io error "word contains a line break" / "word contains a NUL
// character" otherwise.
std::expected<void, SpellcheckError> check_word_list_word(std::string_view word);

}  // namespace velmora::spelling
