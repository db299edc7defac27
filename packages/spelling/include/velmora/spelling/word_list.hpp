// The project word list ".velmora/custom-dictionary.dic": one word per line, each ended by LF,
// written in byte order so that two machines write the same bytes for the same words. Reading
// also takes CR LF, blank lines and Unicode white space around a word. Pure functions.
#pragma once

#include <set>
#include <string>
#include <string_view>

namespace velmora::spelling {

std::string word_list_text(const std::set<std::string>& words);
std::set<std::string> parse_word_list(std::string_view text);

}  // namespace velmora::spelling
