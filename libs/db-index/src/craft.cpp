/*
 * Writes and reads the craft_link and craft_scaffold tables through the caller's connection, with
 * every value bound as a parameter. The writers stop at the first failing statement and hand its
 * error back. The readers join node on the scene or entry, so rows whose node is missing or has
 * kind 'trash' drop out while the links themselves stay stored. Row readers turn each result into
 * a plain value, and column positions there must match the select lists.
 */
#include "velmora/db-index/craft.hpp"

#include "row_reading.hpp"

namespace velmora::db_index {

std::expected<void, DbError> replace_craft_links(IndexDb& db, std::string_view source_ulid,
                                                 std::span<const CraftLink> links) {
  // Clearing first means an empty `links` simply removes every link of the scene. If a later
  // insert fails, this delete and the earlier inserts stand unless the caller wraps the call, for
  // instance in in_savepoint.
  if (auto done = db.execute("DELETE FROM craft_link WHERE source_ulid = ?1", {source_ulid});
      !done) {
    return std::unexpected(std::move(done.error()));
  }
  for (const auto& link : links) {
    // OR IGNORE skips a row that would break a uniqueness rule, so a repeated link does not fail
    // the whole replacement.
    auto done = db.execute(
        "INSERT OR IGNORE INTO craft_link (source_ulid, kind, target_id, meaning) VALUES (?1, "
        "?2, ?3, ?4)",
        {source_ulid, link.kind, link.target_id, link.meaning});
    if (!done) return std::unexpected(std::move(done.error()));
  }
  return {};
}

std::expected<std::vector<ThemeLink>, DbError> craft_links_of(IndexDb& db,
                                                              std::string_view scene_ulid) {
  return query_rows(
      db,
      "SELECT cl.target_id, cl.meaning FROM craft_link cl JOIN node n ON n.ulid = cl.source_ulid "
      "WHERE cl.source_ulid = ?1 AND cl.kind = ?2 AND n.kind != 'trash'",
      {scene_ulid, "theme"}, [](const Row& row) -> std::expected<ThemeLink, DbError> {
        VELMORA_DB_TRY(target_id, row.text(0));
        VELMORA_DB_TRY(meaning, row.optional_text(1));
        return ThemeLink{std::move(target_id), std::move(meaning)};
      });
}

std::expected<ThemeAppearanceRow, DbError> read_theme_appearance_row(const Row& row) {
  VELMORA_DB_TRY(source_ulid, row.text(0));
  VELMORA_DB_TRY(title, row.text(1));
  VELMORA_DB_TRY(meaning, row.optional_text(2));
  return ThemeAppearanceRow{std::move(source_ulid), std::move(title), std::move(meaning)};
}

std::expected<std::vector<ThemeAppearanceRow>, DbError> theme_appearances(
    IndexDb& db, std::string_view theme_ulid) {
  // The trash test applies to the scene, not to the theme. NOCASE folds ASCII letters only, so
  // "École" and "école" do not compare equal.
  return query_rows(
      db,
      "SELECT cl.source_ulid, n.title, cl.meaning FROM craft_link cl JOIN node n ON n.ulid = "
      "cl.source_ulid WHERE cl.kind = 'theme' AND cl.target_id = ?1 AND n.kind != 'trash' ORDER "
      "BY n.title COLLATE NOCASE",
      {theme_ulid}, read_theme_appearance_row);
}

std::expected<void, DbError> set_craft_scaffold(IndexDb& db, std::string_view node_ulid,
                                                const std::optional<CraftScaffold>& scaffold) {
  // Recording again overwrites the entry's existing row, while removing a scaffold that was never
  // recorded changes no rows and still succeeds.
  auto done =
      scaffold
          ? db.execute("INSERT INTO craft_scaffold (node_ulid, family, methodology_id) VALUES "
                       "(?1, ?2, ?3) ON CONFLICT(node_ulid) DO UPDATE SET family = "
                       "excluded.family, methodology_id = excluded.methodology_id",
                       {node_ulid, scaffold->family, scaffold->methodology_id})
          : db.execute("DELETE FROM craft_scaffold WHERE node_ulid = ?1", {node_ulid});
  if (!done) return std::unexpected(std::move(done.error()));
  return {};
}

std::expected<std::vector<AppliedMethodology>, DbError> applied_methodologies(IndexDb& db) {
  // The subquery finds the newest creation time per family: with live plot entries created at 100
  // and 200, only the one at 200 matches. Trash is excluded inside it too, otherwise a trashed
  // newest entry would hide its whole family. GROUP BY reduces ties to one row.
  return query_rows(
      db,
      "SELECT cs.family, cs.methodology_id FROM craft_scaffold cs JOIN node n ON n.ulid = "
      "cs.node_ulid WHERE n.kind != 'trash' AND n.created_at = ( SELECT MAX(n2.created_at) FROM "
      "craft_scaffold cs2 JOIN node n2 ON n2.ulid = cs2.node_ulid WHERE cs2.family = cs.family "
      "AND n2.kind != 'trash' ) GROUP BY cs.family ORDER BY cs.family",
      {}, [](const Row& row) -> std::expected<AppliedMethodology, DbError> {
        VELMORA_DB_TRY(family, row.text(0));
        VELMORA_DB_TRY(methodology_id, row.text(1));
        return AppliedMethodology{std::move(family), std::move(methodology_id)};
      });
}

}  // namespace velmora::db_index
