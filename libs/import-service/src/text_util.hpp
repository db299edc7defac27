// Text helpers shared by the import readers.
#pragma once

#include <string>
#include <string_view>

#include "velmora/util-io/utf8.hpp"

namespace velmora::import_service {

using util_io::append_utf8;
// Unicode White_Space trimmed at both ends.
std::string_view trim_ws(std::string_view text);
std::string_view trim_ws_end(std::string_view text);
// Full Unicode lower-casing (root locale).
std::string lower_unicode(std::string_view text);
bool iequals_ascii(std::string_view a, std::string_view b);

}  // namespace velmora::import_service
