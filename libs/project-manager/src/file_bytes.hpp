// Whole-file reads and plain (non-atomic) writes for the project-manager sources, with the
// system error kept. Internal.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace velmora::project_manager::detail {

std::expected<std::string, std::error_code> read_file_bytes(const std::filesystem::path& path);
// At most `limit` bytes from the start of the file.
std::expected<std::string, std::error_code> read_file_head(const std::filesystem::path& path,
                                                           std::size_t limit);
// Creates or truncates `path` and writes `bytes`; no flush.
std::error_code write_file_plain(const std::filesystem::path& path, std::string_view bytes);
// Copies `from` to `to` (created or truncated), flushes it and answers the bytes copied.
std::expected<std::uint64_t, std::error_code> copy_file_bytes(const std::filesystem::path& from,
                                                              const std::filesystem::path& to);

// White space trimmed at both ends (ASCII space, tab, line feed, carriage return, form feed,
// vertical tab).
std::string_view trim_ascii(std::string_view text);

}  // namespace velmora::project_manager::detail
