// A text in double quotes with quotes, backslashes and control characters escaped, the way
// the log lines of this library quote values that may hold anything. Internal.
#pragma once

#include <string>
#include <string_view>

namespace velmora::project_manager::detail {

std::string debug_quoted(std::string_view text);

}  // namespace velmora::project_manager::detail
