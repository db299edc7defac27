// Fast scans that take one value out of a document file's head without parsing YAML, for
// callers that look at every file of a project (index rebuild, project open, watcher). They
// read at most the first 2,048 bytes; the views they answer point into `bytes`.
// Pure functions; thread-safe.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::document_io {

inline constexpr std::size_t kFileHeadBytes = 2048;

// The longest valid UTF-8 prefix of the first 2,048 bytes.
std::string_view file_head_text(std::string_view bytes);

// A line that closes a front matter: "---" and nothing after it but spaces or tabs, which hand
// editing often leaves. Both readers close at the first such line after the opening one.
bool is_front_matter_close(std::string_view line);

// When the head starts with "---" and a line break (after a byte-order mark if any): the YAML
// lines up to the first closing line, without the delimiters and the line break that ends the
// last line. LF, CR LF and a lone CR each end a line, as for the full reader. When the head
// holds no closing line: its complete lines when `bytes` fill the head (the file may go on past
// it; callers may pass only its head), else none.
std::optional<std::string_view> front_matter_slice(std::string_view bytes);

// Whether the whole front matter (not only the head's) holds a "#", where a comment may start.
// A save that takes nothing else from the file skips reading it when it does not.
bool front_matter_holds_hash(std::string_view bytes);

// The same from the first bytes of a file: none when they do not reach the end of the front
// matter's closing line, so that the rest of the file must be read to know.
std::optional<bool> front_matter_holds_hash_in_head(std::string_view head);

// The lines of `text` without their line breaks: LF, CR LF and a lone CR each end one, as the
// full reader's normalisation of line ends has it.
std::vector<std::string_view> text_lines(std::string_view text);

// The lines of `front_matter_slice`, without their line breaks; none without front matter.
std::vector<std::string_view> front_matter_lines(std::string_view bytes);

// The first column-0 "id:" line whose trimmed remainder is exactly 26 bytes.
std::optional<std::string> scan_front_matter(std::string_view bytes);

// The first line starting with `prefix` (such as "title:") whose remainder, trimmed of white
// space and then of double quotes at both ends, is not empty. No unescaping.
std::optional<std::string> scan_front_matter_field(std::string_view bytes, std::string_view prefix);

// The text of a double-quoted scalar (a field's value as the writer quotes one holding a quote,
// a backslash or a control character), its escapes decoded as the document reader decodes
// them; none when `value` is no complete such scalar.
std::optional<std::string> quoted_scalar_text(std::string_view value);

}  // namespace velmora::document_io
