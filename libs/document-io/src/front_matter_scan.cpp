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

std::optional<std::string_view> front_matter_slice(std::string_view bytes) {
  const std::string_view head = file_head_text(bytes);
  if (!head.starts_with("---\n")) return std::nullopt;
  const std::string_view rest = head.substr(4);
  const auto close = rest.find("\n---");
  if (close != std::string_view::npos) return rest.substr(0, close);
  // A front matter longer than the head: only its complete lines, so that no value is cut.
  const auto last_nl = rest.rfind('\n');
  if (last_nl == std::string_view::npos) return std::string_view();
  return rest.substr(0, last_nl);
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
