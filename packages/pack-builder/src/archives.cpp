/*
 * Packs bytes into gzip or tar.gz archives held in memory, using libarchive. Both functions choose
 * the filter and format first, then open the Writer, write header and data for each entry, and
 * close before taking the result. libarchive hands its output to a callback that appends to the
 * Writer's string.
 */
#include <archive.h>
#include <archive_entry.h>

#include "velmora/pack-builder/builders.hpp"

namespace velmora::pack_builder {

namespace {

struct Writer {
  archive* a = archive_write_new();
  std::string out;
  ~Writer() { archive_write_free(a); }
  static la_ssize_t write(archive*, void* self, const void* buffer, size_t length) {
    static_cast<Writer*>(self)->out.append(static_cast<const char*>(buffer), length);
    return static_cast<la_ssize_t>(length);
  }
  // Registers this object's address with libarchive, so the Writer must stay where it is until the
  // archive is closed.
  std::expected<void, std::string> open() {
    // A last block size of 1 stops libarchive from padding the end of the output.
    archive_write_set_bytes_in_last_block(a, 1);
    if (archive_write_open(a, this, nullptr, &Writer::write, nullptr) != ARCHIVE_OK) return failed();
    return {};
  }
  std::unexpected<std::string> failed() const { return std::unexpected(std::string(archive_error_string(a) ? archive_error_string(a) : "archive error")); }
};

}  // namespace

std::expected<std::string, std::string> gzip_bytes(std::string_view bytes) {
  Writer w;
  archive_write_add_filter_gzip(w.a);
  // The raw format stores only the entry's body, so the result is a plain gzip stream without a
  // tar header.
  archive_write_set_format_raw(w.a);
  if (auto opened = w.open(); !opened) return std::unexpected(opened.error());
  archive_entry* entry = archive_entry_new();
  archive_entry_set_filetype(entry, AE_IFREG);
  archive_entry_set_size(entry, static_cast<la_int64_t>(bytes.size()));
  if (archive_write_header(w.a, entry) != ARCHIVE_OK) {
    archive_entry_free(entry);
    return w.failed();
  }
  archive_entry_free(entry);
  if (archive_write_data(w.a, bytes.data(), bytes.size()) < 0) return w.failed();
  // Closing pushes out what the compressor still holds and the gzip trailer; without it, out would
  // be cut short.
  if (archive_write_close(w.a) != ARCHIVE_OK) return w.failed();
  return std::move(w.out);
}

std::expected<std::string, std::string> tar_gz(const std::vector<std::pair<std::string, std::string>>& files) {
  Writer w;
  archive_write_add_filter_gzip(w.a);
  archive_write_set_format_pax_restricted(w.a);
  if (auto opened = w.open(); !opened) return std::unexpected(opened.error());
  for (const auto& [name, bytes] : files) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, name.c_str());
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, 0644);
    // The size must be known before the header is written, because tar records it ahead of the
    // data.
    archive_entry_set_size(entry, static_cast<la_int64_t>(bytes.size()));
    const int head = archive_write_header(w.a, entry);
    archive_entry_free(entry);
    if (head != ARCHIVE_OK) return w.failed();
    if (archive_write_data(w.a, bytes.data(), bytes.size()) < 0) return w.failed();
  }
  if (archive_write_close(w.a) != ARCHIVE_OK) return w.failed();
  return std::move(w.out);
}

}  // namespace velmora::pack_builder
