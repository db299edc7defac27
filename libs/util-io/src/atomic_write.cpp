#include "velmora/util-io/atomic_write.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>

#include "velmora/util-io/content_hash.hpp"
#include "velmora/util-io/file_read.hpp"
#include "velmora/util-io/file_system.hpp"
#include "velmora/util-io/rename_no_replace.hpp"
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

// The longest name a folder holds on the file systems we write to.
constexpr std::size_t kMaxNameBytes = 255;

// ".~<name>.<n>", with <name> cut at a character boundary only where the whole would pass the
// longest name a folder holds: a document named near that limit must still be saved.
std::string temporary_name(const PathParts& parts, std::uint64_t n) {
  const std::string counter = fmt::format(".{}", n);
  if (!parts.name) return ".~velmora_tmp" + counter;
  std::string name = utf8_lossy(*parts.name);
  const std::size_t room = kMaxNameBytes - 2 - counter.size();
  if (name.size() > room) {
    std::size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name.resize(cut);
  }
  return ".~" + name + counter;
}

std::filesystem::path temporary_path(const PathParts& parts, std::uint64_t n) {
  const std::string name = temporary_name(parts, n);
  if (!parts.parent) return std::filesystem::path(".") / name;
  if (parts.parent->empty()) return std::filesystem::path(name);
  return std::filesystem::path(*parts.parent) / name;
}

AtomicWriteError failure(const std::filesystem::path& path, std::error_code error) {
  return AtomicWriteError{path_display(path), error};
}

// lstat, so that a dangling link still counts as a name that is taken.
bool fs_exists(const std::filesystem::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}


// The folder a target's temporary file lies in: a bare relative name's is the current one.
std::filesystem::path folder_of(const PathParts& parts) {
  return parts.parent && !parts.parent->empty() ? std::filesystem::path(*parts.parent)
                                                : std::filesystem::path(".");
}

// A complete, flushed temporary file and the identity of its inode (0 when unknown).
struct Temporary {
  std::filesystem::path path;
  dev_t device = 0;
  ino_t inode = 0;
};

// A failed write removes its temporary file: on a full disk what it left would make the next
// small write fail too.
void discard(FileSystem& fs, const std::filesystem::path& temp) { (void)fs.remove(temp); }

enum class Claim { claimed, taken, not_claimed };

// Each of our processes counts from zero, so a temporary name that exists may be another one's
// file in the middle of its write: the truncating open would take it over and rename its
// half-written bytes into place, or ours under its name. The name is first created exclusively;
// one that a file holds passes to the next number. A folder at the name is no write in flight:
// like any other failure of the exclusive create, the seam's open below meets it and reports it.
Claim claim_name(const std::filesystem::path& path) {
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd >= 0) {
    ::close(fd);
    return Claim::claimed;
  }
  if (errno != EEXIST) return Claim::not_claimed;
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return Claim::not_claimed;
  return Claim::taken;
}

std::expected<Temporary, AtomicWriteError> write_temporary(const PathParts& parts,
                                                           std::string_view bytes, FileSystem& fs) {
  Temporary temp;
  Claim claim = Claim::taken;
  while (claim == Claim::taken) {
    temp.path = temporary_path(parts, temporary_counter.fetch_add(1, std::memory_order_relaxed));
    claim = claim_name(temp.path);
  }

  auto opened = fs.open(temp.path);
  if (!opened) {
    if (claim == Claim::claimed) discard(fs, temp.path);
    return std::unexpected(failure(temp.path, opened.error()));
  }
  const int fd = *opened;
  struct stat info {};
  if (::fstat(fd, &info) == 0) {
    temp.device = info.st_dev;
    temp.inode = info.st_ino;
  }
  const auto fail = [&](std::error_code error) {
    fs.close(fd);
    discard(fs, temp.path);
    return std::unexpected(failure(temp.path, error));
  };

  std::size_t done = 0;
  while (done < bytes.size()) {
    const std::size_t chunk = std::min(bytes.size() - done, kMaxWriteChunk);
    auto written = fs.write(fd, bytes.data() + done, chunk);
    if (!written) {
      if (written.error() == std::errc::interrupted) continue;
      return fail(written.error());
    }
    if (*written == 0) return fail(write_zero_error());
    done += *written;
  }

  for (;;) {
    const std::error_code flushed = fs.flush(fd);
    if (!flushed) break;
    if (flushed == std::errc::interrupted) continue;
    return fail(flushed);
  }
  // The data is already on the device; a late close error changes nothing a reader sees.
  fs.close(fd);
  return temp;
}

