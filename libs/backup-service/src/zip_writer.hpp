// A ZIP archive being written to an open file: Deflate entries at the default level, one
// modification time for every entry (taken when the writer starts), the default permissions,
// no encryption, no 64-bit extensions. Each file is streamed into its entry in blocks, so
// memory stays flat whatever the file sizes. Not shared between threads.
#pragma once

#include <cstdint>
#include <ctime>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "velmora/backup-service/errors.hpp"

struct archive;

namespace velmora::backup_service::detail {

class ZipWriter {
 public:
  // Writes to `fd`, which stays the caller's to close.
  static std::expected<ZipWriter, BackupError> start(int fd);
  ZipWriter(ZipWriter&& other) noexcept;
  ZipWriter& operator=(ZipWriter&&) = delete;
  ~ZipWriter();

  // Streams the file at `path` into an entry named `entry_name`; the byte count is added to
  // `total`.
  std::expected<void, BackupError> add_file(const std::string& entry_name, const std::filesystem::path& path,
                                            std::uint64_t& total);
  // Writes the central directory.
  std::expected<void, BackupError> finish();

 private:
  explicit ZipWriter(struct archive* a) : archive_(a), mtime_(std::time(nullptr)) {}
  struct archive* archive_ = nullptr;
  std::time_t mtime_;
  bool finished_ = false;
};

using ExcludeName = std::function<bool(std::string_view name)>;

// Every file below `folder` (symbolic links followed) into `zip`, named relative to `root` with
// "/" between the parts (the names' bytes as they are, UTF-8 or not), in the order the folder lists them; folders get no entries, and a name
// `exclude` accepts is skipped with everything below it, as is the folder `skip` (when given)
// wherever the walk meets it. When `skip` is `folder` itself (the backups folder is the project
// folder), its own files are skipped instead: the archives and the manifests.
std::expected<void, BackupError> walk_project(ZipWriter& zip, const std::filesystem::path& root,
                                              const std::filesystem::path& folder, std::uint64_t& total,
                                              const ExcludeName& exclude,
                                              const std::filesystem::path& skip = {});

// Opens `path` for writing (created or truncated, 0666 before the umask): the descriptor, or
// the system's error text.
std::expected<int, std::string> open_for_writing(const std::filesystem::path& path);

}  // namespace velmora::backup_service::detail
