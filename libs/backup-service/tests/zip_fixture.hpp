// A ZIP file written byte by byte, so tests can make archives no honest writer would: names
// with NUL or "..", symbolic-link entries, a wrong CRC, a size that lies. Entries are stored
// uncompressed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace velmora::backup_service::testing {

struct RawEntry {
  std::string name;
  std::string data;
  bool symlink = false;
  bool bad_crc = false;
  // The uncompressed size both headers declare, when not the data's (from 0xFFFFFFFF on, in
  // the central directory's 64-bit extra field).
  std::optional<std::uint64_t> declared_size = std::nullopt;
};

inline std::uint32_t crc32_of(const std::string& data) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : data) {
    crc ^= c;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

inline void put(std::string& out, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

inline void write_raw_zip(const std::filesystem::path& path, const std::vector<RawEntry>& entries) {
  std::string body, central;
  for (const RawEntry& e : entries) {
    const std::uint32_t crc = crc32_of(e.data) ^ (e.bad_crc ? 0x1u : 0u);
    const std::uint64_t offset = body.size();
    const std::uint64_t declared = e.declared_size.value_or(e.data.size());
    const bool zip64 = declared >= 0xFFFFFFFFu;
    put(body, 0x04034b50, 4);
    put(body, 20, 2);  // version needed
    put(body, 0, 2);   // flags
    put(body, 0, 2);   // stored
    put(body, 0, 4);   // time, date
    put(body, crc, 4);
    put(body, e.data.size(), 4);
    put(body, zip64 ? 0xFFFFFFFFu : declared, 4);
    put(body, e.name.size(), 2);
    put(body, 0, 2);
    body += e.name;
    body += e.data;

    put(central, 0x02014b50, 4);
    put(central, (3u << 8) | 20u, 2);  // made by Unix
    put(central, 20, 2);
    put(central, 0, 2);
    put(central, 0, 2);
    put(central, 0, 4);
    put(central, crc, 4);
    put(central, e.data.size(), 4);
    put(central, zip64 ? 0xFFFFFFFFu : declared, 4);
    put(central, e.name.size(), 2);
    put(central, zip64 ? 12 : 0, 2);
    put(central, 0, 2);
    put(central, 0, 2);
    put(central, 0, 2);
    const std::uint32_t mode = e.symlink ? 0120777u : (e.name.ends_with('/') ? 040755u : 0100644u);
    put(central, std::uint64_t(mode) << 16, 4);
    put(central, offset, 4);
    central += e.name;
    if (zip64) {
      put(central, 0x0001, 2);
      put(central, 8, 2);
      put(central, declared, 8);
    }
  }
  std::string out = body + central;
  put(out, 0x06054b50, 4);
  put(out, 0, 4);
  put(out, entries.size(), 2);
  put(out, entries.size(), 2);
  put(out, central.size(), 4);
  put(out, body.size(), 4);
  put(out, 0, 2);
  std::ofstream(path, std::ios::binary) << out;
}

}  // namespace velmora::backup_service::testing
