// How far a download has come: bytes received and the announced exact length, if any.
#pragma once

#include <cstdint>
#include <optional>

namespace velmora::language_pack {

struct DownloadProgress {
  std::uint64_t downloaded = 0;
  std::optional<std::uint64_t> total;
  friend bool operator==(const DownloadProgress&, const DownloadProgress&) = default;
};

}  // namespace velmora::language_pack
