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
// folder flush). The folder must exist. File calls go through `fs` (the real one by default).
std::expected<void, AtomicWriteError> write_atomic(const std::filesystem::path& target,
                                                   std::string_view bytes);
std::expected<void, AtomicWriteError> write_atomic(const std::filesystem::path& target,
                                                   std::string_view bytes, FileSystem& fs);

// The temporary name the next write of `target` would use with counter value `n`.
std::filesystem::path temporary_path_for(const std::filesystem::path& target, std::uint64_t n);

}  // namespace velmora::util_io
