// A file fetched from a web address into memory (a background taken from the web): http and
// https only, redirects included; the whole request bounded in time and the body in size.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "velmora/command-api/command_error.hpp"

namespace velmora::command_api {

inline constexpr std::uint64_t kMaxDownloadBytes = 104857600;  // 100 MiB
inline constexpr std::chrono::milliseconds kDownloadTimeLimit{30000};

// The body of a 2xx answer to a GET of `url`. Failures: internal "download failed: {}" (no
// answer, or a scheme other than http/https), "download failed: HTTP {code} {reason}",
// "download failed while reading body: {}"; invalid_input "file too large ({} bytes, max {})"
// for an announced length above `cap` (nothing of the body is read) or more than `cap` bytes
// received.
std::expected<std::vector<std::uint8_t>, CommandError> download_url(const std::string& url,
                                                                    std::uint64_t cap = kMaxDownloadBytes,
                                                                    std::chrono::milliseconds limit = kDownloadTimeLimit);

// "Not Found" for 404; "<unknown status code>" for a number without a standard reason phrase.
std::string http_reason_phrase(long status);

}  // namespace velmora::command_api
