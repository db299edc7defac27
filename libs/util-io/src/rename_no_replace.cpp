/*
 * Renames a file without overwriting the target, or swaps two paths, through Linux's renameat2.
 * When the kernel or file system does not support the no-replace flag, rename_no_replace falls
 * back to looking first and renaming after. rename_exchange has no such fallback and hands back
 * the error, which exchange_unsupported can classify.
 */
#include "velmora/util-io/rename_no_replace.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#ifndef RENAME_NOREPLACE
// The kernel's own flag values, for C library headers that do not define them.
#define RENAME_NOREPLACE (1 << 0)
#endif
#ifndef RENAME_EXCHANGE
#define RENAME_EXCHANGE (1 << 1)
#endif

namespace velmora::util_io {

namespace {

std::error_code errno_code(int value) { return {value, std::system_category()}; }

// The system call directly: older C libraries lack the wrapper, and the call answers ENOSYS
// on kernels without it either way.
int renameat2_call(const char* from, const char* to, unsigned flags) {
#ifdef SYS_renameat2
  return static_cast<int>(::syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, flags));
#else
  (void)from;
  (void)to;
  (void)flags;
  errno = ENOSYS;
  return -1;
#endif
}

}  // namespace

namespace detail {

std::error_code rename_after_existence_check(const std::filesystem::path& from,
                                             const std::filesystem::path& to) {
  struct stat info {};
  // lstat, so that a dangling symbolic link still counts as taken.
  if (::lstat(to.c_str(), &info) == 0) return errno_code(EEXIST);
  // Only ENOENT means the name is free; any other failure, such as EACCES, leaves that unknown and
  // is returned.
  if (errno != ENOENT) return errno_code(errno);
  if (::rename(from.c_str(), to.c_str()) != 0) return errno_code(errno);
  return {};
}

}  // namespace detail

std::error_code rename_no_replace(const std::filesystem::path& from,
                                  const std::filesystem::path& to) {
  if (renameat2_call(from.c_str(), to.c_str(), RENAME_NOREPLACE) == 0) return {};
  const int error = errno;
  // ENOSYS means the kernel lacks the call, EINVAL that the file system refuses the flag. Others,
  // EEXIST among them, are real answers.
  if (error == EINVAL || error == ENOSYS) return detail::rename_after_existence_check(from, to);
  return errno_code(error);
}

std::error_code rename_exchange(const std::filesystem::path& a, const std::filesystem::path& b) {
  if (renameat2_call(a.c_str(), b.c_str(), RENAME_EXCHANGE) == 0) return {};
  return errno_code(errno);
}

bool exchange_unsupported(const std::error_code& error) {
  return error == std::errc::invalid_argument || error == std::errc::function_not_supported ||
         error == std::errc::operation_not_supported;
}

}  // namespace velmora::util_io
