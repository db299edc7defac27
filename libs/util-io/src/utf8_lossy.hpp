// Lossy UTF-8: every maximal invalid subsequence becomes one U+FFFD, as path display text does
// everywhere else in the system (error messages, temporary names).
#pragma once

#include <string>
#include <string_view>

namespace velmora::util_io::detail {

std::string utf8_lossy(std::string_view bytes);

}  // namespace velmora::util_io::detail
