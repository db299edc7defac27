/*
 * Reads single entries out of a ZIP archive held in memory, using libarchive. Opening checks that
 * a first header can be read; each later read opens the bytes afresh and walks the entries from
 * the start, since libarchive only moves forward. Both hold a UTF-8 locale guard while entry names
 * are handled.
 */
#include "zip_memory.hpp"

#include <archive.h>
#include <archive_entry.h>

#include <memory>

#include "utf8_entry_names.hpp"
#include "velmora/import-service/zip_reader.hpp"

namespace velmora::import_service {

namespace {

struct ArchiveCloser {
  void operator()(archive* a) const { archive_read_free(a); }
};
using ArchivePtr = std::unique_ptr<archive, ArchiveCloser>;

std::string archive_text(archive* a, const char* fallback) {
  const char* text = archive_error_string(a);
  return text != nullptr ? text : fallback;
}

std::expected<ArchivePtr, std::string> open_memory(std::string_view bytes) {
  ArchivePtr a(archive_read_new());
  archive_read_support_format_zip(a.get());
  if (archive_read_open_memory(a.get(), bytes.data(), bytes.size()) != ARCHIVE_OK) {
    return std::unexpected(archive_text(a.get(), "not a ZIP archive"));
  }
  return a;
}

}  // namespace

std::expected<MemoryZip, std::string> MemoryZip::open(std::string_view bytes) {
  const Utf8EntryNames utf8_names;
  auto a = open_memory(bytes);
  if (!a) return std::unexpected(a.error());
  archive_entry* entry = nullptr;
  const int r = archive_read_next_header(a->get(), &entry);
  // A warning still leaves a usable entry, and the end of the archive is accepted here because a
  // ZIP may hold no entries.
  if (r != ARCHIVE_OK && r != ARCHIVE_WARN && r != ARCHIVE_EOF) {
    return std::unexpected(archive_text(a->get(), "not a ZIP archive"));
  }
  if (r == ARCHIVE_EOF && bytes.empty()) return std::unexpected(std::string("empty archive"));
  return MemoryZip(bytes);
}

// A name that is not found is a success with an empty optional; errors mean the archive could not
// be read or the entry is too large. Of entries sharing a name, the first is returned.
std::expected<std::optional<std::string>, std::string> MemoryZip::read(std::string_view name) const {
  const Utf8EntryNames utf8_names;
  auto a = open_memory(bytes_);
  if (!a) return std::unexpected(a.error());
  archive_entry* entry = nullptr;
  while (true) {
    const int r = archive_read_next_header(a->get(), &entry);
    if (r == ARCHIVE_EOF) return std::optional<std::string>();
    if (r != ARCHIVE_OK && r != ARCHIVE_WARN) return std::unexpected(archive_text(a->get(), "corrupt ZIP archive"));
    const char* entry_name = archive_entry_pathname(entry);
    if (entry_name == nullptr || std::string_view(entry_name) != name) continue;
    const auto too_large = std::unexpected(std::string(kEntryTooLarge));
    // A declared size over the limit is refused before anything is unpacked.
    if (archive_entry_size_is_set(entry) && static_cast<std::uint64_t>(archive_entry_size(entry)) > kMaxZipEntryBytes) {
      return too_large;
    }
    std::string data;
    char buffer[64 * 1024];
    while (true) {
      const la_ssize_t n = archive_read_data(a->get(), buffer, sizeof buffer);
      if (n == 0) break;
      if (n < 0) return std::unexpected(archive_text(a->get(), "corrupt ZIP entry"));
      // The size can be absent or wrong in the header, so the limit is also applied to the bytes
      // produced, before they are appended.
      if (data.size() + static_cast<std::size_t>(n) > kMaxZipEntryBytes) return too_large;
      data.append(buffer, static_cast<std::size_t>(n));
    }
    return std::optional<std::string>(std::move(data));
  }
}

}  // namespace velmora::import_service
