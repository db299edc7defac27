/*
 * Reads relationships and link targets out of the extra front-matter entries. Both lists pass
 * their targets through extract_wiki_link_markers, which takes a text of 26 bytes either bare or
 * inside link markers. An item that does not fit is skipped without an error, so the result can be
 * shorter than the list in the file, but keeps its order.
 */
#include "velmora/document-io/story_keys.hpp"

#include "velmora/util-io/file_read.hpp"

namespace velmora::document_io {
namespace {

constexpr std::size_t kUlidBytes = 26;

std::optional<std::string> non_empty_text(const YamlValue* value) {
  if (value == nullptr) return std::nullopt;
  const auto* s = value->untagged().as_string();
  if (s == nullptr || s->empty()) return std::nullopt;
  return *s;
}

// Null when the key is absent or its value is no sequence. The result points into `extra` and must
// not outlive it.
const YamlSequence* sequence_at(const std::map<std::string, YamlValue>& extra,
                                std::string_view key) {
  const auto it = extra.find(std::string(key));
  if (it == extra.end()) return nullptr;
  return it->second.untagged().as_sequence();
}

}  // namespace

std::optional<std::string> extract_wiki_link_markers(const YamlValue& value) {
  const auto* text = value.untagged().as_string();
  if (text == nullptr) return std::nullopt;
  const std::string_view s = *text;
  if (s.starts_with(kWikiLinkOpen)) {
    const std::string_view after = s.substr(kWikiLinkOpen.size());
    const auto close = after.find(kWikiLinkClose);
    if (close != std::string_view::npos) {
      const std::string_view inner = after.substr(0, close);
      // Without a '|' the search gives npos and the whole inner text is the target; with one, the
      // label after it is cut off before trimming.
      const std::string_view target = util_io::trim_ascii(inner.substr(0, inner.find('|')));
      if (target.size() == kUlidBytes) return std::string(target);
      // A closed link with a target of another length ends here and is not tried as bare text. An
      // opening marker that is never closed does go on to that test.
      return std::nullopt;
    }
  }
  if (s.size() == kUlidBytes) return std::string(s);
  return std::nullopt;
}

std::vector<FrontMatterRelationship> front_matter_relationships(
    const std::map<std::string, YamlValue>& extra) {
  std::vector<FrontMatterRelationship> out;
  const auto* items = sequence_at(extra, "relationships");
  if (items == nullptr) return out;
  for (const auto& item : *items) {
    if (item.untagged().as_mapping() == nullptr) continue;
    const YamlValue* target_value = item.find("target");
    if (target_value == nullptr) continue;
    auto target = extract_wiki_link_markers(*target_value);
    auto type = non_empty_text(item.find("type"));
    // Target and type are both required; the two labels may be missing, and an empty label counts
    // as missing.
    if (!target || !type) continue;
    out.push_back(FrontMatterRelationship{std::move(*target), std::move(*type),
                                          non_empty_text(item.find("forwardLabel")),
                                          non_empty_text(item.find("reverseLabel"))});
  }
  return out;
}

std::vector<FrontMatterRelationship> front_matter_relationships(const DocumentMeta& meta) {
  return front_matter_relationships(meta.extra);
}

// Gives the link targets listed under `beats_fulfilled`, with repeated ones kept.
std::vector<std::string> parse_front_matter_block(const std::map<std::string, YamlValue>& extra) {
  std::vector<std::string> out;
  const auto* items = sequence_at(extra, "beats_fulfilled");
  if (items == nullptr) return out;
  for (const auto& item : *items) {
    if (auto ulid = extract_wiki_link_markers(item)) out.push_back(std::move(*ulid));
  }
  return out;
}

std::vector<std::string> parse_front_matter_block(const DocumentMeta& meta) {
  return parse_front_matter_block(meta.extra);
}

}  // namespace velmora::document_io
