// RTF to Markdown: paragraphs, bold and italic as emphasis, 8-bit and Unicode escapes decoded,
// metadata and picture destinations skipped. The input is scanned as raw bytes (cp1252 text is
// legal RTF, so nothing is required of its encoding). Never fails; pure.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "velmora/import-service/doc_convert.hpp"

namespace velmora::import_service {

std::string rtf_to_markdown(std::string_view rtf);

struct RtfWithPictures {
  std::string markdown;  // "![](token)" where each carried picture stood
  std::vector<ExtractedImage> pictures;  // ext "png" or "jpg"; tokens numbered from 0
  std::size_t unsupported_pictures = 0;  // other kinds, and a picture the input ends inside
};

// As rtf_to_markdown, but picture groups (also inside skipped destinations) are read: PNG and
// JPEG pictures are carried over, every other one is counted.
RtfWithPictures rtf_to_markdown_with_pictures(std::string_view rtf);

// The character of a Windows-1252 byte; the five unassigned bytes (0x81, 0x8D, 0x8F, 0x90,
// 0x9D) and every byte outside 0x80-0x9F map to the code point of the same value.
char32_t windows1252_char(unsigned char byte);

}  // namespace velmora::import_service
