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

// A comment in the YAML text: from its "#" to the end of its line (without the line break).
struct Comment {
  std::size_t at = 0;
  std::size_t end = 0;
  std::size_t line = 0;   // where its line starts
  bool own_line = false;  // nothing but blanks before it on its line
};

using Span = std::pair<std::size_t, std::size_t>;

// The scalars' spans in the order of the text, keys included. A block text's starts on the line
// after its indicator, which may end in a comment.
void scalar_spans(std::string_view yaml, const RawNode& node, std::vector<Span>& spans) {
  if (node.kind == RawNode::Kind::Scalar) {
    const std::size_t start = node.block ? std::min(yaml.find('\n', node.start), node.end) : node.start;
    spans.emplace_back(start, node.end);
    return;
  }
  for (const auto& item : node.items) {
    // An alias of a collection carries its anchor's items, which stand earlier in the text.
    if (item.start < node.start) return;
    scalar_spans(yaml, item, spans);
  }
}

// Every comment of the text: a "#" at the start of a line or after a blank that no scalar holds.
std::vector<Comment> find_comments(std::string_view yaml, const RawNode* root) {
  std::vector<Comment> out;
  std::size_t hash = yaml.find('#');
  if (hash == std::string_view::npos) return out;
  std::vector<Span> spans;
  if (root != nullptr) scalar_spans(yaml, *root, spans);
  std::size_t span = 0;
  while (hash != std::string_view::npos) {
    while (span < spans.size() && spans[span].second <= hash) ++span;
    const bool in_value = span < spans.size() && spans[span].first <= hash;
    const bool after_blank = hash == 0 || yaml[hash - 1] == ' ' || yaml[hash - 1] == '\t' || yaml[hash - 1] == '\n';
    if (in_value || !after_blank) {
      hash = yaml.find('#', hash + 1);
      continue;
    }
    Comment c;
    c.at = hash;
    c.end = std::min(yaml.find('\n', hash), yaml.size());
    c.line = start_of_line(yaml, hash);
    c.own_line = yaml.find_first_not_of(" \t", c.line) == hash;
    out.push_back(c);
    hash = yaml.find('#', c.end);
  }
  return out;
}

constexpr std::size_t kFromHash = std::string_view::npos;

// A comment as a line of its own: when it had its line to itself, as it stood there less
// `indent` blanks (the front matter's own indentation); else, or with kFromHash, from its "#".
void append_comment_line(std::string& out, std::string_view yaml, const Comment& c, std::size_t indent) {
  std::size_t from = c.at;
  if (indent != kFromHash && c.own_line) from = std::min(c.line + indent, c.at);
  out.append(yaml.substr(from, c.end - from));
  out += '\n';
}

// The lines [first, last) of a block mapping indented by `indent` spaces, set at column 0; none
// when one of them holds text further left (it would not read the same).
std::optional<std::string> dedented(std::string_view yaml, std::size_t first, std::size_t last, std::size_t indent) {
  const std::string_view lines = yaml.substr(first, last - first);
  if (indent == 0) return std::string(lines);
  std::string out;
  out.reserve(lines.size());
  for (std::size_t at = 0; at < lines.size();) {
    const std::size_t nl = lines.find('\n', at);
    const std::size_t end = nl == std::string_view::npos ? lines.size() : nl + 1;
    const std::string_view line = lines.substr(at, end - at);
    const std::size_t blanks = std::min(line.find_first_not_of(' '), line.size());
    if (blanks >= indent) {
      out.append(line.substr(indent));
    } else if (line.find_first_not_of(" \n") == std::string_view::npos) {
      out.append(line.substr(blanks));
    } else {
      return std::nullopt;
    }
    at = end;
  }
  return out;
}

// A pair of a flow mapping written on one line as a block entry ("key: value"); none when it
// spans lines.
std::optional<std::string> flow_pair_line(std::string_view yaml, const RawNode& key, const RawNode& value) {
  if (key.end > value.start || value.start > value.end || value.end > yaml.size()) return std::nullopt;
  if (yaml.substr(key.start, value.end - key.start).find('\n') != std::string_view::npos) return std::nullopt;
  std::string out(yaml.substr(key.start, key.end - key.start));
  out += ": ";
  out.append(yaml.substr(value.start, value.end - value.start));
  out += '\n';
  return out;
}

