// HTML or XHTML text to Markdown blocks, read as a stream of lax XML events: paragraphs,
// headings, list items, block quotes, rules, bold and italic. Never fails: malformed markup ends
// the conversion where it starts.
#pragma once

#include <string_view>
#include <vector>

#include "velmora/import-service/import_tree.hpp"

namespace velmora::import_service {

std::vector<ImportBlock> xhtml_to_markdown(std::string_view text);

}  // namespace velmora::import_service
