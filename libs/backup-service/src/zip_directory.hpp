// The central directory of a ZIP file read straight from its bytes, so that every entry's
// stored name (NUL bytes included, which libarchive's C strings would hide) and its Unix file
// type can be checked before anything is extracted.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace velmora::backup_service::detail {

struct DirectoryEntry {
  std::string name;  // as stored, byte for byte
  bool symlink = false;
  std::uint64_t offset = 0;  // of its local header
  std::uint64_t size = 0;    // uncompressed
};

// Io errors carry the system's text; a file that is not a ZIP archive gives `not_zip` set.
struct DirectoryError {
  bool not_zip = false;
  std::string text;
};

// In the order of the central directory.
std::expected<std::vector<DirectoryEntry>, DirectoryError> read_zip_directory(const std::filesystem::path& path);

}  // namespace velmora::backup_service::detail
