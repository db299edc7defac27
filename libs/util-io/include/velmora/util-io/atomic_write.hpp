// Atomic replacement of a file's contents: a reader sees the old file or the complete new one.
// Every data file of a project and of the application-data folder is written through here.
// Thread-safe: the only shared state is the process-wide temporary-name counter.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace velmora::util_io {

class FileSystem;

struct AtomicWriteError {
  std::string path;     // the path the failing step acted on, as display text
  std::error_code error;

  // "I/O error writing {path}: {system message}"
  std::string message() const;
};

// Replaces `target` with exactly `bytes` (temporary `.~<name>.<n>` beside it, flush, rename,
// folder flush). The folder must exist. File calls go through `fs` (the real one by default),
// after the temporary name is claimed by an exclusive create: a name a file already holds
// (another process's write in flight, a leftover) is passed over for the next number.
// A write that fails removes its temporary file.
std::expected<void, AtomicWriteError> write_atomic(const std::filesystem::path& target,
                                                   std::string_view bytes);
std::expected<void, AtomicWriteError> write_atomic(const std::filesystem::path& target,
                                                   std::string_view bytes, FileSystem& fs);

// What write_atomic_over did.
struct GuardedReplace {
  enum class Kind {
    replaced,    // the target holds the bytes; the version they replaced was the one seen
    changed,     // another version had taken the target's place: it stands there again and the
                 // bytes were not written
    kept_aside,  // as `changed`, but a version could not be put back: it lies at `aside`, a
                 // hidden temporary name the caller must give a visible one
  };
  Kind kind = Kind::replaced;
  std::string current_hash;    // changed, kept_aside: content hash of the target now ("" unreadable)
  std::filesystem::path aside;  // kept_aside
};

// As write_atomic, over a target whose bytes the caller read and hashed to `seen_hash`. Once
// the temporary file is complete the target is hashed again: another version there is answered
// `changed` without the new file ever taking its place. Otherwise the temporary file is
// exchanged with the target (rename_exchange), and the version that
// comes out must be the one seen before it is removed. When another program wrote in between,
// the exchange is undone while the target still holds the new file, and the answer says what
// stands there; a version nobody has seen is never removed. Where the file system cannot
// exchange, the target is replaced as write_atomic does (the window between the caller's read
// and the rename stays open there). A target removed since it was seen is created again, never
// over a file made meanwhile. Callers serialise their own writes of one target.
std::expected<GuardedReplace, AtomicWriteError> write_atomic_over(const std::filesystem::path& target,
                                                                  std::string_view bytes,
                                                                  std::string_view seen_hash);
std::expected<GuardedReplace, AtomicWriteError> write_atomic_over(const std::filesystem::path& target,
                                                                  std::string_view bytes,
                                                                  std::string_view seen_hash,
                                                                  FileSystem& fs);

// The temporary name the next write of `target` would use with counter value `n`; <name> is
// cut short only where the name would pass 255 bytes.
std::filesystem::path temporary_path_for(const std::filesystem::path& target, std::uint64_t n);

}  // namespace velmora::util_io
