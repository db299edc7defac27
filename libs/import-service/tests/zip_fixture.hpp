// Writes small ZIP archives for the reader tests (libarchive, stored entries in the given order).
#pragma once

#include <archive.h>
#include <archive_entry.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace velmora::import_service::testing {

// Names stored as the locale gives them, or (utf8_names) as UTF-8 and flagged so, as EPUB and
// office writers store names with accents, whatever the test process's locale.
inline void write_zip_entries(const std::filesystem::path& path,
                              const std::vector<std::pair<std::string, std::string>>& entries, bool utf8_names) {
  archive* a = archive_write_new();
  archive_write_set_format_zip(a);
  if (utf8_names) archive_write_set_options(a, "hdrcharset=UTF-8");
  archive_write_open_filename(a, path.c_str());
  for (const auto& [name, data] : entries) {
    archive_entry* e = archive_entry_new();
    if (utf8_names) archive_entry_update_pathname_utf8(e, name.c_str());
    else archive_entry_set_pathname(e, name.c_str());
    archive_entry_set_filetype(e, AE_IFREG);
    archive_entry_set_perm(e, 0644);
    archive_entry_set_size(e, static_cast<la_int64_t>(data.size()));
    archive_write_header(a, e);
    archive_write_data(a, data.data(), data.size());
    archive_entry_free(e);
  }
  archive_write_close(a);
  archive_write_free(a);
}

inline void write_zip(const std::filesystem::path& path, const std::vector<std::pair<std::string, std::string>>& entries) {
  write_zip_entries(path, entries, false);
}

inline void write_zip_utf8_names(const std::filesystem::path& path,
                                 const std::vector<std::pair<std::string, std::string>>& entries) {
  write_zip_entries(path, entries, true);
}

}  // namespace velmora::import_service::testing
