// Text statistics helpers shared by statistics, snapshots, the index and compile.
// Pure functions; thread-safe.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velmora::util_io {

std::size_t count_words(std::string_view text);
std::string strip_markdown(std::string_view markdown);

}  // namespace velmora::util_io
