/*
 * Gives app code short names for util_io's UTF-8 repair and path-to-text helpers.
 */
#include "velmora/app/text.hpp"

#include "velmora/util-io/utf8.hpp"

namespace velmora::app {

std::string utf8_lossy(std::string_view bytes) { return util_io::utf8_lossy(bytes); }

std::string path_text(const std::filesystem::path& path) { return util_io::path_display(path); }

}  // namespace velmora::app
