/*
 * Writes and copies files through POSIX calls and reports failures as error codes. A small owner
 * closes descriptors on early returns, while the success paths close explicitly to learn of
 * errors. Both functions truncate an existing target, and a failure midway can leave it partly
 * written.
 */
#include "file_bytes.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace velmora::project_manager::detail {

namespace {

// Must be called directly after the failed call, before anything else can change errno.
std::error_code last_error() { return std::error_code(errno, std::system_category()); }

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  std::error_code close() {
    int fd = fd_;
    // Cleared before closing so that the destructor does not close the same number again, which
    // might by then belong to another file.
    fd_ = -1;
    return ::close(fd) == 0 ? std::error_code() : last_error();
  }

 private:
  int fd_;
};

std::error_code write_all(int fd, std::string_view bytes) {
  // write may take fewer bytes than offered: if 4 of 10 are accepted, the loop goes on with the
  // other 6. EINTR means that a signal interrupted the call, so it is repeated.
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

}  // namespace

std::error_code write_file_plain(const std::filesystem::path& path, std::string_view bytes) {
  Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (fd.get() < 0) return last_error();
  if (auto ec = write_all(fd.get(), bytes)) return ec;
  return fd.close();
}

std::expected<std::uint64_t, std::error_code> copy_file_bytes(const std::filesystem::path& from,
                                                              const std::filesystem::path& to) {
  Fd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) return std::unexpected(last_error());
  Fd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (out.get() < 0) return std::unexpected(last_error());
  std::uint64_t copied = 0;
  char buffer[256 * 1024];
  for (;;) {
    ssize_t n = ::read(in.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_error());
    }
    // A read of zero bytes marks the end of the file; an empty source gives an empty target and a
    // count of 0.
    if (n == 0) break;
    if (auto ec = write_all(out.get(), std::string_view(buffer, static_cast<std::size_t>(n)))) {
      return std::unexpected(ec);
    }
    copied += static_cast<std::uint64_t>(n);
  }
  // The source is deleted once the copy checks out, so the copy must be on the device first.
  if (::fsync(out.get()) != 0) return std::unexpected(last_error());
  if (auto ec = out.close()) return std::unexpected(ec);
  return copied;
}

}  // namespace velmora::project_manager::detail
