#include "velmora/util-io/atomic_write.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>

#include "velmora/util-io/file_system.hpp"
#include "velmora/util-io/utf8.hpp"

namespace velmora::util_io {

namespace {

// Only uniqueness within the process matters, so relaxed ordering is enough.
std::atomic<std::uint64_t> temporary_counter{0};

constexpr std::size_t kMaxWriteChunk = 2147483647;

// A write call that writes nothing has no errno of its own.
class WriteZeroCategory : public std::error_category {
 public:
  const char* name() const noexcept override { return "velmora.write_zero"; }
  std::string message(int) const override { return "failed to write whole buffer"; }
};

std::error_code write_zero_error() {
  static const WriteZeroCategory category;
  return {1, category};
}

// The lexical final name and parent of a path, as writers' paths are understood everywhere:
// trailing separators and "." components name nothing, ".." is no file name, and the root and
// the empty path have no parent.
struct PathParts {
  std::optional<std::string> name;
  std::optional<std::string> parent;
};

PathParts split_path(const std::string& raw) {
  std::string s = raw;
  for (;;) {
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    if (s.size() >= 2 && s.ends_with("/.")) {
      s.resize(s.size() - 1);
      continue;
    }
    break;
  }
  PathParts parts;
  if (s.empty() || s.find_first_not_of('/') == std::string::npos) return parts;
  const auto slash = s.rfind('/');
  std::string last = slash == std::string::npos ? s : s.substr(slash + 1);
  if (slash == std::string::npos) {
    parts.parent = std::string();
  } else {
    std::string parent = s.substr(0, slash);
    while (parent.size() > 1 && parent.back() == '/') parent.pop_back();
    parts.parent = parent.empty() ? std::string("/") : parent;
  }
  if (last != "." && last != "..") parts.name = std::move(last);
  return parts;
}

std::filesystem::path temporary_path(const PathParts& parts, std::uint64_t n) {
  const std::string name = parts.name ? fmt::format(".~{}.{}", utf8_lossy(*parts.name), n)
                                      : fmt::format(".~velmora_tmp.{}", n);
  if (!parts.parent) return std::filesystem::path(".") / name;
  if (parts.parent->empty()) return std::filesystem::path(name);
  return std::filesystem::path(*parts.parent) / name;
}

AtomicWriteError failure(const std::filesystem::path& path, std::error_code error) {
  return AtomicWriteError{path_display(path), error};
}

}  // namespace

std::string AtomicWriteError::message() const {
  return fmt::format("I/O error writing {}: {}", path, error.message());
}

std::filesystem::path temporary_path_for(const std::filesystem::path& target, std::uint64_t n) {
  return temporary_path(split_path(target.native()), n);
}

std::expected<void, AtomicWriteError> write_atomic(const std::filesystem::path& target,
                                                   std::string_view bytes) {
  return write_atomic(target, bytes, default_file_system());
}

std::expected<void, AtomicWriteError> write_atomic(const std::filesystem::path& target,
                                                   std::string_view bytes, FileSystem& fs) {
  const PathParts parts = split_path(target.native());
  // A bare relative name has an empty parent; its folder is the current one.
  const std::filesystem::path folder =
      parts.parent && !parts.parent->empty() ? std::filesystem::path(*parts.parent)
                                             : std::filesystem::path(".");
  const std::uint64_t n = temporary_counter.fetch_add(1, std::memory_order_relaxed);
  const std::filesystem::path temp = temporary_path(parts, n);

  auto opened = fs.open(temp);
  if (!opened) return std::unexpected(failure(temp, opened.error()));
  const int fd = *opened;

  std::size_t done = 0;
  while (done < bytes.size()) {
    const std::size_t chunk = std::min(bytes.size() - done, kMaxWriteChunk);
    auto written = fs.write(fd, bytes.data() + done, chunk);
    if (!written) {
      if (written.error() == std::errc::interrupted) continue;
      fs.close(fd);
      return std::unexpected(failure(temp, written.error()));
    }
    if (*written == 0) {
      fs.close(fd);
      return std::unexpected(failure(temp, write_zero_error()));
    }
    done += *written;
  }

  for (;;) {
    const std::error_code flushed = fs.flush(fd);
    if (!flushed) break;
    if (flushed == std::errc::interrupted) continue;
    fs.close(fd);
    return std::unexpected(failure(temp, flushed));
  }
  // The data is already on the device; a late close error changes nothing a reader sees.
  fs.close(fd);

  if (const std::error_code renamed = fs.rename(temp, target)) {
    return std::unexpected(failure(target, renamed));
  }

  auto dir = fs.open_dir(folder);
  if (!dir) return std::unexpected(failure(folder, dir.error()));
  // A folder that cannot be flushed (some file systems refuse) is not the writer's problem.
  (void)fs.fsync_dir(*dir);
  fs.close(*dir);
  return {};
}

}  // namespace velmora::util_io
