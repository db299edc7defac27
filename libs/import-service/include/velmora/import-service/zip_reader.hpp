// Reading ZIP entries by name straight from the archive file (libarchive); nothing is extracted
// to disk. Each read walks the archive's entries from the start.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "velmora/import-service/import_tree.hpp"

namespace velmora::import_service {

// No entry of a manuscript's package comes near this; a larger one (declared or as it inflates)
// is refused as too large instead of being read into memory.
inline constexpr std::uint64_t kMaxZipEntryBytes = 256ull << 20;

class ZipArchive {
 public:
  // Io when the file cannot be opened, Parse with libarchive's text when it is no ZIP archive.
  static std::expected<ZipArchive, ImportError> open(const std::filesystem::path& path);
  // The entry's bytes; none when the archive holds no entry of exactly that name; Io "File too
  // large" past kMaxZipEntryBytes.
  std::expected<std::optional<std::string>, ImportError> read(std::string_view entry) const;

 private:
  std::filesystem::path path_;
};

bool zip_has_entry(const std::filesystem::path& path, std::string_view entry);

}  // namespace velmora::import_service
