// Craft links (scene to beat, scene to theme) and the methodology scaffold of entries. Uses
// the caller's IndexDb (one caller at a time).
#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "velmora/db-index/db_error.hpp"
#include "velmora/db-index/index_db.hpp"
#include "velmora/db-index/records.hpp"

namespace velmora::db_index {

// Replaces every craft link of `source_ulid` (the scene). No transaction of its own.
std::expected<void, DbError> replace_craft_links(IndexDb& db, std::string_view source_ulid,
                                                 std::span<const CraftLink> links);

// The theme links of a non-trashed scene, in the order the database yields them.
std::expected<std::vector<ThemeLink>, DbError> craft_links_of(IndexDb& db,
                                                              std::string_view scene_ulid);

// Scenes (non-trashed) in which the theme `theme_ulid` appears, by title ignoring case.
std::expected<std::vector<ThemeAppearanceRow>, DbError> theme_appearances(
    IndexDb& db, std::string_view theme_ulid);
std::expected<ThemeAppearanceRow, DbError> read_theme_appearance_row(const Row& row);

// Records the scaffold of `node_ulid`, or removes it when `scaffold` is none.
std::expected<void, DbError> set_craft_scaffold(IndexDb& db, std::string_view node_ulid,
                                                const std::optional<CraftScaffold>& scaffold);

// Per family, ordered by family, the methodology of its most recently created non-trashed
// scaffolded entry (one of them when several were created in the same second).
std::expected<std::vector<AppliedMethodology>, DbError> applied_methodologies(IndexDb& db);

}  // namespace velmora::db_index
