// The indexing of a story-bible entry's craft and relationship rows from its front matter's
// craft keys (entry type, theme appearances, the methodology scaffold marker), whose readers
// the store owns (project-manager/craft_keys.hpp) and this header re-exports.
// index_craft_metadata uses the caller's IndexDb (one caller at a time, no transaction of its
// own).
#pragma once

#include <string_view>

#include "velmora/db-index/index_db.hpp"
#include "velmora/project-manager/craft_keys.hpp"

namespace velmora::story_bible {

inline constexpr std::string_view kCraftLogTarget = "story_bible::craft";

// The key readers belong to the store, whose index rebuild reads them too.
using project_manager::entry_type_of;
using project_manager::FrontMatterExtra;
using project_manager::scaffold_marker_of;
using project_manager::ScaffoldMarker;
using project_manager::theme_appearances_of;
using project_manager::ThemeAppearance;

// Rewrites the entry's typed relationships (all but 'fulfills'), a scene's 'fulfills' rows from
// "beats_fulfilled", a theme's appearance links in the scenes it lists (scenes without a node row
// are passed over), and the scaffold row. Failures are logged as warnings and never reported:
// these rows are derived and rebuilt from the files.
void index_craft_metadata(db_index::IndexDb& db, std::string_view ulid,
                          const FrontMatterExtra& extra);

}  // namespace velmora::story_bible
