/*
 * Escapes a text byte by byte and wraps it in double quotes.
 */
#include "debug_text.hpp"

#include <fmt/format.h>

namespace velmora::project_manager::detail {

std::string debug_quoted(std::string_view text) {
  std::string out = "\"";
  for (char ch : text) {
    // Bytes from 0x80 up would be negative in a signed char and pass for control characters below;
    // as unsigned they are copied unchanged.
    auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          out += fmt::format("\\u{{{:x}}}", c);
        } else {
          out += ch;
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace velmora::project_manager::detail
