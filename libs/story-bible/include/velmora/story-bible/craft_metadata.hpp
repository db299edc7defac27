// The craft keys of a story-bible entry's front matter (entry type, theme appearances, the
// methodology scaffold marker) and the indexing of an entry's craft and relationship rows from
// them. The index rebuild reads the same keys, so both agree on what an entry declares.
// Readers are pure functions; index_craft_metadata uses the caller's IndexDb (one caller at a
// time, no transaction of its own).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velmora/db-index/index_db.hpp"
#include "velmora/db-index/records.hpp"
#include "velmora/document-io/yaml_value.hpp"

namespace velmora::story_bible {

inline constexpr std::string_view kCraftLogTarget = "story_bible::craft";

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

// Rewrites the entry's typed relationships (all but 'fulfills'), a scene's 'fulfills' rows from
// "beats_fulfilled", a theme's appearance links in the scenes it lists (scenes without a node row
// are passed over), and the scaffold row. Failures are logged as warnings and never reported:
// these rows are derived and rebuilt from the files.
void index_craft_metadata(db_index::IndexDb& db, std::string_view ulid,
                          const FrontMatterExtra& extra);

}  // namespace velmora::story_bible
