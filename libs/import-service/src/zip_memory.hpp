// A ZIP archive held in memory (libarchive), its entries read by name. Each read walks the
// entries from the start; the bytes are borrowed and must outlive the archive.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::import_service {

inline constexpr std::string_view kEntryTooLarge = "entry too large";

class MemoryZip {
 public:
  // libarchive's text when the bytes are no ZIP archive.
  static std::expected<MemoryZip, std::string> open(std::string_view bytes);
  // The entry's bytes; none when there is no entry of exactly that name; an error text when the
  // archive or the entry does not read (a checksum mismatch included), kEntryTooLarge past
  // kMaxZipEntryBytes.
  std::expected<std::optional<std::string>, std::string> read(std::string_view name) const;

 private:
  explicit MemoryZip(std::string_view bytes) : bytes_(bytes) {}
  std::string_view bytes_;
};

}  // namespace velmora::import_service
