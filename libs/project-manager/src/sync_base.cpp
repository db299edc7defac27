/*
 * Keeps the base copies for sync under the cache folder. The public functions only work out a
 * path, from a document id, a folder path or a fixed place, and hand it to one shared reader or
 * writer. Reading reduces a failure to an empty optional, while writing reports its cause.
 */
#include <system_error>

#include "velmora/util-io/file_read.hpp"
#include "velmora/project-manager/paths.hpp"
#include "velmora/project-manager/project_cache.hpp"
#include "velmora/util-io/atomic_write.hpp"
#include "velmora/util-io/json_value.hpp"

namespace velmora::project_manager {

namespace fs = std::filesystem;

namespace {

// A missing copy and an unreadable one look the same to the caller: both mean there is no base to
// compare with.
std::optional<std::string> read_copy(const fs::path& path) {
  auto bytes = util_io::read_file_bytes(path);
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

std::expected<void, IoError> write_copy(const fs::path& cache_dir, const fs::path& target,
                                        std::string_view text) {
  std::error_code ec;
  // The folder is made on each write, so the first write into a fresh cache works; one that
  // already exists is no error.
  fs::create_directories(sync_base_dir(cache_dir), ec);
  if (ec) return std::unexpected(IoError::from(ec));
  auto written = util_io::write_atomic(target, text);
  // Keeps the error code for callers that test it and the writer's own message for display.
  if (!written) return std::unexpected(IoError{written.error().error, written.error().message()});
  return {};
}

}  // namespace

std::optional<std::string> read_sync_base_doc(const fs::path& cache_dir,
                                              std::string_view document_id) {
  const auto path = sync_base_doc_path(cache_dir, document_id);
  // An id that gives no path is answered like a document without a copy; write_sync_base reports
  // the same id as invalid_argument.
  if (!path) return std::nullopt;
  return read_copy(*path);
}

std::optional<std::string> read_sync_base_layout(const fs::path& cache_dir) {
  return read_copy(sync_base_layout_path(cache_dir));
}

std::expected<void, IoError> write_sync_base(const fs::path& cache_dir,
                                             std::string_view document_id,
                                             std::string_view text) {
  const auto path = sync_base_doc_path(cache_dir, document_id);
  // Refused before the folder is created, so a bad id leaves nothing on disk. The id is quoted in
  // the message.
  if (!path) {
    return std::unexpected(IoError{std::make_error_code(std::errc::invalid_argument),
                                   "no base copy for document id " +
                                       util_io::json::debug_quoted(document_id) + ": not a ULID"});
  }
  return write_copy(cache_dir, *path, text);
}

std::expected<void, IoError> write_sync_base_settings(const fs::path& cache_dir,
                                                      std::string_view text) {
  return write_copy(cache_dir, sync_base_settings_path(cache_dir), text);
}

std::expected<void, IoError> write_sync_base_folder(const fs::path& cache_dir,
                                                    std::string_view folder_rel_path,
                                                    std::string_view text) {
  return write_copy(cache_dir, sync_base_path_for(cache_dir, folder_rel_path), text);
}

}  // namespace velmora::project_manager
