// HTML or XHTML text to Markdown blocks, read as a stream of lax XML events: paragraphs,
// headings, list items, block quotes, rules, bold and italic. Never fails: malformed markup ends
// the conversion where it starts. Italic and bold also come from the page's CSS (its style
// elements, inline style attributes and, when the caller can read them, its linked
// stylesheets) as css_emphasis.hpp reads it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velmora/import-service/import_tree.hpp"

namespace velmora::import_service {

// The text of a stylesheet the page links to by this href; none when it cannot or may not be read.
using LinkedStylesheet = std::function<std::optional<std::string>(std::string_view href)>;

// Without a reader for linked stylesheets only the page's own CSS counts.
std::vector<ImportBlock> xhtml_to_markdown(std::string_view text);
std::vector<ImportBlock> xhtml_to_markdown(std::string_view text, const LinkedStylesheet& linked);

}  // namespace velmora::import_service
