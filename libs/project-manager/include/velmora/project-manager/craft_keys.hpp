// The craft keys of a story-bible entry's front matter: entry type, theme appearances and the
// methodology scaffold marker. Read here, by the store, because the index rebuild derives the
// craft rows from them; story-bible indexes a saved entry's rows from the same readers, so both
// agree on what an entry declares. Pure functions; thread-safe.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "velmora/db-index/records.hpp"
#include "velmora/document-io/yaml_value.hpp"

namespace velmora::project_manager {

using FrontMatterExtra = std::map<std::string, document_io::YamlValue>;

// The "type" value when it is a string, lowered in ASCII; empty otherwise.
std::string entry_type_of(const FrontMatterExtra& extra);

// One scene in which a theme appears, from the theme's "appears_in" list.
struct ThemeAppearance {
  std::string scene_ulid;
  std::optional<std::string> meaning;  // non-empty when present

  bool operator==(const ThemeAppearance&) const = default;
};

// The mapping items of "appears_in" whose "scene" is a node reference, in order; a scene
// listed twice appears twice (callers keep the first).
std::vector<ThemeAppearance> theme_appearances_of(const FrontMatterExtra& extra);

// What "scaffolded_by" asks of the scaffold row: a string "family:methodology" with both
// sides non-empty sets it; any other string leaves the row as it is; an absent or non-string
// value removes it.
struct ScaffoldMarker {
  enum class Action { set, keep, remove };
  Action action = Action::remove;
  db_index::CraftScaffold scaffold;  // set only

  bool operator==(const ScaffoldMarker&) const = default;
};
ScaffoldMarker scaffold_marker_of(const FrontMatterExtra& extra);

}  // namespace velmora::project_manager
