/*
 * Reads and writes an optional backup directory as trimmed text in a file of the cache directory.
 * A missing, unreadable or blank file means that no override is set.
 */
#include <system_error>

#include "file_bytes.hpp"
#include "velmora/project-manager/paths.hpp"
#include "velmora/project-manager/project_cache.hpp"

namespace velmora::project_manager {

namespace fs = std::filesystem;

std::optional<std::string> read_backup_dir_override(const fs::path& cache_dir) {
  auto bytes = util_io::read_file_bytes(backup_dir_override_path(cache_dir));
  if (!bytes) return std::nullopt;
  std::string_view value = util_io::trim_ascii(*bytes);
  if (value.empty()) return std::nullopt;
  return std::string(value);
}

std::expected<void, IoError> write_backup_dir_override(const fs::path& cache_dir,
                                                       const std::optional<std::string>& value) {
  std::error_code ec;
  fs::create_directories(cache_dir, ec);
  if (ec) return std::unexpected(IoError::from(ec));
  // Clearing the override writes an empty file instead of deleting it; the reader turns that back
  // into nullopt. A value of blanks has the same effect.
  std::string_view text = value ? util_io::trim_ascii(*value) : std::string_view();
  if (auto err = detail::write_file_plain(backup_dir_override_path(cache_dir), text)) {
    return std::unexpected(IoError::from(err));
  }
  return {};
}

}  // namespace velmora::project_manager
