#include "velmora/backup-service/restore.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <algorithm>
#include <memory>
#include <set>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "velmora/util-io/log.hpp"
#include "zip_directory.hpp"

namespace velmora::backup_service {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kBlock = 256 * 1024;

RestoreError io(std::string text) { return RestoreError{RestoreError::Kind::Io, std::move(text)}; }
RestoreError zip(std::string text) { return RestoreError{RestoreError::Kind::Zip, std::move(text)}; }

std::string errno_text(int err) { return std::error_code(err, std::generic_category()).message(); }

std::string refusal(const fs::path& zip_path, std::string_view name) {
  return fmt::format(
      "refusing to extract {}: it contains an entry whose path would write outside the destination ({}). The archive "
      "is corrupt or crafted; nothing has been extracted.",
      zip_path.string(), name);
}

std::string refusal_because(const fs::path& zip_path, std::string_view why, std::string_view name) {
  return fmt::format("refusing to extract {}: it contains {} ({}). The archive is corrupt or crafted; nothing has been "
                     "extracted.",
                     zip_path.string(), why, name);
}

bool is_folder_entry(std::string_view name) { return name.ends_with('/'); }

// Every name accepted, no links, and no path that one entry makes a folder and another a file.
std::expected<void, RestoreError> check_entries(const fs::path& zip_path,
                                                const std::vector<detail::DirectoryEntry>& entries) {
  std::set<fs::path> files, folders;
  for (const auto& e : entries) {
    auto rel = enclosed_name(e.name);
    if (!rel) return std::unexpected(io(refusal(zip_path, e.name)));
    if (e.symlink) return std::unexpected(io(refusal_because(zip_path, "a symbolic link entry", e.name)));
    if (!is_folder_entry(e.name)) {
      if (rel->empty()) return std::unexpected(io(refusal(zip_path, e.name)));
      files.insert(*rel);
    } else if (!rel->empty()) {
      folders.insert(*rel);
    }
    for (fs::path p = rel->parent_path(); !p.empty(); p = p.parent_path()) folders.insert(p);
  }
  for (const fs::path& f : files) {
    if (folders.contains(f)) {
      return std::unexpected(
          io(refusal_because(zip_path, "a name that is a folder in one entry and a file in another", f.generic_string())));
    }
  }
  return {};
}

struct ArchiveReader {
  struct archive* a = archive_read_new();
  ~ArchiveReader() { archive_read_free(a); }
  std::string text() const {
    const char* t = archive_error_string(a);
    return t ? t : "unknown error";
  }
};

struct OutFile {
  int fd = -1;
  ~OutFile() {
    if (fd >= 0) ::close(fd);
  }
};

std::expected<void, RestoreError> write_entry(ArchiveReader& reader, const fs::path& out_path) {
  std::error_code ec;
  fs::create_directories(out_path.parent_path(), ec);
  if (ec) return std::unexpected(io(ec.message()));
  OutFile out{::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)};
  if (out.fd < 0) return std::unexpected(io(errno_text(errno)));
  std::vector<char> block(kBlock);
  while (true) {
    const la_ssize_t n = archive_read_data(reader.a, block.data(), block.size());
    if (n == 0) break;
    if (n < 0) {
      const std::string text = reader.text();
      if (text.find("CRC") != std::string::npos) return std::unexpected(io("Invalid checksum"));
      return std::unexpected(io(text));
    }
    std::size_t done = 0;
    while (done < static_cast<std::size_t>(n)) {
      const ssize_t w = ::write(out.fd, block.data() + done, static_cast<std::size_t>(n) - done);
      if (w < 0) {
        if (errno == EINTR) continue;
        return std::unexpected(io(errno_text(errno)));
      }
      done += static_cast<std::size_t>(w);
    }
  }
  const int fd = std::exchange(out.fd, -1);
  if (::close(fd) != 0) return std::unexpected(io(errno_text(errno)));
  return {};
}

}  // namespace

std::optional<fs::path> enclosed_name(std::string_view stored_name) {
  if (stored_name.find('\0') != std::string_view::npos) return std::nullopt;
  if (stored_name.starts_with('/')) return std::nullopt;
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= stored_name.size()) {
    std::size_t slash = stored_name.find('/', start);
    if (slash == std::string_view::npos) slash = stored_name.size();
    const std::string_view part = stored_name.substr(start, slash - start);
    if (part == "..") {
      if (parts.empty()) return std::nullopt;
      parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = slash + 1;
  }
  fs::path rel;
  for (auto part : parts) rel /= fs::path(std::string(part));
  return rel;
}

std::expected<void, RestoreError> extract_zip(const fs::path& zip_path, const fs::path& destination) {
  auto directory = detail::read_zip_directory(zip_path);
  if (!directory) {
    return std::unexpected(directory.error().not_zip ? zip(directory.error().text) : io(directory.error().text));
  }
  if (auto checked = check_entries(zip_path, *directory); !checked) return checked;
  // The codec walks the entries in the order of their local headers and converts their names
  // to the locale's character set (which can fail for names it could not convert); the names
  // used are the stored ones checked above, matched to the codec's entries by that order.
  std::vector<detail::DirectoryEntry> ordered = *directory;
  std::ranges::stable_sort(ordered, {}, &detail::DirectoryEntry::offset);

  ArchiveReader reader;
  archive_read_support_format_zip_seekable(reader.a);
  if (archive_read_open_filename(reader.a, zip_path.c_str(), kBlock) != ARCHIVE_OK) {
    return std::unexpected(zip(reader.text()));
  }
  std::error_code ec;
  fs::create_directories(destination, ec);
  if (ec) return std::unexpected(io(ec.message()));
  for (std::size_t i = 0;; ++i) {
    struct archive_entry* entry = nullptr;
    const int r = archive_read_next_header(reader.a, &entry);
    if (r == ARCHIVE_EOF) {
      if (i != ordered.size()) return std::unexpected(zip("the archive holds fewer entries than its directory lists"));
      break;
    }
    if (r < ARCHIVE_WARN) return std::unexpected(zip(reader.text()));
    if (i >= ordered.size()) return std::unexpected(zip("the archive holds more entries than its directory lists"));
    const std::string& name = ordered[i].name;
    const fs::path rel = *enclosed_name(name);
    if (archive_entry_filetype(entry) == AE_IFLNK) {
      return std::unexpected(io(refusal_because(zip_path, "a symbolic link entry", name)));
    }
    if (is_folder_entry(name)) {
      fs::create_directories(destination / rel, ec);
      if (ec) return std::unexpected(io(ec.message()));
      continue;
    }
    if (auto written = write_entry(reader, destination / rel); !written) return written;
  }
  return {};
}

std::expected<void, RestoreError> restore_backup(const fs::path& zip_path, const fs::path& destination) {
  std::error_code ec;
  fs::create_directories(destination, ec);
  if (ec) return std::unexpected(io(ec.message()));
  if (auto extracted = extract_zip(zip_path, destination); !extracted) return extracted;
  util_io::log_info(restore_log_target, "restore: extracted {} → {}", zip_path.string(), destination.string());
  return {};
}

}  // namespace velmora::backup_service
