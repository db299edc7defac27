// Reading an installed pack's data file whole, with a bound: a damaged data folder must not make
// an engine read a file of any size into memory.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

namespace velmora::language_pack {

// The whole file; one larger than `limit` bytes is refused unread ("file larger than N bytes"),
// as is one that grew past it while read. Other failures give the system's text.
std::expected<std::string, std::string> read_pack_file(const std::filesystem::path& path, std::uint64_t limit);

}  // namespace velmora::language_pack
