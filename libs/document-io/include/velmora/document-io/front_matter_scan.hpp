// Fast scans that take one value out of a document file's head without parsing YAML, for
// callers that look at every file of a project (index rebuild, project open, watcher). They
// read at most the first 2,048 bytes; the views they answer point into `bytes`.
// Pure functions; thread-safe.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::document_io {

inline constexpr std::size_t kFileHeadBytes = 2048;

// The longest valid UTF-8 prefix of the first 2,048 bytes.
std::string_view file_head_text(std::string_view bytes);

// When the head starts with "---" and a line break (LF or CR LF, after a byte-order mark if
// any): the YAML lines up to the first "\n---", without the delimiters and the line break that
// ends the last line. When the head holds no closing delimiter, its complete lines.
std::optional<std::string_view> front_matter_slice(std::string_view bytes);

// The first column-0 "id:" line whose trimmed remainder is exactly 26 bytes.
std::optional<std::string> scan_front_matter(std::string_view bytes);

// The first line starting with `prefix` (such as "title:") whose remainder, trimmed of white
// space and then of double quotes at both ends, is not empty. No unescaping.
std::optional<std::string> scan_front_matter_field(std::string_view bytes, std::string_view prefix);

}  // namespace velmora::document_io
