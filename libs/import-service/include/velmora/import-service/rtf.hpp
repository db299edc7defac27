// RTF to Markdown: paragraphs, bold and italic as emphasis, 8-bit and Unicode escapes decoded,
// metadata and picture destinations skipped. The input is scanned as raw bytes (cp1252 text is
// legal RTF, so nothing is required of its encoding). Never fails; pure.
#pragma once

#include <string>
#include <string_view>

namespace velmora::import_service {

std::string rtf_to_markdown(std::string_view rtf);

// The character of a Windows-1252 byte; the five unassigned bytes (0x81, 0x8D, 0x8F, 0x90,
// 0x9D) and every byte outside 0x80-0x9F map to the code point of the same value.
char32_t windows1252_char(unsigned char byte);

}  // namespace velmora::import_service
