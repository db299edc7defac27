// Paths and bytes as UTF-8 text for replies and events: every invalid sequence becomes U+FFFD,
// so a reply never fails to serialise because of a file name. Pure functions.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace velmora::app {

std::string utf8_lossy(std::string_view bytes);
std::string path_text(const std::filesystem::path& path);

}  // namespace velmora::app
