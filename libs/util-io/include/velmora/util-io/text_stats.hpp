// Text statistics helpers shared by statistics, snapshots, the index and compile.
// Pure functions; thread-safe.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velmora::util_io {

std::size_t count_words(std::string_view text);
// A document file reduced to plain prose, its front matter skipped.
std::string strip_markdown(std::string_view markdown);
// The same for a body, which holds no front matter: a "---" it opens with is a scene break.
std::string strip_markdown_body(std::string_view body);

}  // namespace velmora::util_io
