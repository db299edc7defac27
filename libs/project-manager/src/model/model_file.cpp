/*
 * Reads a model file whole into memory and replaces one through an atomic write, reporting
 * failures as a LayoutError that carries the path.
 */
#include "model_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "velmora/util-io/atomic_write.hpp"

namespace velmora::project_manager::detail {

// Follows symlinks, so a dangling link gives false. True does not promise that the file's content
// can be read.
bool metadata_readable(const std::filesystem::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

std::expected<std::string, LayoutError> read_model_file(const std::filesystem::path& path) {
  const auto fail = [&](int err) {
    return std::unexpected(LayoutError::io(path.string(), std::error_code(err, std::system_category())));
  };
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(errno);
  std::string bytes;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      // A signal interrupted the read before any data arrived, so it is simply tried again.
      if (errno == EINTR) continue;
      // Saved first, because close may overwrite errno.
      int err = errno;
      ::close(fd);
      return fail(err);
    }
    if (n == 0) break;
    bytes.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return bytes;
}

std::expected<void, LayoutError> write_model_file(const std::filesystem::path& path,
                                                  std::string_view bytes) {
  auto written = util_io::write_atomic(path, bytes);
  if (!written) {
    return std::unexpected(
        LayoutError::io(path.string(), written.error().error, written.error().message()));
  }
  return {};
}

}  // namespace velmora::project_manager::detail
