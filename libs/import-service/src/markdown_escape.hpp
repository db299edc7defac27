// Text from an outside file written as Markdown that reads back as the same words: both import
// roads (a new project, a story-bible entry) escape through here, so they write one dialect.
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace velmora::import_service {

// Backslashes before the characters that would open emphasis, a link, code, a strike, an
// escape or HTML (a tag, a comment, an autolink); an underscore inside a word stays bare.
std::string escape_markdown_text(std::string_view text);
// A backslash where the start of any line of a paragraph would read as a list, a quote or a
// heading.
std::string escape_markdown_line_start(std::string text);
// A paragraph's leading indentation (which Markdown would take for a code block) and its
// trailing white space cut: answers the leading spaces kept and the text after them.
std::pair<std::string, std::string> tidy_markdown_paragraph(std::string text);

}  // namespace velmora::import_service
