/*
 * Copies a file and then reads the copy back to compare it byte for byte with the original. Both
 * contents are held in memory at once, so the cost grows with the file size.
 */
#include "file_bytes.hpp"
#include "velmora/project-manager/project_cache.hpp"

namespace velmora::project_manager {

std::expected<void, IoError> copy_verified(const std::filesystem::path& from,
                                           const std::filesystem::path& to) {
  auto original = util_io::read_file_bytes(from);
  if (!original) return std::unexpected(IoError::from(original.error()));
  auto copied = detail::copy_file_bytes(from, to);
  if (!copied) return std::unexpected(IoError::from(copied.error()));
  auto copy = util_io::read_file_bytes(to);
  if (!copy) return std::unexpected(IoError::from(copy.error()));
  // There is no system error to pass on here, so the error code stays empty and the text carries
  // the reason.
  if (*copy != *original) return std::unexpected(IoError{{}, "the copy does not match the original"});
  return {};
}

}  // namespace velmora::project_manager
