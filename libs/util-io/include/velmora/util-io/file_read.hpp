// Reading a file whole, or its first bytes, with the system's error kept (EINTR retried).
// Writes go through atomic_write.hpp.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace velmora::util_io {

std::expected<std::string, std::error_code> read_file_bytes(const std::filesystem::path& path);
// At most `limit` bytes from the start of the file.
std::expected<std::string, std::error_code> read_file_head(const std::filesystem::path& path, std::size_t limit);

// White space trimmed at both ends (ASCII space, tab, line feed, carriage return, form feed,
// vertical tab).
std::string_view trim_ascii(std::string_view text);

}  // namespace velmora::util_io
