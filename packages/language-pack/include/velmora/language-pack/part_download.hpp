// One file fetched into a ".part" file beside its final name: the head's announced length, then
// every chunk hashed, counted and written as it arrives. Every download of the application's
// language data (packs and spelling dictionaries) is received through here.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "velmora/language-pack/download.hpp"
#include "velmora/language-pack/pack_error.hpp"

namespace velmora::language_pack {

struct PartProgress {
  // After the head, before the .part file is created.
  std::function<void(std::optional<std::uint64_t> total)> on_head;
  // After the chunk is hashed and written: the bytes received so far.
  std::function<void(std::string_view chunk, std::uint64_t received, std::optional<std::uint64_t> total)> on_chunk;
};

// The .part file is created or truncated (never through a link) and closed at the end; its
// digest, 64 lower-case hexadecimal characters, is the answer. Failures: the client's (http),
// the file's (io). The .part file is left where it is either way.
std::expected<std::string, PackError> download_to_part(const std::string& url, const DownloadLimits& limits,
                                                      const std::filesystem::path& part, const PartProgress& progress);

}  // namespace velmora::language_pack
