// Moving a file or folder to a new name without ever replacing what is already there: POSIX
// rename() silently overwrites its target, which would let one of two same-named trashed
// documents destroy the other. Beside it the exchange of two names, with which a save can look
// at the version it replaced before that version is gone. Stateless; thread-safe, but see the
// fallback note below.
#pragma once

#include <filesystem>
#include <system_error>

namespace velmora::util_io {

// Renames `from` to `to`, failing with EEXIST (std::errc::file_exists) when `to` exists, as
// a file, a folder or a dangling symbolic link. Uses renameat2(RENAME_NOREPLACE), atomic on
// the file systems that support it. Where the file system or kernel refuses the flag
// (EINVAL, ENOSYS) it falls back to an existence check followed by a plain rename; that pair
// is not atomic, so callers serialise their own renames (the binder operations hold the binder
// lock) and accept that an outside program could race them.
std::error_code rename_no_replace(const std::filesystem::path& from,
                                  const std::filesystem::path& to);

// Swaps the two names atomically (renameat2(RENAME_EXCHANGE)): afterwards `a` names what `b`
// named and the other way round. Both must exist (ENOENT otherwise). A file system or kernel
// that cannot exchange answers EINVAL, ENOSYS or EOPNOTSUPP (see exchange_unsupported); there
// is no fallback, since no pair of plain calls is an exchange.
std::error_code rename_exchange(const std::filesystem::path& a, const std::filesystem::path& b);

// Whether an error of rename_exchange means that the exchange cannot be made here at all.
bool exchange_unsupported(const std::error_code& error);

namespace detail {
// The fallback on its own, so that it can be exercised where renameat2 works.
std::error_code rename_after_existence_check(const std::filesystem::path& from,
                                             const std::filesystem::path& to);
}  // namespace detail

}  // namespace velmora::util_io
