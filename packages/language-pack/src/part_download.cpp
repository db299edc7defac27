/*
 * Downloads a URL into a part file while hashing it, and returns the hex SHA-256 of what arrived.
 * http_get drives the work: the head handler opens the file, then each chunk is hashed, written
 * and reported in that order. Afterwards the file is synced and closed, and comparing the digest
 * is left to the caller.
 */
#include "velmora/language-pack/part_download.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace velmora::language_pack {

namespace {

struct PartFile {
  int fd = -1;
  ~PartFile() {
    if (fd >= 0) ::close(fd);
  }
};

// A write may accept only part of the bytes, so the rest is offered again: after 4 of 10 are
// taken, the view shrinks to 6.
std::expected<void, PackError> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(PackError::io(os_text(errno)));
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

}  // namespace

std::expected<std::string, PackError> download_to_part(const std::string& url, const DownloadLimits& limits,
                                                      const std::filesystem::path& part, const PartProgress& progress) {
  PartFile file;
  Sha256 sha;
  std::uint64_t received = 0;
  std::optional<std::uint64_t> total;
  DownloadHandlers handlers;
  handlers.on_head = [&](std::optional<std::uint64_t> announced) -> std::expected<void, PackError> {
    total = announced;
    if (progress.on_head) progress.on_head(total);
    // Truncation discards an earlier attempt's bytes, and O_NOFOLLOW makes the open fail if the
    // part path is a symbolic link.
    file.fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (file.fd < 0) return std::unexpected(PackError::io(os_text(errno)));
    return {};
  };
  handlers.on_chunk = [&](std::string_view chunk) -> std::expected<void, PackError> {
    sha.update(chunk);
    received += chunk.size();
    if (auto w = write_all(file.fd, chunk); !w) return w;
    if (progress.on_chunk) progress.on_chunk(chunk, received, total);
    return {};
  };
  if (auto got = http_get(url, limits, handlers); !got) return std::unexpected(got.error());
  if (file.fd < 0) return std::unexpected(PackError::io("no response body"));
  // Taken out of PartFile before the explicit close, so its destructor cannot close the same
  // number twice.
  const int fd = std::exchange(file.fd, -1);
  if (::fsync(fd) != 0 && errno != EINVAL) {
    // Saved first because close may overwrite errno.
    const int code = errno;
    ::close(fd);
    return std::unexpected(PackError::io(os_text(code)));
  }
  if (::close(fd) != 0) return std::unexpected(PackError::io(os_text(errno)));
  return sha.finish_hex();
}

}  // namespace velmora::language_pack
