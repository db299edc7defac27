/*
 * Does the disk access behind loading and saving: a probe that answers yes or no, and a whole-file
 * read and an atomic write that report failures as Io errors carrying the path.
 */
#include "model_file.hpp"

#include <sys/stat.h>

#include <utility>

#include "velmora/util-io/atomic_write.hpp"
#include "velmora/util-io/file_read.hpp"

namespace velmora::project_model::detail {

// stat follows symbolic links, so a dangling link counts as absent, while a directory passes. A
// file removed after this check makes the later read fail.
bool metadata_readable(const std::filesystem::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

std::expected<std::string, LayoutError> read_model_file(const std::filesystem::path& path) {
  auto bytes = util_io::read_file_bytes(path);
  if (!bytes) return std::unexpected(LayoutError::io(path.string(), bytes.error()));
  return std::move(*bytes);
}

std::expected<void, LayoutError> write_model_file(const std::filesystem::path& path,
                                                  std::string_view bytes) {
  auto written = util_io::write_atomic(path, bytes);
  if (!written) {
    // The write error has its own message besides the system code, so both are passed on.
    return std::unexpected(
        LayoutError::io(path.string(), written.error().error, written.error().message()));
  }
  return {};
}

}  // namespace velmora::project_model::detail
