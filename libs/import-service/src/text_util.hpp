// Text helpers shared by the import readers.
#pragma once

#include <string>
#include <string_view>

namespace velmora::import_service {

void append_utf8(std::string& out, char32_t code_point);
// Unicode White_Space trimmed at both ends.
std::string_view trim_ws(std::string_view text);
std::string_view trim_ws_end(std::string_view text);
// Full Unicode lower-casing (root locale).
std::string lower_unicode(std::string_view text);
bool iequals_ascii(std::string_view a, std::string_view b);

}  // namespace velmora::import_service
