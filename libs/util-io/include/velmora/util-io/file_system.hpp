// The file-system seam of the atomic write: every system call of write_atomic goes through a
// FileSystem, so tests and reliability suites can make any single step fail (like LevelDB's
// Env). Each method is one system call with its raw outcome; retries and the write loop stay
// in write_atomic so that they are exercised through the seam too.
// PosixFileSystem is stateless and thread-safe; default_file_system() lives for the process.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <system_error>

namespace velmora::util_io {

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Opens `path` write-only with create, truncate and close-on-exec, mode 0666 before umask.
  virtual std::expected<int, std::error_code> open(const std::filesystem::path& path) = 0;
  // One write call; answers the number of bytes written (EINTR is reported as an error).
  virtual std::expected<std::size_t, std::error_code> write(int fd, const char* data,
                                                            std::size_t size) = 0;
  // Flushes the file's data and metadata to the storage device.
  virtual std::error_code flush(int fd) = 0;
  virtual std::error_code close(int fd) = 0;
  virtual std::error_code rename(const std::filesystem::path& from,
                                 const std::filesystem::path& to) = 0;
  // Swaps two existing names atomically (rename_exchange). The real call unless overridden.
  virtual std::error_code exchange(const std::filesystem::path& a, const std::filesystem::path& b);
  // Removes one name (unlink). The real call unless overridden.
  virtual std::error_code remove(const std::filesystem::path& path);
  // Opens a folder read-only so that it can be flushed.
  virtual std::expected<int, std::error_code> open_dir(const std::filesystem::path& path) = 0;
  virtual std::error_code fsync_dir(int fd) = 0;
};

// The operating system's calls, unchanged. Derive from it to fail one step in a test.
class PosixFileSystem : public FileSystem {
 public:
  std::expected<int, std::error_code> open(const std::filesystem::path& path) override;
  std::expected<std::size_t, std::error_code> write(int fd, const char* data,
                                                    std::size_t size) override;
  std::error_code flush(int fd) override;
  std::error_code close(int fd) override;
  std::error_code rename(const std::filesystem::path& from,
                         const std::filesystem::path& to) override;
  std::expected<int, std::error_code> open_dir(const std::filesystem::path& path) override;
  std::error_code fsync_dir(int fd) override;
};

FileSystem& default_file_system();

}  // namespace velmora::util_io
