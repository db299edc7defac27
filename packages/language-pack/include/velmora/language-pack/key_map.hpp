// The ordered key map of the lemma and rhyme packs ("<lang>.lemma.fst", "<lang>.rhyme.fst"):
// byte-string keys to unsigned 64-bit values, opened from memory and searched in place.
//
// Encoding (all integers little-endian):
//   "VKMAP\0\0\1"               8 bytes: magic and format version 1
//   count                       u64
//   count entries, keys strictly ascending by bytes:
//     key length u32, key bytes, value u64
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora::language_pack {

class KeyMap {
 public:
  // Checks the whole table once (bounds and order); the cause of a refusal as text.
  static std::expected<KeyMap, std::string> open(std::string bytes);
  std::optional<std::uint64_t> get(std::string_view key) const;
  std::size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    std::uint32_t key_at;
    std::uint32_t key_len;
    std::uint64_t value;
  };
  std::string bytes_;
  std::vector<Entry> entries_;
};

// Sorts and encodes; a repeated key keeps its first value.
std::string encode_key_map(std::vector<std::pair<std::string, std::uint64_t>> entries);

}  // namespace velmora::language_pack
