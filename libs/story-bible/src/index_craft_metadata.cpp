/*
 * Brings the index rows derived from one entry's front matter in line with that front matter.
 * Relationships are replaced for every entry, then a scene's beats or a theme's links, and last
 * the scaffold row. Each step logs its own failure and the next one still runs, so one failed
 * write does not hold back the others.
 */
#include <set>
#include <string>

#include "velmora/db-index/craft.hpp"
#include "velmora/db-index/relationships.hpp"
#include "velmora/document-io/story_keys.hpp"
#include "velmora/story-bible/craft_metadata.hpp"
#include "velmora/util-io/log.hpp"

namespace velmora::story_bible {
namespace {

using db_index::DbError;
using db_index::IndexDb;

void warn_on_failure(const std::expected<void, DbError>& done, std::string_view what,
                     std::string_view ulid) {
  if (!done) {
    util_io::log_warn(kCraftLogTarget, "index_craft_metadata: could not write the {} of {}: {}",
                      what, ulid, done.error().message());
  }
}

// Drops the number that execute returns on success, so that its result fits warn_on_failure.
std::expected<void, DbError> as_void(std::expected<std::int64_t, DbError> changed) {
  if (!changed) return std::unexpected(std::move(changed.error()));
  return {};
}

// The links are owned by the scenes, so a theme's own list is written into each scene it
// names; links of scenes it no longer names go first.
void index_theme_links(IndexDb& db, std::string_view theme_ulid, const FrontMatterExtra& extra) {
  auto cleared = as_void(db.execute(
      "DELETE FROM craft_link WHERE kind = 'theme' AND target_id = ?1", {theme_ulid}));
  warn_on_failure(cleared, "theme links", theme_ulid);
  // If the old links could not be deleted, inserting would mix them with the new ones, so the
  // theme keeps its earlier set.
  if (!cleared) return;
  std::set<std::string> seen;
  for (const auto& appearance : theme_appearances_of(extra)) {
    // The first appearance of a scene wins together with its meaning; a later duplicate is skipped
    // even if its meaning differs.
    if (!seen.insert(appearance.scene_ulid).second) continue;
    // For a scene without a node row the SELECT yields nothing, so the statement succeeds without
    // inserting and no warning is logged.
    warn_on_failure(
        as_void(db.execute(
            "INSERT OR IGNORE INTO craft_link (source_ulid, kind, target_id, meaning) "
            "SELECT ?1, 'theme', ?2, ?3 WHERE EXISTS (SELECT 1 FROM node WHERE ulid = ?1)",
            {appearance.scene_ulid, theme_ulid, appearance.meaning})),
        "theme links", theme_ulid);
  }
}

}  // namespace

void index_craft_metadata(IndexDb& db, std::string_view ulid, const FrontMatterExtra& extra) {
  std::vector<db_index::NewRelationship> relationships;
  for (auto& item : document_io::front_matter_relationships(extra)) {
    relationships.push_back({std::move(item.target), std::move(item.relationship_type),
                             std::move(item.forward_label), std::move(item.reverse_label)});
  }
  // Called with an empty list too, which is how relationships deleted from the front matter leave
  // the index.
  warn_on_failure(db_index::replace_relationships(db, ulid, relationships), "relationships", ulid);

  const std::string type = entry_type_of(extra);
  if (type == "scene") {
    const auto beats = document_io::parse_front_matter_block(extra);
    warn_on_failure(db_index::replace_fulfills(db, ulid, beats), "fulfilled beats", ulid);
  } else if (type == "theme") {
    index_theme_links(db, ulid, extra);
  }

  // An absent marker or one that is not text removes the row, while text that does not split into
  // two non-empty parts, such as "plot:", leaves the stored row as it is.
  const ScaffoldMarker marker = scaffold_marker_of(extra);
  switch (marker.action) {
    case ScaffoldMarker::Action::set:
      warn_on_failure(db_index::set_craft_scaffold(db, ulid, marker.scaffold), "scaffold", ulid);
      break;
    case ScaffoldMarker::Action::remove:
      warn_on_failure(db_index::set_craft_scaffold(db, ulid, std::nullopt), "scaffold", ulid);
      break;
    case ScaffoldMarker::Action::keep:
      break;
  }
}

}  // namespace velmora::story_bible
