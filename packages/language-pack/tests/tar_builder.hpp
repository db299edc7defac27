// Builds tar.gz archives in memory for the unpacking, road and runtime-download tests.
#pragma once

#include <archive.h>
#include <archive_entry.h>

#include <string>
#include <vector>

namespace velmora::language_pack::testing {

// Content is written only for a regular file, and a link target is set only when it is not empty.
struct TarEntry {
  std::string path;
  std::string content;
  unsigned type = AE_IFREG;
  std::string link_target;
  int mode = 0;  // 0: 0755 for a folder, 0644 otherwise
};

inline std::string make_tar_gz(const std::vector<TarEntry>& entries) {
  // libarchive writes straight into this buffer, so it must not move or shrink before the close,
  // and the finished archive has to fit in 1048576 bytes.
  std::string out(1 << 20, '\0');
  size_t used = 0;
  archive* a = archive_write_new();
  archive_write_add_filter_gzip(a);
  archive_write_set_format_pax_restricted(a);
  archive_write_open_memory(a, out.data(), out.size(), &used);
  for (const auto& e : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.path.c_str());
    archive_entry_set_filetype(entry, e.type);
    archive_entry_set_perm(entry, e.mode != 0 ? e.mode : e.type == AE_IFDIR ? 0755 : 0644);
    if (!e.link_target.empty()) archive_entry_set_symlink(entry, e.link_target.c_str());
    // The size stands in the header, ahead of the data, so it must equal the bytes written below.
    archive_entry_set_size(entry, e.type == AE_IFREG ? static_cast<la_int64_t>(e.content.size()) : 0);
    archive_write_header(a, entry);
    if (e.type == AE_IFREG) archive_write_data(a, e.content.data(), e.content.size());
    archive_entry_free(entry);
  }
  // Closing flushes the compressed remainder and brings used up to date; only then can the buffer
  // be cut to length.
  archive_write_close(a);
  archive_write_free(a);
  out.resize(used);
  return out;
}

}  // namespace velmora::language_pack::testing
