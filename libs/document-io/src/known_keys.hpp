// The front-matter keys DocumentMeta has fields for; every other key is kept in `extra`.
#pragma once

#include <array>
#include <string_view>

namespace velmora::document_io::detail {

inline constexpr std::array<std::string_view, 11> kKnownKeys = {
    "id", "rev", "title", "synopsis", "language", "label",
    "status", "notes", "keywords", "target", "deadline"};

inline bool is_known_key(std::string_view key) {
  for (auto k : kKnownKeys) {
    if (k == key) return true;
  }
  return false;
}

}  // namespace velmora::document_io::detail