std::expected<void, AtomicWriteError> flush_folder(const std::filesystem::path& folder,
                                                   FileSystem& fs) {
  auto dir = fs.open_dir(folder);
  if (!dir) return std::unexpected(failure(folder, dir.error()));
  // A folder that cannot be flushed (some file systems refuse) is not the writer's problem.
  (void)fs.fsync_dir(*dir);
  fs.close(*dir);
  return {};
}

bool names_inode(const std::filesystem::path& path, const Temporary& temp) {
  struct stat info {};
  return temp.inode != 0 && ::lstat(path.c_str(), &info) == 0 && info.st_dev == temp.device &&
         info.st_ino == temp.inode;
}

std::optional<std::string> hash_of_file(const std::filesystem::path& path) {
  auto bytes = read_file_bytes(path);
  if (!bytes) return std::nullopt;
  return content_hash(*bytes);
}

GuardedReplace changed_to(const std::filesystem::path& target) {
  return GuardedReplace{GuardedReplace::Kind::changed, hash_of_file(target).value_or(""), {}};
}

GuardedReplace kept_aside(const std::filesystem::path& target, std::filesystem::path aside) {
  return GuardedReplace{GuardedReplace::Kind::kept_aside, hash_of_file(target).value_or(""),
                        std::move(aside)};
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
  auto temp = write_temporary(parts, bytes, fs);
  if (!temp) return std::unexpected(std::move(temp.error()));
  if (const std::error_code renamed = fs.rename(temp->path, target)) {
    discard(fs, temp->path);
    return std::unexpected(failure(target, renamed));
  }
  return flush_folder(folder_of(parts), fs);
}

std::expected<GuardedReplace, AtomicWriteError> write_atomic_over(const std::filesystem::path& target,
                                                                  std::string_view bytes,
                                                                  std::string_view seen_hash) {
  return write_atomic_over(target, bytes, seen_hash, default_file_system());
}

std::expected<GuardedReplace, AtomicWriteError> write_atomic_over(const std::filesystem::path& target,
                                                                  std::string_view bytes,
                                                                  std::string_view seen_hash,
                                                                  FileSystem& fs) {
  const PathParts parts = split_path(target.native());
  const std::filesystem::path folder = folder_of(parts);
  auto temp = write_temporary(parts, bytes, fs);
  if (!temp) return std::unexpected(std::move(temp.error()));
  const GuardedReplace replaced{};

  // A version written since the caller's read is seen here, before the exchange: the new file
  // never stands at the target, even for a moment, where it would have to be withdrawn again.
  // (A program reading it in that moment would build on a version that then disappears.)
  if (const auto current = hash_of_file(target); current && *current != seen_hash) {
    discard(fs, temp->path);
    return GuardedReplace{GuardedReplace::Kind::changed, *current, {}};
  }

  if (const std::error_code exchanged = fs.exchange(temp->path, target)) {
    if (exchange_unsupported(exchanged)) {
      // Where names cannot be exchanged the replacement is the plain one, with its window.
      if (const std::error_code renamed = fs.rename(temp->path, target)) {
        discard(fs, temp->path);
        return std::unexpected(failure(target, renamed));
      }
      if (auto flushed = flush_folder(folder, fs); !flushed) return std::unexpected(flushed.error());
      return replaced;
    }
    if (exchanged == std::errc::no_such_file_or_directory && !fs_exists(target)) {
      // Removed since it was seen: the new file takes the free name, never one made meanwhile.
      const std::error_code created = rename_no_replace(temp->path, target);
      if (!created) {
        if (auto flushed = flush_folder(folder, fs); !flushed) return std::unexpected(flushed.error());
        return replaced;
      }
      discard(fs, temp->path);
      if (created == std::errc::file_exists) return changed_to(target);
      return std::unexpected(failure(target, created));
    }
    discard(fs, temp->path);
    return std::unexpected(failure(target, exchanged));
  }

  // The temporary name now holds the version that stood at the target.
  if (hash_of_file(temp->path) == seen_hash) {
    discard(fs, temp->path);
    if (auto flushed = flush_folder(folder, fs); !flushed) return std::unexpected(flushed.error());
    return replaced;
  }
  // Another program wrote since the version was seen. Its version goes back unless the target
  // no longer holds the new file (a later replacement took its place): then it stays aside.
  if (!names_inode(target, *temp) || fs.exchange(temp->path, target)) {
    (void)flush_folder(folder, fs);
    return kept_aside(target, temp->path);
  }
  // What came back out must be the new file itself before it may go.
  if (hash_of_file(temp->path) != content_hash(bytes)) {
    (void)flush_folder(folder, fs);
    return kept_aside(target, temp->path);
  }
  discard(fs, temp->path);
  (void)flush_folder(folder, fs);
  return changed_to(target);
}

}  // namespace velmora::util_io
