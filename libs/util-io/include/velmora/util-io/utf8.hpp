// Strict UTF-8 for every library: no overlong forms, no surrogates, nothing above U+10FFFF.
// Invalid input is handled one maximal ill-formed subsequence at a time, the unit that becomes a
// single U+FFFD in lossy text, so a path or a name reads the same in every message and reply.
// Pure functions; thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace velmora::util_io {

struct Utf8Unit {
  char32_t code_point;  // meaningless when !valid
  std::size_t length;   // bytes taken, at least 1
  bool valid;
};

// The character or ill-formed subsequence starting at `pos` (< text.size()).
Utf8Unit decode_utf8(std::string_view text, std::size_t pos);

// Appends the UTF-8 form of a scalar value (not a surrogate, at most U+10FFFF).
void append_utf8(std::string& out, char32_t code_point);

// Whether the code point has the Unicode White_Space property.
bool is_white_space(char32_t code_point);

// Copies valid sequences unchanged and replaces each ill-formed subsequence by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// The length of the longest valid UTF-8 prefix of `bytes`.
std::size_t valid_utf8_prefix(std::string_view bytes);

bool is_valid_utf8(std::string_view bytes);

// `text` without a leading UTF-8 byte-order mark, which some editors write before the front
// matter; `text` itself when it has none.
std::string_view without_byte_order_mark(std::string_view text);

// The code point at `pos` (< text.size()), advancing `pos` past it; an ill-formed subsequence
// answers U+FFFD and is stepped over whole.
char32_t next_code_point(std::string_view text, std::size_t& pos);

// `text` without the code points at either end for which `trimmed` is true. Code points are
// read as ICU reads them: an ill-formed sequence arrives as a negative value.
std::string_view trim_code_points(std::string_view text, bool (*trimmed)(std::int32_t code_point));

// A path as text for messages, names and replies: its bytes, lossy.
std::string path_display(const std::filesystem::path& path);

}  // namespace velmora::util_io
