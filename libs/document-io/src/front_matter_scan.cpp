#include "velmora/document-io/front_matter_scan.hpp"

#include "velmora/document-io/document.hpp"
#include "velmora/util-io/file_read.hpp"
#include "velmora/util-io/utf8.hpp"

namespace velmora::document_io {
namespace {

// The full reader sees the text with its line ends normalised; the scans read the bytes as they
// are, so they take CR LF and a lone CR (old Mac files) as one line break each, as it does.
std::size_t line_break_at(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return 0;
  if (text[pos] == '\n') return 1;
  if (text[pos] != '\r') return 0;
  return pos + 1 < text.size() && text[pos + 1] == '\n' ? 2 : 1;
}

std::size_t next_line_break(std::string_view text, std::size_t from) {
  const auto pos = text.find_first_of("\r\n", from);
  return pos == std::string_view::npos ? text.size() : pos;
}

}  // namespace

std::string_view file_head_text(std::string_view bytes) {
  const std::string_view head = bytes.substr(0, kFileHeadBytes);
  return head.substr(0, util_io::valid_utf8_prefix(head));
}

bool is_front_matter_close(std::string_view line) {
  return line.starts_with("---") && line.find_first_not_of(" \t", 3) == std::string_view::npos;
}

std::optional<std::string_view> front_matter_slice(std::string_view bytes) {
  const std::string_view head = util_io::without_byte_order_mark(file_head_text(bytes));
  if (!head.starts_with("---")) return std::nullopt;
  const std::size_t opening_break = line_break_at(head, 3);
  if (opening_break == 0) return std::nullopt;
  const std::string_view rest = head.substr(3 + opening_break);
  // The end of the last line that a line break completes: a front matter longer than the head
  // gives only those lines, so that no value is cut. Its first line never closes.
  std::size_t complete_end = 0;
  for (std::size_t start = 0, line = 0; start < rest.size(); ++line) {
    const std::size_t end = next_line_break(rest, start);
    if (line > 0 && is_front_matter_close(rest.substr(start, end - start))) {
      return rest.substr(0, complete_end);
    }
    if (end == rest.size()) break;
    complete_end = end;
    start = end + line_break_at(rest, end);
  }
  // A whole file that never closes its front matter has none, for the full reader too. Bytes
  // that fill the head may be all that a caller read of a longer file.
  if (bytes.size() < kFileHeadBytes) return std::nullopt;
  return rest.substr(0, complete_end);
}

namespace {

// Whether the front matter holds a "#", once its closing line is seen; none before. With
// `whole`, the bytes are the whole file and a closing line may end it without a line break.
std::optional<bool> hash_up_to_close(std::string_view bytes, bool whole) {
  const std::string_view text = util_io::without_byte_order_mark(bytes);
  if (!whole && text.size() < 4) return std::nullopt;  // the opening line not read yet
  if (!text.starts_with("---")) return false;
  const std::size_t opening_break = line_break_at(text, 3);
  if (opening_break == 0) return whole ? std::optional(false) : std::nullopt;
  const std::string_view rest = text.substr(3 + opening_break);
  bool hash = false;
  for (std::size_t start = 0, line = 0; start < rest.size(); ++line) {
    const std::size_t end = next_line_break(rest, start);
    const std::string_view content = rest.substr(start, end - start);
    if (end == rest.size() && !whole) return std::nullopt;  // a line the head may have cut
    if (line > 0 && is_front_matter_close(content)) return hash;
    hash = hash || content.find('#') != std::string_view::npos;
    if (end == rest.size()) break;
    start = end + line_break_at(rest, end);
  }
  return whole ? std::optional(false) : std::nullopt;
}

}  // namespace

bool front_matter_holds_hash(std::string_view bytes) { return *hash_up_to_close(bytes, true); }

std::optional<bool> front_matter_holds_hash_in_head(std::string_view head) { return hash_up_to_close(head, false); }

std::vector<std::string_view> text_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = next_line_break(text, start);
    lines.push_back(text.substr(start, end - start));
    if (end == text.size()) break;
    start = end + line_break_at(text, end);
  }
  return lines;
}

std::vector<std::string_view> front_matter_lines(std::string_view bytes) {
  const auto slice = front_matter_slice(bytes);
  return slice ? text_lines(*slice) : std::vector<std::string_view>{};
}

std::optional<std::string> scan_front_matter(std::string_view bytes) {
  for (const std::string_view line : front_matter_lines(bytes)) {
    if (!line.starts_with("id:")) continue;
    const std::string_view value = util_io::trim_ascii(line.substr(3));
    if (value.size() == 26) return std::string(value);
  }
  return std::nullopt;
}

std::optional<std::string> scan_front_matter_field(std::string_view bytes,
                                                   std::string_view prefix) {
  for (const std::string_view line : front_matter_lines(bytes)) {
    if (!line.starts_with(prefix)) continue;
    std::string_view value = util_io::trim_ascii(line.substr(prefix.size()));
    while (!value.empty() && value.front() == '"') value.remove_prefix(1);
    while (!value.empty() && value.back() == '"') value.remove_suffix(1);
    if (!value.empty()) return std::string(value);
  }
  return std::nullopt;
}

std::optional<std::string> quoted_scalar_text(std::string_view value) {
  if (!value.starts_with('"') || value.find_first_of("\n\r") != std::string_view::npos) return std::nullopt;
  auto document = parse_document_text("---\ntitle: " + std::string(value) + "\n---\n");
  if (!document) return std::nullopt;
  return std::move(document->meta.title);
}

}  // namespace velmora::document_io
