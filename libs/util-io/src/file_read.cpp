/*
 * Reads a whole file, or at most its first bytes, into a string, and trims ASCII white space off
 * text. Both readers run the same loop and differ only in the limit they pass; a failed open or
 * read comes back as the errno code instead of partial data.
 */
#include "velmora/util-io/file_read.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace velmora::util_io {

namespace {

std::expected<std::string, std::error_code> read_up_to(const std::filesystem::path& path, std::size_t limit) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(std::error_code(errno, std::system_category()));
  // Read straight into the result, sized from the file's length (plus one byte, so the end is
  // seen without a second allocation); a file that grows meanwhile still reads whole.
  constexpr std::size_t kBlock = 64 * 1024;
  struct stat info {};
  std::size_t hint = kBlock;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= 0) {
    hint = static_cast<std::size_t>(info.st_size) + 1;
  }
  std::string out;
  out.resize(std::min(limit, hint));
  std::size_t length = 0;
  // A limit of 0 skips the loop and yields an empty string, though the file must still open.
  while (length < limit) {
    // A file whose reported size is 0 starts with a 1-byte buffer; if that fills, it grows to
    // 65536, then doubles.
    if (length == out.size()) out.resize(std::min(limit, std::max(out.size() * 2, kBlock)));
    const ssize_t n = ::read(fd, out.data() + length, out.size() - length);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved before close, which may overwrite errno.
      const std::error_code error(errno, std::system_category());
      ::close(fd);
      return std::unexpected(error);
    }
    if (n == 0) break;
    length += static_cast<std::size_t>(n);
  }
  ::close(fd);
  out.resize(length);
  return out;
}

}  // namespace

std::expected<std::string, std::error_code> read_file_bytes(const std::filesystem::path& path) {
  return read_up_to(path, static_cast<std::size_t>(-1));
}

std::expected<std::string, std::error_code> read_file_head(const std::filesystem::path& path, std::size_t limit) {
  return read_up_to(path, limit);
}

std::string_view trim_ascii(std::string_view text) {
  constexpr std::string_view kWhiteSpace = " \t\n\r\f\v";
  const auto first = text.find_first_not_of(kWhiteSpace);
  if (first == std::string_view::npos) return {};
  // For "  ab " first is 2 and the last match 3, so the length is 2.
  return text.substr(first, text.find_last_not_of(kWhiteSpace) - first + 1);
}

}  // namespace velmora::util_io