// A block text that ends the node's lines.
bool ends_in_block_text(const RawNode& node) {
  const RawNode* last = &node;
  while (last->kind != RawNode::Kind::Scalar) {
    if (last->flow || last->items.empty()) return false;
    last = &last->items.back();
  }
  return last->block;
}

std::expected<DocumentMeta, std::string> read_front_matter(std::string_view yaml) {
  auto parsed = detail::parse_yaml(yaml, kYamlFirstLine);
  if (!parsed) return std::unexpected(parsed.error());
  DocumentMeta meta;
  const RawNode* root_node = *parsed && !is_null(**parsed) ? &**parsed : nullptr;
  const std::vector<Comment> comments = find_comments(yaml, root_node);
  std::size_t next_comment = 0;
  // The comments before `limit` not taken yet, as lines.
  auto take_comments = [&](std::size_t limit, std::string& out, std::size_t indent) {
    for (; next_comment < comments.size() && comments[next_comment].at < limit; ++next_comment) {
      append_comment_line(out, yaml, comments[next_comment], indent);
    }
  };
  if (root_node == nullptr) {
    take_comments(yaml.size(), meta.comments.trailing, 0);
    return meta;
  }
  const RawNode& root = *root_node;
  if (root.kind != RawNode::Kind::Mapping) {
    return std::unexpected(fmt::format("the front matter must be a mapping, found {} {}",
                                       detail::describe_kind(root), at(root)));
  }
  std::set<std::string, std::less<>> seen;
  // A mapping in block style: each pair owns whole lines, indented by `indent` spaces.
  const bool lines_alone = !root.flow;
  const std::size_t indent = lines_alone ? root.mark.column - 1 : kFromHash;
  auto entry_start = [&](std::size_t i) {
    return lines_alone ? start_of_line(yaml, root.items[i].start) : root.items[i].start;
  };
  std::size_t floor = 0;
  for (std::size_t i = 0; i + 1 < root.items.size(); i += 2) {
    const RawNode& key_node = root.items[i];
    const RawNode& value = root.items[i + 1];
    if (key_node.kind != RawNode::Kind::Scalar) {
      return std::unexpected(fmt::format("a front-matter key must be a text, found {} {}",
                                         detail::describe_kind(key_node), at(key_node)));
    }
    const std::size_t first = entry_start(i);
    const std::size_t last = end_of_line(yaml, std::max(key_node.end, value.end));
    // A pair that shares a line with the next one (flow style) leaves that line's later
    // comments to it; the comments after a flow mapping's end follow the last pair.
    const std::size_t own_end = i + 3 < root.items.size() ? std::min(last, entry_start(i + 2))
                                : root.flow                ? std::min(last, root.end)
                                                           : last;
    std::string above;
    take_comments(first, above, indent);
    std::string inner;
    take_comments(own_end, inner, kFromHash);
    const bool stands_alone = lines_alone && first >= floor;
    floor = std::max(floor, last);
    const std::string& key = key_node.text;
    if (!detail::is_known_key(key)) {
      meta.extra.insert_or_assign(key, detail::to_yaml_value(value));
      ExtraEntrySource source{key_node.tag, std::move(above), "", std::move(inner), false};
      if (stands_alone) {
        if (auto text = dedented(yaml, first, last, indent)) {
          source.text = std::move(*text);
          source.ends_in_block_text = ends_in_block_text(value);
        }
      } else if (!lines_alone) {
        // The comments on a flow pair's line are no part of the line it is written as.
        source.comments += source.inner_comments;
        source.inner_comments.clear();
        if (auto text = flow_pair_line(yaml, key_node, value)) source.text = std::move(*text);
      }
      meta.extra_source.insert_or_assign(key, std::move(source));
      continue;
    }
    if (!above.empty() || !inner.empty()) meta.comments.above_known[key] = above + inner;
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
  take_comments(yaml.size(), meta.comments.trailing, indent);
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
