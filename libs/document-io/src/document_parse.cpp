#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <set>

#include "known_keys.hpp"
#include "velmora/document-io/document.hpp"
#include "velmora/document-io/front_matter_scan.hpp"
#include "velmora/util-io/content_hash.hpp"
#include "velmora/util-io/ulid.hpp"
#include "velmora/util-io/utf8.hpp"
#include "yaml_reader.hpp"

namespace velmora::document_io {
namespace {

using detail::RawNode;

constexpr std::string_view kOpening = "---\n";
// The YAML text starts on the file's second line; messages count lines of the file.
constexpr std::size_t kYamlFirstLine = 2;

struct FrontMatterSplit {
  std::string_view yaml;
  std::string_view body;
};

std::string at(const RawNode& node) {
  return fmt::format("at line {} column {}", node.mark.line, node.mark.column);
}

std::string shown(const RawNode& node) {
  return node.plain ? node.text : fmt::format("\"{}\"", node.text);
}

bool is_null(const RawNode& node) {
  return node.kind == RawNode::Kind::Scalar && node.plain && detail::is_null_plain(node.text);
}

// Known texts accept any scalar as its text, so that "status: 2" or "label: yes" keep the
// writer's characters.
std::expected<std::optional<std::string>, std::string> text_field(std::string_view key,
                                                                 const RawNode& node) {
  if (node.kind != RawNode::Kind::Scalar) {
    return std::unexpected(fmt::format("invalid type for `{}`: expected a text, found {} {}", key,
                                       detail::describe_kind(node), at(node)));
  }
  if (is_null(node)) return std::nullopt;
  return node.text;
}

std::expected<std::vector<std::string>, std::string> keywords_field(const RawNode& node) {
  std::vector<std::string> out;
  if (is_null(node)) return out;
  if (node.kind != RawNode::Kind::Sequence) {
    return std::unexpected(
        fmt::format("invalid type for `keywords`: expected a sequence of texts, found {} {}",
                    detail::describe_kind(node), at(node)));
  }
  for (const auto& item : node.items) {
    if (item.kind != RawNode::Kind::Scalar || is_null(item)) {
      return std::unexpected(
          fmt::format("invalid type for an item of `keywords`: expected a text, found {} {}",
                      detail::describe_kind(item), at(item)));
    }
    out.push_back(item.text);
  }
  return out;
}

std::expected<std::optional<std::uint32_t>, std::string> target_field(const RawNode& node) {
  if (is_null(node)) return std::nullopt;
  if (node.kind != RawNode::Kind::Scalar) {
    return std::unexpected(fmt::format(
        "invalid type for `target`: expected an unsigned 32-bit integer, found {} {}",
        detail::describe_kind(node), at(node)));
  }
  if (node.plain) {
    if (auto n = detail::core_number(node.text)) {
      const auto* u = std::get_if<std::uint64_t>(&n->value);
      if (u != nullptr && *u <= std::numeric_limits<std::uint32_t>::max()) {
        return static_cast<std::uint32_t>(*u);
      }
    }
  }
  return std::unexpected(
      fmt::format("invalid value for `target`: expected an unsigned 32-bit integer, found {} {}",
                  shown(node), at(node)));
}

// Lenient by design: entries that cannot be counts are dropped, never an error.
RevisionVector rev_field(const RawNode& node) {
  RevisionVector rev;
  const YamlValue value = detail::to_yaml_value(node);
  const auto* map = value.untagged().as_mapping();
  if (map == nullptr) return rev;
  for (const auto& entry : *map) {
    const YamlValue& k = entry.key.untagged();
    std::string key;
    if (const auto* s = k.as_string()) {
      key = *s;
    } else if (const auto* b = k.as_bool()) {
      key = *b ? "true" : "false";
    } else if (const auto* n = k.as_number()) {
      key = n->text();
    } else {
      continue;
    }
    const auto* count = entry.value.untagged().as_number();
    if (count == nullptr) continue;
    const auto* u = std::get_if<std::uint64_t>(&count->value);
    if (u == nullptr || *u == 0) continue;
    rev[key] = *u;
  }
  return rev;
}

std::size_t start_of_line(std::string_view text, std::size_t pos) {
  while (pos > 0 && text[pos - 1] != '\n') --pos;
  return pos;
}

// Just past the line break that ends the line holding `pos`; `pos` itself when a line starts there.
std::size_t end_of_line(std::string_view text, std::size_t pos) {
  if (pos > 0 && pos <= text.size() && text[pos - 1] == '\n') return pos;
  const std::size_t nl = text.find('\n', pos);
  return nl == std::string_view::npos ? text.size() : nl + 1;
}

bool is_comment_line(std::string_view line) {
  const std::size_t first = line.find_first_not_of(" \t");
  return first != std::string_view::npos && line[first] == '#';
}

// The lines of one pair of a block mapping at column 0 (whose pairs each own whole lines), with
// the comment lines right above it; `floor` is where the previous pair's lines end.
std::string entry_lines(std::string_view yaml, const RawNode& key, const RawNode& value,
                        std::size_t floor) {
  const std::size_t first = start_of_line(yaml, key.start);
  if (first < floor) return {};
  const std::size_t last = end_of_line(yaml, std::max(key.end, value.end));
  std::size_t from = first;
  while (from > floor) {
    const std::size_t above = start_of_line(yaml, from - 1);
    if (!is_comment_line(yaml.substr(above, from - above))) break;
    from = above;
  }
  return std::string(yaml.substr(from, last - from));
}

std::expected<DocumentMeta, std::string> read_front_matter(std::string_view yaml) {
  auto parsed = detail::parse_yaml(yaml, kYamlFirstLine);
  if (!parsed) return std::unexpected(parsed.error());
  DocumentMeta meta;
  if (!*parsed || is_null(**parsed)) return meta;
  const RawNode& root = **parsed;
  if (root.kind != RawNode::Kind::Mapping) {
    return std::unexpected(fmt::format("the front matter must be a mapping, found {} {}",
                                       detail::describe_kind(root), at(root)));
  }
  std::set<std::string, std::less<>> seen;
  const bool lines_alone = !root.flow && root.mark.column == 1;
  std::size_t floor = 0;
  for (std::size_t i = 0; i + 1 < root.items.size(); i += 2) {
    const RawNode& key_node = root.items[i];
    const RawNode& value = root.items[i + 1];
    if (key_node.kind != RawNode::Kind::Scalar) {
      return std::unexpected(fmt::format("a front-matter key must be a text, found {} {}",
                                         detail::describe_kind(key_node), at(key_node)));
    }
    const std::size_t entry_floor = floor;
    floor = std::max(floor, end_of_line(yaml, std::max(key_node.end, value.end)));
    const std::string& key = key_node.text;
    if (!detail::is_known_key(key)) {
      meta.extra.insert_or_assign(key, detail::to_yaml_value(value));
      meta.extra_source.insert_or_assign(
          key, ExtraEntrySource{key_node.tag, lines_alone ? entry_lines(yaml, key_node, value, entry_floor) : ""});
      continue;
    }
    if (!seen.insert(key).second) {
      return std::unexpected(fmt::format("duplicate key `{}` {}", key, at(key_node)));
    }
    if (key == "rev") {
      meta.rev = rev_field(value);
    } else if (key == "keywords") {
      auto k = keywords_field(value);
      if (!k) return std::unexpected(k.error());
      meta.keywords = std::move(*k);
    } else if (key == "target") {
      auto t = target_field(value);
      if (!t) return std::unexpected(t.error());
      meta.target = *t;
    } else {
      auto text = text_field(key, value);
      if (!text) return std::unexpected(text.error());
      // These four are written bare, where an empty text reads as absent: an empty text in any
      // other form ("", an empty block) is absent as well, so a save writes what the next one does.
      const bool written_bare = key == "language" || key == "label" || key == "status" || key == "deadline";
      if (written_bare && *text && (*text)->empty()) text->reset();
      if (key == "id") {
        meta.id = text->value_or("");
      } else if (key == "title") {
        meta.title = text->value_or("");
      } else if (key == "synopsis") {
        meta.synopsis = std::move(*text);
      } else if (key == "language") {
        meta.language = std::move(*text);
      } else if (key == "label") {
        meta.label = std::move(*text);
      } else if (key == "status") {
        meta.status = std::move(*text);
      } else if (key == "notes") {
        meta.notes = std::move(*text);
      } else if (key == "deadline") {
        meta.deadline = std::move(*text);
      }
    }
  }
  return meta;
}

// The YAML text (up to and including the LF before the closing line) and the body of a text
// whose line ends are normalised; none when it holds no front matter. Other editors may write
// a byte-order mark before the opening line, blanks after the closing "---", and may end the
// file right after the closing line. The first line after the opening one never closes.
std::optional<FrontMatterSplit> split_front_matter(std::string_view text) {
  text = util_io::without_byte_order_mark(text);
  if (!text.starts_with(kOpening)) return std::nullopt;
  const std::string_view rest = text.substr(kOpening.size());
  for (std::size_t nl = rest.find('\n'); nl != std::string_view::npos;) {
    const std::size_t start = nl + 1;
    nl = rest.find('\n', start);
    if (!is_front_matter_close(rest.substr(start, nl - start))) continue;
    std::string_view body = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
    if (body.starts_with('\n')) body.remove_prefix(1);
    return FrontMatterSplit{rest.substr(0, start), body};
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> detail::unreadable_front_matter(std::string_view text) {
  const auto split = split_front_matter(text);
  if (!split) return std::nullopt;
  auto meta = read_front_matter(split->yaml);
  if (meta) return std::nullopt;
  return std::move(meta.error());
}

std::expected<Document, DocumentError> parse_document_text(std::string_view bytes,
                                                           const std::filesystem::path& source) {
  Document doc;
  doc.content_hash = util_io::content_hash(bytes);
  if (!util_io::is_valid_utf8(bytes)) return std::unexpected(DocumentError::invalid_utf8(source));
  // Most files have no CR: they are read in place rather than copied.
  std::string normalized;
  std::string_view view = bytes;
  if (bytes.find('\r') != std::string_view::npos) {
    normalized = normalize_line_endings(bytes);
    view = normalized;
  }

  if (const auto split = split_front_matter(view)) {
    auto meta = read_front_matter(split->yaml);
    if (!meta) return std::unexpected(DocumentError::yaml(std::move(meta.error())));
    doc.meta = std::move(*meta);
    doc.body = std::string(split->body);
    if (doc.meta.id.empty()) doc.meta.id = util_io::new_ulid();
    return doc;
  }
  doc.meta.id = util_io::new_ulid();
  doc.body = std::string(view);
  return doc;
}

}  // namespace velmora::document_io
