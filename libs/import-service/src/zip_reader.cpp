/*
 * Finds entries of a ZIP file on disk by exact name, through libarchive. A ZipArchive keeps just
 * the path: open() proves that the first header reads and then lets its handle go, and read()
 * opens the file afresh, walks the headers from the start and collects the matching entry's bytes.
 * zip_has_entry makes the same walk without a ZipArchive and stops at the name. Because no handle
 * is shared between calls, a file changed or removed after open() shows up in the next read().
 */
#include "velmora/import-service/zip_reader.hpp"

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <fstream>
#include <memory>

#include "utf8_entry_names.hpp"

namespace velmora::import_service {

namespace {

struct ArchiveCloser {
  void operator()(archive* a) const { archive_read_free(a); }
};
using ArchivePtr = std::unique_ptr<archive, ArchiveCloser>;

std::expected<ArchivePtr, ImportError> open_zip(const std::filesystem::path& path) {
  {
    // The probe comes first so that a missing or unreadable file gives an io error with the
    // system's code; from libarchive it would come back as a parse error. ENOENT covers a stream
    // that failed without setting errno.
    std::ifstream probe(path, std::ios::binary);
    if (!probe) {
      int err = errno != 0 ? errno : ENOENT;
      return std::unexpected(ImportError::io(std::error_code(err, std::generic_category())));
    }
  }
  ArchivePtr a(archive_read_new());
  archive_read_support_format_zip(a.get());
  if (archive_read_open_filename(a.get(), path.c_str(), 64 * 1024) != ARCHIVE_OK) {
    const char* text = archive_error_string(a.get());
    return std::unexpected(ImportError::parse(text != nullptr ? text : "not a ZIP archive"));
  }
  return a;
}

}  // namespace

std::expected<ZipArchive, ImportError> ZipArchive::open(const std::filesystem::path& path) {
  const Utf8EntryNames utf8_names;
  auto a = open_zip(path);
  if (!a) return std::unexpected(a.error());
  // The first header must read: a file that is no ZIP archive fails here.
  archive_entry* entry = nullptr;
  int r = archive_read_next_header(a->get(), &entry);
  // ARCHIVE_WARN still leaves a usable entry, and ARCHIVE_EOF means an archive without entries,
  // which opens.
  if (r != ARCHIVE_OK && r != ARCHIVE_WARN && r != ARCHIVE_EOF) {
    const char* text = archive_error_string(a->get());
    return std::unexpected(ImportError::parse(text != nullptr ? text : "not a ZIP archive"));
  }
  ZipArchive zip;
  zip.path_ = path;
  return zip;
}

std::expected<std::optional<std::string>, ImportError> ZipArchive::read(std::string_view name) const {
  const Utf8EntryNames utf8_names;
  auto a = open_zip(path_);
  if (!a) return std::unexpected(a.error());
  archive_entry* entry = nullptr;
  while (true) {
    int r = archive_read_next_header(a->get(), &entry);
    if (r == ARCHIVE_EOF) return std::optional<std::string>();
    if (r != ARCHIVE_OK && r != ARCHIVE_WARN) {
      const char* text = archive_error_string(a->get());
      return std::unexpected(ImportError::parse(text != nullptr ? text : "corrupt ZIP archive"));
    }
    const char* entry_name = archive_entry_pathname(entry);
    if (entry_name == nullptr || std::string_view(entry_name) != name) continue;
    const auto too_large = std::unexpected(ImportError::io(std::make_error_code(std::errc::file_too_large)));
    // The declared size can be absent, so it refuses early where it is known and the running total
    // below decides in the other cases.
    if (archive_entry_size_is_set(entry) && static_cast<std::uint64_t>(archive_entry_size(entry)) > kMaxZipEntryBytes) {
      return too_large;
    }
    std::string data;
    char buffer[64 * 1024];
    while (true) {
      la_ssize_t n = archive_read_data(a->get(), buffer, sizeof buffer);
      if (n == 0) break;
      if (n < 0) {
        return std::unexpected(ImportError::io(std::error_code(EIO, std::generic_category())));
      }
      if (data.size() + static_cast<std::size_t>(n) > kMaxZipEntryBytes) return too_large;
      data.append(buffer, static_cast<std::size_t>(n));
    }
    return std::optional<std::string>(std::move(data));
  }
}

bool zip_has_entry(const std::filesystem::path& path, std::string_view name) {
  const Utf8EntryNames utf8_names;
  auto a = open_zip(path);
  if (!a) return false;
  archive_entry* entry = nullptr;
  while (true) {
    int r = archive_read_next_header(a->get(), &entry);
    // End of archive, a failed header and a file that does not open all answer false alike.
    if (r != ARCHIVE_OK && r != ARCHIVE_WARN) return false;
    const char* entry_name = archive_entry_pathname(entry);
    if (entry_name != nullptr && std::string_view(entry_name) == name) return true;
  }
}

}  // namespace velmora::import_service
