/*
 * Finds a ZIP's end record by scanning back from the end of the file, takes the position and
 * length of the central directory from it or from its ZIP64 counterpart, then loads that directory
 * in one read and walks its records. Each record yields a name, a symlink flag, a size and an
 * offset; local headers and file data are not read. The first malformed record ends the walk with
 * an error, so callers get the whole list or none of it.
 */
#include "zip_directory.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

namespace velmora::backup_service::detail {

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kEocd = 0x06054b50, kZip64Locator = 0x07064b50, kZip64Eocd = 0x06064b50,
                        kCentral = 0x02014b50;
constexpr std::size_t kEocdSize = 22, kCentralSize = 46;

// Builds a little-endian number from the highest byte down, so the bytes 50 4b 05 06 give
// 0x06054b50. The cast to unsigned char stops bytes of 0x80 and above from sign-extending over the
// rest. The caller must make sure that `bytes` bytes are readable at `p`.
std::uint64_t le(const char* p, int bytes) {
  std::uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(p[i]);
  return v;
}

DirectoryError not_zip(std::string text) { return DirectoryError{true, std::move(text)}; }

}  // namespace

std::expected<std::vector<DirectoryEntry>, DirectoryError> read_zip_directory(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected(DirectoryError{false, std::error_code(errno, std::generic_category()).message()});
  in.seekg(0, std::ios::end);
  const auto file_size = static_cast<std::uint64_t>(in.tellg());
  if (file_size < kEocdSize) return std::unexpected(not_zip("invalid Zip archive: could not find central directory end"));

  // The end record may be followed by a comment of up to 65535 bytes, and the ZIP64 locator (20)
  // and record (56) come before it, which makes at most 65633 bytes.
  const std::uint64_t tail_size = std::min<std::uint64_t>(file_size, kEocdSize + 0xFFFF + 20 + 56);
  std::string tail(tail_size, '\0');
  in.seekg(static_cast<std::streamoff>(file_size - tail_size));
  in.read(tail.data(), static_cast<std::streamsize>(tail_size));
  if (!in) return std::unexpected(DirectoryError{false, "could not read the archive"});

  std::size_t eocd = std::string::npos;
  // Starts at the last place where a full end record still fits, so the fixed fields read below
  // stay inside the tail. A 22-byte file tries index 0 only.
  for (std::size_t i = tail_size - kEocdSize + 1; i-- > 0;) {
    if (le(&tail[i], 4) == kEocd) {
      eocd = i;
      break;
    }
  }
  if (eocd == std::string::npos) return std::unexpected(not_zip("invalid Zip archive: could not find central directory end"));
  std::uint64_t count = le(&tail[eocd + 10], 2);
  std::uint64_t cd_size = le(&tail[eocd + 12], 4);
  std::uint64_t cd_offset = le(&tail[eocd + 16], 4);
  // A field filled with ones means the real value is in the ZIP64 record. Its locator sits
  // directly before the end record, and `eocd >= 20` keeps that subtraction from wrapping.
  if ((count == 0xFFFF || cd_offset == 0xFFFFFFFF || cd_size == 0xFFFFFFFF) && eocd >= 20 &&
      le(&tail[eocd - 20], 4) == kZip64Locator) {
    const std::uint64_t z64 = le(&tail[eocd - 20 + 8], 8);
    char rec[56];
    in.seekg(static_cast<std::streamoff>(z64));
    in.read(rec, sizeof rec);
    if (!in || le(rec, 4) != kZip64Eocd) return std::unexpected(not_zip("invalid Zip archive: bad ZIP64 directory end"));
    count = le(rec + 32, 8);
    cd_size = le(rec + 40, 8);
    cd_offset = le(rec + 48, 8);
  }
  // Written as a subtraction because `cd_offset + cd_size` could overflow with 64-bit values. It
  // also caps the allocation below at the file's size.
  if (cd_offset > file_size || cd_size > file_size - cd_offset) {
    return std::unexpected(not_zip("invalid Zip archive: central directory outside the file"));
  }
  std::string cd(cd_size, '\0');
  in.seekg(static_cast<std::streamoff>(cd_offset));
  in.read(cd.data(), static_cast<std::streamsize>(cd_size));
  if (!in) return std::unexpected(DirectoryError{false, "could not read the archive"});

  std::vector<DirectoryEntry> entries;
  std::size_t pos = 0;
  // Each pass uses up at least 46 bytes, so an overstated count ends in an error once the
  // directory runs out.
  for (std::uint64_t i = 0; i < count; ++i) {
    if (cd_size - pos < kCentralSize || le(&cd[pos], 4) != kCentral) {
      return std::unexpected(not_zip("invalid Zip archive: bad central directory entry"));
    }
    const auto host = static_cast<unsigned>(le(&cd[pos + 4], 2) >> 8);
    const std::size_t name_len = le(&cd[pos + 28], 2), extra_len = le(&cd[pos + 30], 2),
                      comment_len = le(&cd[pos + 32], 2);
    const auto external = static_cast<std::uint32_t>(le(&cd[pos + 38], 4));
    // Keeps `pos` from passing `cd_size`, which the unsigned subtraction at the top of the loop
    // relies on.
    if (cd_size - pos - kCentralSize < name_len + extra_len + comment_len) {
      return std::unexpected(not_zip("invalid Zip archive: bad central directory entry"));
    }
    DirectoryEntry entry;
    entry.name = cd.substr(pos + kCentralSize, name_len);
    // Unix (3) and macOS (19) hosts keep the file type in the high half of the attributes.
    entry.symlink = (host == 3 || host == 19) && ((external >> 16) & 0170000) == 0120000;
    entry.offset = le(&cd[pos + 42], 4);
    entry.size = le(&cd[pos + 24], 4);
    if (entry.offset == 0xFFFFFFFF || entry.size == 0xFFFFFFFF) {
      // ZIP64: the extra field holds, in order, whichever of the sizes and the offset overflowed.
      const std::uint64_t usize = entry.size, csize = le(&cd[pos + 20], 4);
      std::size_t x = pos + kCentralSize + name_len;
      const std::size_t x_end = x + extra_len;
      while (x + 4 <= x_end) {
        const auto id = le(&cd[x], 2);
        const std::size_t len = le(&cd[x + 2], 2);
        if (id == 0x0001) {
          const std::size_t end = std::min(x + 4 + len, x_end);
          std::size_t field = x + 4;
          if (usize == 0xFFFFFFFF) {
            // When the field is too short, the 0xFFFFFFFF placeholder stays as the size.
            if (field + 8 <= end) entry.size = le(&cd[field], 8);
            field += 8;
          }
          if (csize == 0xFFFFFFFF) field += 8;
          if (entry.offset == 0xFFFFFFFF && field + 8 <= end) entry.offset = le(&cd[field], 8);
          break;
        }
        x += 4 + len;
      }
    }
    entries.push_back(std::move(entry));
    pos += kCentralSize + name_len + extra_len + comment_len;
  }
  return entries;
}

}  // namespace velmora::backup_service::detail
