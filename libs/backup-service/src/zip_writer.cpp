#include "zip_writer.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <system_error>
#include <utility>
#include <vector>

#include "velmora/backup-service/manifest.hpp"
#include "velmora/util-io/utf8.hpp"

namespace velmora::backup_service::detail {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kBlock = 256 * 1024;
constexpr std::uint64_t kZip32Limit = 0xFFFFFFFFull;
// Symbolic links are followed; a loop ends here instead of exhausting the stack.
constexpr int kMaxDepth = 256;

std::string archive_text(struct archive* a) {
  const char* text = archive_error_string(a);
  return text ? text : "unknown error";
}

std::string errno_text(int err) { return std::error_code(err, std::generic_category()).message(); }

// A failure inside the project names the folder or file it met, relative to the root: "Permission
// denied" alone leaves the writer searching a whole novel for what stopped the backup.
std::string named(const std::string& name, const std::string& text) {
  return name.empty() || name == "." ? text : util_io::utf8_lossy(name) + ": " + text;
}

std::string at(const fs::path& root, const fs::path& folder, const std::string& text) {
  return named(folder.lexically_relative(root).generic_string(), text);
}

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// The files a backups folder holds of its own: archives, the manifest and manifests set aside.
bool backups_folder_file(std::string_view name) {
  return is_backup_file_name(name) || name == manifest_file_name ||
         (name.starts_with("manifest.corrupt-") && name.ends_with(".json"));
}

std::expected<void, BackupError> walk(ZipWriter& zip, const fs::path& root, const fs::path& folder,
                                      std::uint64_t& total, const ExcludeName& exclude, const fs::path& skip,
                                      int depth) {
  if (depth > kMaxDepth) return std::unexpected(BackupError::io("folders nested too deeply at " + folder.string()));
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return std::unexpected(BackupError::io(at(root, folder, ec.message())));
  std::error_code same_ec;
  // Every backup would otherwise hold all the earlier ones, doubling the folder each time.
  const bool holds_backups = !skip.empty() && fs::equivalent(folder, skip, same_ec);
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return std::unexpected(BackupError::io(at(root, folder, ec.message())));
    const fs::path path = it->path();
    const std::string name = util_io::utf8_lossy(path.filename().string());
    if (exclude(name)) continue;
    if (holds_backups && backups_folder_file(name)) continue;
    std::error_code type_ec;
    if (fs::is_directory(path, type_ec)) {
      if (!skip.empty() && fs::equivalent(path, skip, type_ec)) continue;
      if (auto r = walk(zip, root, path, total, exclude, skip, depth + 1); !r) return r;
      continue;
    }
    // The name's own bytes: replacing what is not UTF-8 could give two files one name, and a
    // restore would then keep only one of them.
    std::string entry;
    for (const auto& part : path.lexically_relative(root)) {
      if (!entry.empty()) entry += '/';
      entry += part.string();
    }
    if (auto r = zip.add_file(entry, path, total); !r) return r;
  }
  if (ec) return std::unexpected(BackupError::io(at(root, folder, ec.message())));
  return {};
}

}  // namespace

std::expected<int, std::string> open_for_writing(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return std::unexpected(errno_text(errno));
  return fd;
}

std::expected<ZipWriter, BackupError> ZipWriter::start(int fd) {
  struct archive* a = archive_write_new();
  if (!a) return std::unexpected(BackupError::zip("out of memory"));
  if (archive_write_set_format_zip(a) != ARCHIVE_OK || archive_write_zip_set_compression_deflate(a) != ARCHIVE_OK ||
      archive_write_set_options(a, "zip:hdrcharset=UTF-8") < ARCHIVE_WARN ||
      // Write straight through: libarchive's default pads the last block, which a ZIP reader
      // would find after the central directory.
      archive_write_set_bytes_in_last_block(a, 1) != ARCHIVE_OK || archive_write_open_fd(a, fd) != ARCHIVE_OK) {
    std::string text = archive_text(a);
    archive_write_free(a);
    return std::unexpected(BackupError::zip(std::move(text)));
  }
  return ZipWriter(a);
}

ZipWriter::ZipWriter(ZipWriter&& other) noexcept
    : archive_(std::exchange(other.archive_, nullptr)), mtime_(other.mtime_), finished_(other.finished_) {}

ZipWriter::~ZipWriter() {
  if (archive_) {
    // An unfinished archive is abandoned as is: its file stays under the temporary name.
    if (!finished_) archive_write_fail(archive_);
    archive_write_free(archive_);
  }
}

std::expected<void, BackupError> ZipWriter::add_file(const std::string& entry_name, const fs::path& path,
                                                     std::uint64_t& total) {
  const auto failed = [&](int err) { return std::unexpected(BackupError::io(named(entry_name, errno_text(err)))); };
  Fd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0) return failed(errno);
  struct stat st {};
  if (::fstat(file.fd, &st) != 0) return failed(errno);
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (size >= kZip32Limit) return std::unexpected(BackupError::io("Large file option has not been set"));

  std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(), archive_entry_free);
  archive_entry_set_pathname_utf8(entry.get(), entry_name.c_str());
  archive_entry_set_filetype(entry.get(), AE_IFREG);
  archive_entry_set_perm(entry.get(), 0644);
  archive_entry_set_size(entry.get(), static_cast<la_int64_t>(size));
  archive_entry_set_mtime(entry.get(), mtime_, 0);
  if (archive_write_header(archive_, entry.get()) < ARCHIVE_WARN) {
    return std::unexpected(BackupError::zip(archive_text(archive_)));
  }
  std::vector<char> block(kBlock);
  std::uint64_t left = size;
  while (left > 0) {
    const ssize_t n = ::read(file.fd, block.data(), std::min<std::uint64_t>(left, block.size()));
    if (n < 0) {
      if (errno == EINTR) continue;
      return failed(errno);
    }
    // A file that shrank while it was read: the entry holds what there was.
    if (n == 0) break;
    if (archive_write_data(archive_, block.data(), static_cast<std::size_t>(n)) < 0) {
      return std::unexpected(BackupError::io(archive_text(archive_)));
    }
    left -= static_cast<std::uint64_t>(n);
    total += static_cast<std::uint64_t>(n);
  }
  if (archive_write_finish_entry(archive_) < ARCHIVE_WARN) {
    return std::unexpected(BackupError::zip(archive_text(archive_)));
  }
  return {};
}

std::expected<void, BackupError> ZipWriter::finish() {
  finished_ = true;
  if (archive_write_close(archive_) != ARCHIVE_OK) return std::unexpected(BackupError::zip(archive_text(archive_)));
  return {};
}

std::expected<void, BackupError> walk_project(ZipWriter& zip, const fs::path& root, const fs::path& folder,
                                              std::uint64_t& total, const ExcludeName& exclude,
                                              const fs::path& skip) {
  return walk(zip, root, folder, total, exclude, skip, 0);
}

}  // namespace velmora::backup_service::detail
