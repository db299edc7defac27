/*
 * Builds the IoError for a failed write, keeping the system code beside a message that names the
 * path.
 */
#include "velmora/project-manager/io_error.hpp"

#include <fmt/format.h>

namespace velmora::project_manager {

IoError IoError::writing(const std::filesystem::path& path, std::error_code ec) {
  return IoError{ec, fmt::format("I/O error writing {}: {}", path.string(), ec.message())};
}

}  // namespace velmora::project_manager
