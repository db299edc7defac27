/*
 * Reads typed values out of the extra front matter keys of a document: its type, the scenes a
 * theme appears in and the marker of a scaffold. Missing or wrongly shaped values never raise an
 * error; they give an empty result, are skipped or select an action.
 */
#include <cstddef>
#include <string>

#include "velmora/project-manager/craft_keys.hpp"

#include "velmora/document-io/story_keys.hpp"

namespace velmora::project_manager {
namespace {

const document_io::YamlValue* find_key(const FrontMatterExtra& extra, const std::string& key) {
  const auto it = extra.find(key);
  return it == extra.end() ? nullptr : &it->second.untagged();
}

}  // namespace

std::string entry_type_of(const FrontMatterExtra& extra) {
  const auto* value = find_key(extra, "type");
  const std::string* text = value ? value->as_string() : nullptr;
  if (!text) return {};
  std::string lowered = *text;
  for (char& c : lowered) {
    // Only ASCII letters are lowered, so the bytes of other UTF-8 characters stay intact.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lowered;
}

std::vector<ThemeAppearance> theme_appearances_of(const FrontMatterExtra& extra) {
  std::vector<ThemeAppearance> found;
  const auto* list = find_key(extra, "appears_in");
  const auto* items = list ? list->as_sequence() : nullptr;
  if (!items) return found;
  for (const auto& item : *items) {
    // An item counts if it is a mapping whose scene holds a wiki link; others are passed over. The
    // meaning is optional, and an empty one is treated as absent.
    if (!item.untagged().as_mapping()) continue;
    const auto* scene = item.find("scene");
    if (!scene) continue;
    auto scene_ulid = document_io::extract_wiki_link_markers(*scene);
    if (!scene_ulid) continue;
    ThemeAppearance appearance{std::move(*scene_ulid), std::nullopt};
    if (const auto* meaning = item.find("meaning")) {
      const std::string* text = meaning->untagged().as_string();
      if (text && !text->empty()) appearance.meaning = *text;
    }
    found.push_back(std::move(appearance));
  }
  return found;
}

ScaffoldMarker scaffold_marker_of(const FrontMatterExtra& extra) {
  const auto* value = find_key(extra, "scaffolded_by");
  const std::string* text = value ? value->as_string() : nullptr;
  if (!text) return {ScaffoldMarker::Action::remove, {}};
  const std::size_t colon = text->find(':');
  // Both sides of the first colon must be non-empty. "a:b:c" splits into "a" and "b:c", while "a",
  // ":b" and "a:" give keep. An absent or non-text value has already given remove.
  if (colon == std::string::npos || colon == 0 || colon + 1 == text->size()) {
    return {ScaffoldMarker::Action::keep, {}};
  }
  return {ScaffoldMarker::Action::set, {text->substr(0, colon), text->substr(colon + 1)}};
}

}  // namespace velmora::project_manager
