// The front-matter YAML reader over libyaml's event parser. It builds a raw node tree (scalar
// texts with their style, tags and positions) that the document reader reads its known fields
// from, and resolves raw nodes into YamlValues with the YAML 1.2 core schema, so that "yes",
// "no", "on" and "off" stay text and dates stay text.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velmora/document-io/yaml_value.hpp"

namespace velmora::document_io::detail {

struct YamlMark {
  std::size_t line = 1;    // counted in the file the YAML text came from
  std::size_t column = 1;  // in characters
};

struct RawNode {
  enum class Kind { Scalar, Sequence, Mapping };
  Kind kind = Kind::Scalar;
  std::string text;    // scalars: the value after unescaping and folding
  bool plain = false;  // scalars: written without quotes or block indicators
  bool block = false;  // scalars: written as a block text ("|" or ">")
  std::string tag;     // empty when the node has none
  std::vector<RawNode> items;  // sequences: the items; mappings: key, value, key, value, ...
  bool flow = false;   // collections: written in flow style ("[…]", "{…}")
  YamlMark mark;
  // Byte offsets in the parsed text: from the node's first character (its tag or anchor when it
  // has one) to just past its last one; a block collection ends with its last item. An alias
  // spans the alias itself.
  std::size_t start = 0;
  std::size_t end = 0;
};

// Parses one YAML document whose first line is line `first_line` of its file. No document (an
// empty or comment-only text) gives none. Errors carry a message naming line and column.
std::expected<std::optional<RawNode>, std::string> parse_yaml(std::string_view text,
                                                              std::size_t first_line);

// A plain scalar that the core schema reads as null: "", "~", "null", "Null", "NULL".
bool is_null_plain(std::string_view text);

// The core schema's integer and float forms; none for any other text.
std::optional<YamlNumber> core_number(std::string_view text);

YamlValue to_yaml_value(const RawNode& node);

// Why the reader would refuse a document text as serialize_document writes it (its front
// matter nested deeper than the reader goes, holding more values than it reads, …); none when
// it reads back.
std::optional<std::string> unreadable_front_matter(std::string_view text);

// True when `text`, the lines of one top-level front-matter entry, reads alone as the key `key`
// with the tag `key_tag` and `value`, and can stand as they are among other top-level entries
// (a block entry at column 0 that opens or closes no document).
bool entry_text_reads_as(std::string_view text, std::string_view key, std::string_view key_tag,
                         const YamlValue& value);

// "a string", "a sequence", "a mapping" (for error messages).
std::string_view describe_kind(const RawNode& node);

}  // namespace velmora::document_io::detail
