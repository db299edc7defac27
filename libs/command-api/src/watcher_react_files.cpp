/*
 * Tests whether a path still leads to something and reads a whole regular file as UTF-8 text,
 * returning read failures as messages.
 */
#include "watcher_react_files.hpp"

#include "velmora/util-io/utf8.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string_view>
#include <system_error>

namespace velmora::command_api::watcher_react_detail {
namespace {

std::string errno_text(int error) { return std::generic_category().message(error); }

}  // namespace

bool can_examine(const std::filesystem::path& path) {
  std::error_code ec;
  // Links are followed, so one whose target is gone counts as gone too.
  const auto status = std::filesystem::status(path, ec);
  return !ec && std::filesystem::exists(status);
}

std::expected<std::string, std::string> read_text_file(const std::filesystem::path& path) {
  // Opened without waiting: a named pipe or a device left in the project folder would otherwise
  // hold the reactions until something wrote to it.
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::unexpected(errno_text(errno));
  // From here on each return closes the descriptor, after its error text has been built from
  // errno.
  const std::unique_ptr<int, void (*)(int*)> closer(&fd, [](int* f) { ::close(*f); });
  struct stat info {};
  // Asked of the open descriptor, not the path, so the type checked is that of the file being
  // read.
  if (::fstat(fd, &info) != 0) return std::unexpected(errno_text(errno));
  if (!S_ISREG(info.st_mode)) return std::unexpected(std::string("not a regular file"));
  std::string bytes;
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno_text(errno));
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  // Checked on the whole text, since a character may straddle two reads of up to 65536 bytes.
  if (!util_io::is_valid_utf8(bytes)) return std::unexpected(std::string("stream did not contain valid UTF-8"));
  return bytes;
}

}  // namespace velmora::command_api::watcher_react_detail
