/*
 * Turns the bytes of one file into a ScannedFile without touching the index. scan_file reads the
 * file once, derives the path, scope and kind, and then fills the fields that kind has: a canvas
 * is asked for its header, a document for its front matter, heading, text and tags, an image for
 * nothing more. The small helpers above it read single values and list items, and
 * body_after_front_matter cuts the front matter off the text that is to be searched.
 */
#include "index_file_scan.hpp"

#include <algorithm>

#include "velmora/binder-model/file_names.hpp"
#include "velmora/binder-model/rel_path.hpp"
#include "velmora/document-io/front_matter_scan.hpp"
#include "velmora/project-manager/paths.hpp"
#include "velmora/util-io/content_hash.hpp"
#include "velmora/util-io/text_stats.hpp"
#include "velmora/util-io/utf8.hpp"

namespace velmora::project_manager::detail {
namespace {

namespace fs = std::filesystem;

// The same unquoting as the front-matter field scan, so both read a value alike.
std::string_view unquote(std::string_view s) {
  while (!s.empty() && s.front() == '"') s.remove_prefix(1);
  while (!s.empty() && s.back() == '"') s.remove_suffix(1);
  return s;
}

// A value as the index keeps it: a double-quoted one with escapes decoded, any other unquoted.
std::string value_text(std::string_view s) {
  // Only a value with a backslash needs decoding; if that fails, the value is unquoted as it
  // stands and keeps its backslashes.
  if (s.find('\\') != std::string_view::npos) {
    if (auto text = document_io::quoted_scalar_text(s)) return std::move(*text);
  }
  return std::string(unquote(s));
}

// The first line with `key`, its value trimmed and unquoted, empty values included.
std::optional<std::string> first_field_even_empty(std::string_view bytes, std::string_view key) {
  for (const auto line : document_io::front_matter_lines(bytes)) {
    if (line.starts_with(key)) return value_text(util_io::trim_ascii(line.substr(key.size())));
  }
  return std::nullopt;
}

std::optional<std::string> first_heading(std::string_view bytes) {
  // Only the head of the file is searched, and "## Part" does not match because its second
  // character is not a space.
  for (const auto line : document_io::text_lines(document_io::file_head_text(bytes))) {
    if (line.starts_with("# ")) return std::string(util_io::trim_ascii(line.substr(2)));
  }
  return std::nullopt;
}

// A bare "-" is an empty item and lets the list go on; nullopt means the line is no item and ends
// the list. Indentation is ignored, so "  - magic" gives "magic".
std::optional<std::string> list_item(std::string_view line) {
  const std::string_view trimmed = util_io::trim_ascii(line);
  if (trimmed == "-") return std::string();
  if (!trimmed.starts_with("- ")) return std::nullopt;
  return value_text(util_io::trim_ascii(trimmed.substr(2)));
}

}  // namespace

bool is_canvas_file_name(std::string_view name) {
  // The strict comparison keeps a name that is nothing but the suffix from counting as a canvas,
  // since its stem would be empty.
  return name.size() > canvas_file_suffix.size() && name.ends_with(canvas_file_suffix);
}

bool is_bible_path(std::string_view disk_path) {
  return disk_path.size() > 10 && disk_path.starts_with("StoryBible/");
}

std::string scope_of(std::string_view disk_path) {
  return is_bible_path(disk_path) ? "bible" : "manuscript";
}

std::vector<std::string> scan_front_matter_tags(std::string_view bytes) {
  std::vector<std::string> tags;
  const auto lines = document_io::front_matter_lines(bytes);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!lines[i].starts_with("tags:")) continue;
    // A value on the key's own line is taken whole as one tag; an empty one means the items follow
    // on the next lines.
    std::string value = value_text(util_io::trim_ascii(lines[i].substr(5)));
    if (value == "[]") continue;
    if (!value.empty()) {
      tags.push_back(std::move(value));
      continue;
    }
    // Looks one line ahead and steps `i` only over items, so the line that ends the list is still
    // examined by the outer loop.
    while (i + 1 < lines.size()) {
      auto item = list_item(lines[i + 1]);
      if (!item) break;
      if (!item->empty()) tags.push_back(std::move(*item));
      ++i;
    }
  }
  return tags;
}

