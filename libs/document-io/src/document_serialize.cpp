/*
 * Writes a DocumentMeta and a body as the text of a document: a front matter between two `---`
 * lines, then the body. Known fields come first in a fixed order, each under the comments kept for
 * it, then the extra entries, then the trailing comments. An extra entry reuses its source lines
 * while they still read as its current value, and is written anew otherwise. The content hash is
 * taken over this same text without the rev, so a change to the output format also changes hashes.
 */
#include <fmt/format.h>

#include "velmora/document-io/document.hpp"
#include "velmora/util-io/content_hash.hpp"
#include "known_keys.hpp"
#include "yaml_reader.hpp"
#include "yaml_writer.hpp"

namespace velmora::document_io {

std::string normalize_line_endings(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Copied a run at a time: a body has few or no CRs.
  for (std::size_t cr = text.find('\r'); cr != std::string_view::npos; cr = text.find('\r')) {
    out.append(text.substr(0, cr));
    out += '\n';
    // CR LF is dropped as two bytes and a lone CR as one, so "a\r\nb\rc" gives "a\nb\nc". The
    // bounds test covers a CR that ends the text.
    text.remove_prefix(cr + (cr + 1 < text.size() && text[cr + 1] == '\n' ? 2 : 1));
  }
  out.append(text);
  return out;
}

namespace {

// Comment lines, the first one set at column 0 after a block text that an indented line would
// continue.
void append_comments(std::string& out, std::string_view lines, bool after_block_text) {
  if (lines.empty()) return;
  // When the text is nothing but blanks the search gives npos, which the min turns into the full
  // length.
  if (after_block_text) lines.remove_prefix(std::min(lines.find_first_not_of(" \t"), lines.size()));
  out.append(lines);
}

}  // namespace

std::string serialize_document(const DocumentMeta& meta, std::string_view body) {
  std::string out;
  out.reserve(body.size() + 256);
  const auto& known_comments = meta.comments.above_known;
  auto comments_of = [&](std::string_view key) {
    if (known_comments.empty()) return;
    if (const auto it = known_comments.find(key); it != known_comments.end()) append_comments(out, it->second, false);
  };
  out += "---\n";
  comments_of("id");
  out += "id: ";
  detail::append_plain_text(out, meta.id);
  out += '\n';
  if (!meta.rev.empty()) {
    comments_of("rev");
    out += "rev: {";
    bool first = true;
    for (const auto& [installation, count] : meta.rev) {
      if (!first) out += ", ";
      first = false;
      // An empty plain scalar reads as null in YAML, so an empty name is written as a quoted empty
      // string.
      if (installation.empty()) {
        out += "\"\"";
      } else {
        detail::append_plain_text(out, installation, /*flow=*/true);
      }
      out += fmt::format(": {}", count);
    }
    out += "}\n";
  }
  if (!meta.title.empty()) {
    comments_of("title");
    out += "title: ";
    detail::append_quoted(out, meta.title);
    out += '\n';
  }
  auto quoted_line = [&](std::string_view key, const std::optional<std::string>& value) {
    if (!value) return;
    // `key` carries its ": " for output; without those two characters it is the name the comments
    // are stored under, so "synopsis: " looks up "synopsis".
    comments_of(key.substr(0, key.size() - 2));
    out += key;
    detail::append_quoted(out, *value);
    out += '\n';
  };
  auto plain_line = [&](std::string_view key, const std::optional<std::string>& value) {
    if (!value) return;
    comments_of(key.substr(0, key.size() - 2));
    out += key;
    detail::append_plain_text(out, *value);
    out += '\n';
  };
  quoted_line("synopsis: ", meta.synopsis);
  plain_line("language: ", meta.language);
  plain_line("label: ", meta.label);
  plain_line("status: ", meta.status);
  quoted_line("notes: ", meta.notes);
  if (!meta.keywords.empty()) {
    comments_of("keywords");
    out += "keywords:\n";
    for (const auto& keyword : meta.keywords) {
      out += "  - ";
      detail::append_quoted(out, keyword);
      out += '\n';
    }
  }
  if (meta.target) {
    comments_of("target");
    out += fmt::format("target: {}\n", *meta.target);
  }
  plain_line("deadline: ", meta.deadline);
  // Whether the lines written last end in a block text.
  bool after_block_text = false;
  for (const auto& [key, value] : meta.extra) {
    // A second line for a known key would make the file unreadable.
    if (detail::is_known_key(key)) continue;
    const auto source = meta.extra_source.find(key);
    if (source == meta.extra_source.end()) {
      detail::append_entry(out, key, value);
      after_block_text = false;
      continue;
    }
    const ExtraEntrySource& lines = source->second;
    append_comments(out, lines.comments, after_block_text);
    // Lines nobody changed are written as the writer left them.
    if (detail::entry_text_reads_as(lines.text, key, lines.key_tag, value)) {
      out += lines.text;
      if (out.back() != '\n') out += '\n';
      after_block_text = lines.ends_in_block_text;
      continue;
    }
    // Else the comments that stood in them go above the entry's new lines.
    append_comments(out, lines.inner_comments, after_block_text && lines.comments.empty());
    detail::append_entry(out, key, value, lines.key_tag);
    after_block_text = false;
  }
  append_comments(out, meta.comments.trailing, after_block_text);
  out += "---\n";

  std::string normalized = normalize_line_endings(body);
  // Leading line breaks of the body give way to a single blank line: "\n\nHi" is written as
  // "\nHi\n" after the closing line. A body of line breaks alone writes nothing.
  const std::size_t start = normalized.find_first_not_of('\n');
  if (start != std::string::npos) {
    out += '\n';
    out.append(normalized, start, std::string::npos);
    if (out.back() != '\n') out += '\n';
  }
  return out;
}

// Clearing the rev in a copy leaves out its line and the comments above it, so documents that
// differ only there hash alike.
std::string content_hash_without_rev(const DocumentMeta& meta, std::string_view body) {
  DocumentMeta copy = meta;
  copy.rev.clear();
  return util_io::content_hash(serialize_document(copy, body));
}

}  // namespace velmora::document_io
