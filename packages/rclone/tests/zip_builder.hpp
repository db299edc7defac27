// Builds a ZIP archive in memory (entries stored, not compressed) for the provisioning tests.
#pragma once

#include <archive.h>
#include <archive_entry.h>

#include <string>
#include <utility>
#include <vector>

namespace velmora::rclone::testing {

// Every file entry gets `mode` (made on Unix). The `links` (name, target) come first, as
// symbolic links.
inline std::string zip_of(const std::vector<std::pair<std::string, std::string>>& entries, int mode = 0755,
                          const std::vector<std::pair<std::string, std::string>>& links = {}) {
  // The write callback appends to this string through its address, so it must stay in place until
  // the archive is closed.
  std::string out;
  archive* a = archive_write_new();
  archive_write_set_format_zip(a);
  archive_write_set_options(a, "zip:compression=store");
  archive_write_open(
      a, &out, nullptr,
      [](archive*, void* user, const void* buf, size_t n) -> la_ssize_t {
        static_cast<std::string*>(user)->append(static_cast<const char*>(buf), n);
        // Returning the full count tells libarchive that the whole block was taken; a smaller
        // count would mean a partial write.
        return static_cast<la_ssize_t>(n);
      },
      nullptr);
  for (const auto& [name, target] : links) {
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, name.c_str());
    archive_entry_set_filetype(e, AE_IFLNK);
    archive_entry_set_perm(e, 0777);
    archive_entry_set_symlink(e, target.c_str());
    archive_write_header(a, e);
    archive_entry_free(e);
  }
  for (const auto& [name, bytes] : entries) {
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, name.c_str());
    // The trailing slash alone decides the kind: "bin/" becomes a folder with mode 0755 and size
    // 0, its bytes and `mode` ignored, while "bin/tool" becomes a regular file with `mode`.
    bool dir = name.ends_with("/");
    archive_entry_set_filetype(e, dir ? AE_IFDIR : AE_IFREG);
    archive_entry_set_perm(e, dir ? 0755 : mode);
    // The size has to be set before the header is written, because libarchive accepts entry data
    // only up to the size declared there.
    archive_entry_set_size(e, dir ? 0 : static_cast<la_int64_t>(bytes.size()));
    archive_write_header(a, e);
    if (!dir) archive_write_data(a, bytes.data(), bytes.size());
    archive_entry_free(e);
  }
  // Closing writes the ZIP's central directory through the callback, so `out` is a complete
  // archive only after this call.
  archive_write_close(a);
  archive_write_free(a);
  return out;
}

}  // namespace velmora::rclone::testing