std::expected<ScannedFile, std::error_code> scan_file(const fs::path& root, const fs::path& file,
                                                      bool keep_bytes) {
  auto read = util_io::read_file_bytes(file);
  if (!read) return std::unexpected(read.error());
  const std::string& bytes = *read;

  ScannedFile out;
  out.abs_path = file;
  out.content_hash = util_io::content_hash(bytes);
  out.disk_path = binder_model::normalize_rel_path(root, file);
  out.scope = scope_of(out.disk_path);

  const std::string name = file.filename().string();
  std::string extension = file.extension().string();
  if (!extension.empty()) extension.erase(0, 1);
  // Tested before the extension: stem() removes one extension only and would leave "plan.flow" for
  // "plan.flow.json".
  if (is_canvas_file_name(name)) {
    out.kind = "canvas";
    out.file_stem = name.substr(0, name.size() - canvas_file_suffix.size());
    CanvasHeader header = read_canvas_header(bytes);
    out.claimed_id = std::move(header.canvas_id);
    out.title = std::move(header.name);
  } else {
    // Whatever is neither canvas nor image counts as a document, whatever its extension.
    out.kind = binder_model::is_image_extension(extension) ? "image" : "document";
    out.file_stem = file.stem().string();
  }

  if (out.kind == "document") {
    out.claimed_id = document_io::scan_front_matter(bytes);
    out.title = first_field_even_empty(bytes, "title:");
    // An empty "title:" line is still a title, so the heading is then not looked for.
    if (!out.title) out.heading = first_heading(bytes);
    out.synopsis = first_field_even_empty(bytes, "synopsis:");
    out.language = document_io::scan_front_matter_field(bytes, "language:");
    out.label = document_io::scan_front_matter_field(bytes, "label:");
    out.status = document_io::scan_front_matter_field(bytes, "status:");
    out.entry_type = document_io::scan_front_matter_field(bytes, "type:");
    // Other bytes leave the count at 0 and the body unset, so write_scanned_file writes no text
    // for them.
    if (is_valid_utf8(bytes)) {
      out.word_count = static_cast<std::int64_t>(util_io::count_words(bytes));
      out.body = std::string(body_after_front_matter(bytes));
    }
    if (out.scope == "bible") out.tags = scan_front_matter_tags(bytes);
  }
  // Has to come last: `bytes` refers to the string that is moved away here.
  if (keep_bytes) out.bytes = std::move(*read);
  return out;
}

}  // namespace velmora::project_manager::detail

namespace velmora::project_manager {

std::string_view body_after_front_matter(std::string_view text) {
  // A byte-order mark some editors write before the front matter.
  const std::string_view unmarked = util_io::without_byte_order_mark(text);
  // The opening line must be exactly "---"; with "----", or with no line break after it, the text
  // is returned as it came.
  if (!unmarked.starts_with("---") || unmarked.find_first_of("\r\n", 3) != 3) return text;
  // The same closing line as the front-matter readers. Searching from the opening line break
  // lets an empty block ("---\n---") close too.
  for (std::size_t end = 3; end < unmarked.size();) {
    // `end` sits on a line break, and "\r\n" is stepped over as one. For "---\nid: x\n---\nHi" the
    // lines tried are 4 to 9 and 10 to 13; the second closes the block and leaves "Hi".
    const std::size_t start = end + (unmarked.substr(end, 2) == "\r\n" ? 2 : 1);
    end = std::min(unmarked.find_first_of("\r\n", start), unmarked.size());
    if (!document_io::is_front_matter_close(unmarked.substr(start, end - start))) continue;
    std::string_view body = unmarked.substr(end);
    while (!body.empty() && (body.front() == '\n' || body.front() == '\r')) body.remove_prefix(1);
    return body;
  }
  // A block that is never closed is no front matter, so the whole text counts as body.
  return text;
}

}  // namespace velmora::project_manager
