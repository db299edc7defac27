// Plain (non-atomic) writes and verified copies for the project-manager sources, with the
// system error kept; reads are util-io's (file_read.hpp). Internal.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "velmora/util-io/file_read.hpp"

namespace velmora::project_manager::detail {

// Creates or truncates `path` and writes `bytes`; no flush.
std::error_code write_file_plain(const std::filesystem::path& path, std::string_view bytes);
// Copies `from` to `to` (created or truncated), flushes it and answers the bytes copied.
std::expected<std::uint64_t, std::error_code> copy_file_bytes(const std::filesystem::path& from,
                                                              const std::filesystem::path& to);

}  // namespace velmora::project_manager::detail
