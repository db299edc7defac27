/*
 * Reads and writes a sorted binary table of keys and 64-bit values. open walks the bytes once and
 * builds an index of key positions and values, which get then searches by bisection without
 * copying keys. encode_key_map produces the strictly ascending order that open insists on and get
 * depends on.
 */
#include "velmora/language-pack/key_map.hpp"

#include <algorithm>
#include <cstring>

namespace velmora::language_pack {

namespace {

// The length is given because the text holds zero bytes, at which a plain literal conversion would
// end.
constexpr std::string_view kMagic("VKMAP\0\0\1", 8);

// Moves `at` forward only on success. The lowest byte comes first: 2C 01 00 00 reads as 300.
template <class T>
bool read_le(std::string_view bytes, std::size_t& at, T& out) {
  if (bytes.size() - at < sizeof(T) || at > bytes.size()) return false;
  out = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i) {
    out |= static_cast<T>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  }
  at += sizeof(T);
  return true;
}

template <class T>
void write_le(std::string& out, T value) {
  for (std::size_t i = 0; i < sizeof(T); ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

}  // namespace

std::expected<KeyMap, std::string> KeyMap::open(std::string bytes) {
  KeyMap map;
  map.bytes_ = std::move(bytes);
  const std::string_view b = map.bytes_;
  // Entry keeps key positions in 32 bits, so larger data could not be indexed.
  if (b.size() > UINT32_MAX) return std::unexpected(std::string("key map larger than 4 GiB"));
  if (b.substr(0, kMagic.size()) != kMagic) return std::unexpected(std::string("not a key map"));
  std::size_t at = kMagic.size();
  std::uint64_t count = 0;
  if (!read_le(b, at, count)) return std::unexpected(std::string("truncated header"));
  // An entry takes at least 12 bytes (length 4, value 8, empty key), so a false count is refused
  // before reserve can ask for huge memory.
  if (count > b.size() / 12) return std::unexpected(std::string("entry count beyond the data"));
  map.entries_.reserve(count);
  std::string_view previous;
  for (std::uint64_t i = 0; i < count; ++i) {
    std::uint32_t len = 0;
    if (!read_le(b, at, len) || b.size() - at < len) return std::unexpected("truncated entry " + std::to_string(i));
    const std::string_view key = b.substr(at, len);
    const auto key_at = static_cast<std::uint32_t>(at);
    at += len;
    std::uint64_t value = 0;
    if (!read_le(b, at, value)) return std::unexpected("truncated entry " + std::to_string(i));
    // The first entry has no predecessor, so an empty key is allowed there. A repeated key fails
    // as well, being not strictly greater.
    if (i > 0 && !(previous < key)) return std::unexpected("keys out of order at entry " + std::to_string(i));
    previous = key;
    // The index holds offsets, not pointers, so it stays valid when the map and its string are
    // moved.
    map.entries_.push_back({key_at, len, value});
  }
  if (at != b.size()) return std::unexpected(std::string("trailing bytes after the entries"));
  return map;
}

std::optional<std::uint64_t> KeyMap::get(std::string_view key) const {
  const std::string_view b = bytes_;
  auto it = std::lower_bound(entries_.begin(), entries_.end(), key, [&](const Entry& e, std::string_view k) {
    return b.substr(e.key_at, e.key_len) < k;
  });
  // lower_bound gives the first key not less than the one sought, which may be a different key or
  // the end.
  if (it == entries_.end() || b.substr(it->key_at, it->key_len) != key) return std::nullopt;
  return it->value;
}

std::string encode_key_map(std::vector<std::pair<std::string, std::uint64_t>> entries) {
  // Stability keeps equal keys in input order, and unique keeps the first of each run: b=1, a=2,
  // b=3 becomes a=2, b=1.
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  entries.erase(std::unique(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
                entries.end());
  std::string out(kMagic);
  write_le<std::uint64_t>(out, entries.size());
  for (const auto& [key, value] : entries) {
    write_le<std::uint32_t>(out, static_cast<std::uint32_t>(key.size()));
    out += key;
    write_le<std::uint64_t>(out, value);
  }
  return out;
}

}  // namespace velmora::language_pack
