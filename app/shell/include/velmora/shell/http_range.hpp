// Single byte ranges of the asset protocol ("bytes=a-b", "bytes=a-", "bytes=-n"), so that audio
// and video elements can seek. Several ranges in one header are served as the whole file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::shell {

struct ByteRange {
  std::uint64_t first = 0;
  std::uint64_t last = 0;  // inclusive
  std::uint64_t length() const { return last - first + 1; }
  friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

enum class RangeKind { whole, partial, unsatisfiable };

struct RangeAnswer {
  RangeKind kind = RangeKind::whole;
  ByteRange range;
};

// `header`: the Range header's value, nothing when absent; `size`: the file's size.
RangeAnswer parse_range(std::optional<std::string_view> header, std::uint64_t size);

// "bytes 0-99/1000"
std::string content_range(const ByteRange& range, std::uint64_t size);

}  // namespace velmora::shell
