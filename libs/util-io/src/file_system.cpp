/*
 * Wraps the POSIX file calls so that a failure comes back as a std::error_code taken from errno,
 * and success as a value or an empty code. Open descriptors are handed out as plain ints, so
 * whoever opens one must pass it to close. Exchange goes to a separate helper.
 */
#include "velmora/util-io/file_system.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "velmora/util-io/rename_no_replace.hpp"

namespace velmora::util_io {

namespace {

// Must run directly after the failed call, before another call can change errno.
std::error_code last_error() { return {errno, std::system_category()}; }

}  // namespace

std::expected<int, std::error_code> PosixFileSystem::open(const std::filesystem::path& path) {
  // An existing file loses its content here, before anything is written. The process's umask
  // narrows 0666.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return std::unexpected(last_error());
  return fd;
}

std::expected<std::size_t, std::error_code> PosixFileSystem::write(int fd, const char* data,
                                                                   std::size_t size) {
  // May write fewer bytes than asked, so the caller must go on from the returned count.
  const ssize_t written = ::write(fd, data, size);
  if (written < 0) return std::unexpected(last_error());
  return static_cast<std::size_t>(written);
}

// Linux has no F_FULLFSYNC; fsync of the file and later of its folder is the strongest flush.
std::error_code PosixFileSystem::flush(int fd) {
  if (::fsync(fd) != 0) return last_error();
  return {};
}

std::error_code PosixFileSystem::close(int fd) {
  if (::close(fd) != 0) return last_error();
  return {};
}

std::error_code PosixFileSystem::rename(const std::filesystem::path& from,
                                        const std::filesystem::path& to) {
  // Replaces an existing target in one step; between two file systems it fails instead of copying.
  if (::rename(from.c_str(), to.c_str()) != 0) return last_error();
  return {};
}

std::error_code FileSystem::exchange(const std::filesystem::path& a,
                                          const std::filesystem::path& b) {
  return rename_exchange(a, b);
}

std::error_code FileSystem::remove(const std::filesystem::path& path) {
  if (::unlink(path.c_str()) != 0) return last_error();
  return {};
}

std::expected<int, std::error_code> PosixFileSystem::open_dir(const std::filesystem::path& path) {
  // Read-only, because a folder can't be opened for writing; fsync accepts such a descriptor.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(last_error());
  return fd;
}

std::error_code PosixFileSystem::fsync_dir(int fd) {
  if (::fsync(fd) != 0) return last_error();
  return {};
}

FileSystem& default_file_system() {
  static PosixFileSystem fs;
  return fs;
}

}  // namespace velmora::util_io
