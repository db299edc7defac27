// UTF-8 decoding shared by the sanitiser and the path text. Invalid input is reported one
// maximal ill-formed subsequence at a time, the unit that becomes a single U+FFFD.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace velmora::binder_model::detail {

struct Utf8Unit {
  char32_t code_point;  // meaningless when !valid
  std::size_t length;   // bytes taken, at least 1
  bool valid;
};

Utf8Unit decode_utf8(std::string_view text, std::size_t pos);

// Copies valid sequences unchanged and replaces each ill-formed subsequence by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}  // namespace velmora::binder_model::detail
