// Readers of the story-bible keys in a parsed front matter's extra map: node references
// (a bare ULID or a wiki-link marker "<!--wl:ULID|text-->"), typed relationships and fulfilled
// beats. Unusable items are skipped, never an error. Pure functions; thread-safe.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velmora/document-io/document.hpp"
#include "velmora/document-io/yaml_value.hpp"

namespace velmora::document_io {

inline constexpr std::string_view kWikiLinkOpen = "<!--wl:";
inline constexpr std::string_view kWikiLinkClose = "-->";

struct FrontMatterRelationship {
  std::string target;  // node ULID
  std::string relationship_type;
  std::optional<std::string> forward_label;  // non-empty when present
  std::optional<std::string> reverse_label;  // non-empty when present

  bool operator==(const FrontMatterRelationship&) const = default;
};

// The node ULID a value refers to: a string that is a wiki-link marker whose trimmed target is
// 26 bytes, or a string of exactly 26 bytes. Tags are unwrapped first.
std::optional<std::string> extract_wiki_link_markers(const YamlValue& value);

// The extra key "relationships": one entry per usable mapping of the sequence.
std::vector<FrontMatterRelationship> front_matter_relationships(
    const std::map<std::string, YamlValue>& extra);
std::vector<FrontMatterRelationship> front_matter_relationships(const DocumentMeta& meta);

// The extra key "beats_fulfilled": the accepted references, in order.
std::vector<std::string> parse_front_matter_block(const std::map<std::string, YamlValue>& extra);
std::vector<std::string> parse_front_matter_block(const DocumentMeta& meta);

}  // namespace velmora::document_io
