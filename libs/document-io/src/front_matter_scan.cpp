#include "velmora/document-io/front_matter_scan.hpp"

#include "velmora/util-io/file_read.hpp"
#include "velmora/util-io/utf8.hpp"

namespace velmora::document_io {
namespace {

template <typename Visit>
void for_each_line(std::string_view text, Visit visit) {
  while (!text.empty()) {
    const auto nl = text.find('\n');
    const std::string_view line = text.substr(0, nl);
    if (visit(line)) return;
    if (nl == std::string_view::npos) return;
    text.remove_prefix(nl + 1);
  }
}

}  // namespace

std::string_view file_head_text(std::string_view bytes) {
  const std::string_view head = bytes.substr(0, kFileHeadBytes);
  return head.substr(0, util_io::valid_utf8_prefix(head));
}

// The full reader sees the text with its line ends normalised; this scan reads the bytes as
// they are, so it takes CR LF too, or the two would disagree on a file written on Windows.
std::optional<std::string_view> front_matter_slice(std::string_view bytes) {
  const std::string_view head = util_io::without_byte_order_mark(file_head_text(bytes));
  std::string_view rest;
  if (head.starts_with("---\n")) {
    rest = head.substr(4);
  } else if (head.starts_with("---\r\n")) {
    rest = head.substr(5);
  } else {
    return std::nullopt;
  }
  std::string_view slice;
  if (const auto close = rest.find("\n---"); close != std::string_view::npos) {
    slice = rest.substr(0, close);
  } else if (const auto last_nl = rest.rfind('\n'); last_nl != std::string_view::npos) {
    // A front matter longer than the head: only its complete lines, so that no value is cut.
    slice = rest.substr(0, last_nl);
  }
  if (slice.ends_with('\r')) slice.remove_suffix(1);
  return slice;
}

std::optional<std::string> scan_front_matter(std::string_view bytes) {
  const auto slice = front_matter_slice(bytes);
  if (!slice) return std::nullopt;
  std::optional<std::string> found;
  for_each_line(*slice, [&](std::string_view line) {
    if (!line.starts_with("id:")) return false;
    const std::string_view value = util_io::trim_ascii(line.substr(3));
    if (value.size() != 26) return false;
    found = std::string(value);
    return true;
  });
  return found;
}

std::optional<std::string> scan_front_matter_field(std::string_view bytes,
                                                   std::string_view prefix) {
  const auto slice = front_matter_slice(bytes);
  if (!slice) return std::nullopt;
  std::optional<std::string> found;
  for_each_line(*slice, [&](std::string_view line) {
    if (!line.starts_with(prefix)) return false;
    std::string_view value = util_io::trim_ascii(line.substr(prefix.size()));
    while (!value.empty() && value.front() == '"') value.remove_prefix(1);
    while (!value.empty() && value.back() == '"') value.remove_suffix(1);
    if (value.empty()) return false;
    found = std::string(value);
    return true;
  });
  return found;
}

}  // namespace velmora::document_io
