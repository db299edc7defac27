#include <unicode/uchar.h>

#include "velmora/compile-service/assemble.hpp"
#include "velmora/util-io/utf8.hpp"

namespace velmora::compile_service {

namespace {

// Length of the anchor marker starting at `i` ("<!--c:ID-->" or "<!--/c:ID-->"), or 0. The
// interface's ids never hold white space or angle brackets, so a comment that does (a writer's
// own "<!--c: note -->") is kept as ordinary text.
std::size_t anchor_at(std::string_view s, std::size_t i) {
  std::size_t j = i + 4;  // past "<!--"
  if (s.substr(j, 1) == "/") ++j;
  if (s.substr(j, 2) != "c:") return 0;
  j += 2;
  const std::size_t id_begin = j;
  while (j < s.size()) {
    if (s.compare(j, 3, "-->") == 0) break;
    const auto c = static_cast<unsigned char>(s[j]);
    if (c <= ' ' || c == '<' || c == '>') return 0;
    ++j;
  }
  if (j >= s.size() || j == id_begin) return 0;
  return j + 3 - i;
}

bool white_space_code_point(UChar32 c) { return c >= 0 && u_isUWhiteSpace(c); }

}  // namespace

std::string manuscript_body(std::string_view body) {
  std::string out;
  out.reserve(body.size());
  std::size_t pos = 0;
  while (pos < body.size()) {
    const auto open = body.find("<!--", pos);
    if (open == std::string_view::npos) {
      out.append(body.substr(pos));
      break;
    }
    const std::size_t anchor = anchor_at(body, open);
    out.append(body.substr(pos, open - pos));
    if (anchor == 0) {
      out.append("<!--");
      pos = open + 4;
    } else {
      pos = open + anchor;
    }
  }

  return std::string(util_io::trim_code_points(out, white_space_code_point));
}

}  // namespace velmora::compile_service
