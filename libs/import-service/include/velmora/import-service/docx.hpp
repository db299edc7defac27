// The DOCX manuscript reader's pieces: paragraphs of word/document.xml and their split into
// documents at Title and level-1 heading paragraphs.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velmora/import-service/import_tree.hpp"
#include "velmora/import-service/xml_reader.hpp"

namespace velmora::import_service {

struct DocxParagraph {
  std::string text;  // Markdown, trailing white space removed
  bool heading = false;
  int level = 1;
  bool operator==(const DocxParagraph&) const = default;
};

// True for a "w:val"/"val" of "0", "off", "none" or "false".
bool docx_toggle_off(const XmlEvent& element);
// A paragraph style id's heading level (lower-cased): "title" 1, "heading" with digits after it
// that level clamped to 1-6; none for anything else (digits above 255 included).
std::optional<int> heading_level_of_style(std::string_view style_id);
std::expected<std::vector<DocxParagraph>, ImportError> docx_paragraphs(std::string_view document_xml);
std::vector<ImportNode> docx_sections_to_nodes(const std::vector<DocxParagraph>& paragraphs,
                                               std::string_view default_name);

}  // namespace velmora::import_service
