/*
 * Reads and rewrites the typed edges in story_relationship and looks up the wiki links in
 * story_link. The row readers take columns by position, so the SELECT lists and the readers must
 * change together. One node's outgoing edges are split by type between two writers, 'fulfills' on
 * one side and the rest on the other, and each deletes its own share before inserting the new one.
 * Neither opens a transaction, so a caller that needs all or nothing must hold one.
 */
#include "velmora/db-index/relationships.hpp"

#include "row_reading.hpp"

namespace velmora::db_index {

std::expected<RelationshipRow, DbError> read_relationship_row(const Row& row) {
  VELMORA_DB_TRY(id, row.integer(0));
  VELMORA_DB_TRY(from_ulid, row.text(1));
  VELMORA_DB_TRY(to_ulid, row.text(2));
  VELMORA_DB_TRY(type, row.text(3));
  VELMORA_DB_TRY(forward_label, row.optional_text(4));
  VELMORA_DB_TRY(reverse_label, row.optional_text(5));
  return RelationshipRow{id,
                         std::move(from_ulid),
                         std::move(to_ulid),
                         std::move(type),
                         std::move(forward_label),
                         std::move(reverse_label)};
}

std::expected<std::vector<RelationshipRow>, DbError> relationships_of(IndexDb& db,
                                                                      std::string_view ulid) {
  // Binding ?1 once serves both ends, so an edge is found from either side. The joins drop an edge
  // whose other end has no node row, which can happen because to_ulid has no foreign key. Trash is
  // tested by kind and by path, since a document under Trash/ can keep its own kind.
  return query_rows(
      db,
      "SELECT r.id, r.from_ulid, r.to_ulid, r.type, r.forward_label, r.reverse_label FROM "
      "story_relationship r JOIN node nf ON nf.ulid = r.from_ulid JOIN node nt ON nt.ulid = "
      "r.to_ulid WHERE (r.from_ulid = ?1 OR r.to_ulid = ?1) AND nf.kind != 'trash' AND nt.kind "
      "!= 'trash' AND nf.disk_path NOT LIKE 'Trash/%' AND nt.disk_path NOT LIKE 'Trash/%'",
      {ulid}, read_relationship_row);
}

std::expected<std::optional<RelationshipRow>, DbError> find_relationship(IndexDb& db,
                                                                         std::string_view a,
                                                                         std::string_view b,
                                                                         std::string_view type) {
  // Matches both directions, so a call with (A, B) also finds an edge stored as B to A; if both
  // are stored, either may come back. Trashed ends are not filtered out here.
  VELMORA_DB_TRY(rows, query_rows(db,
                                  "SELECT id, from_ulid, to_ulid, type, forward_label, "
                                  "reverse_label FROM story_relationship WHERE type = ?3 AND "
                                  "((from_ulid = ?1 AND to_ulid = ?2) OR (from_ulid = ?2 AND "
                                  "to_ulid = ?1)) LIMIT 1",
                                  {a, b, type}, read_relationship_row));
  // No match is a success with an empty optional, not an error.
  if (rows.empty()) return std::optional<RelationshipRow>{};
  return std::optional<RelationshipRow>(std::move(rows.front()));
}

std::expected<void, DbError> replace_relationships(IndexDb& db, std::string_view from_ulid,
                                                   std::span<const NewRelationship> items) {
  if (auto done = db.execute(
          "DELETE FROM story_relationship WHERE from_ulid = ?1 AND type != 'fulfills'",
          {from_ulid});
      !done) {
    return std::unexpected(std::move(done.error()));
  }
  for (const auto& item : items) {
    // The unique key is (from_ulid, to_ulid, type), so a second item with the same target and type
    // is skipped and the first one's labels stay. OR IGNORE does not cover foreign keys: a
    // from_ulid without a node row still fails.
    auto done = db.execute(
        "INSERT OR IGNORE INTO story_relationship (from_ulid, to_ulid, type, forward_label, "
        "reverse_label) VALUES (?1, ?2, ?3, ?4, ?5)",
        {from_ulid, item.to_ulid, item.type, item.forward_label, item.reverse_label});
    if (!done) return std::unexpected(std::move(done.error()));
  }
  return {};
}

std::expected<void, DbError> replace_fulfills(IndexDb& db, std::string_view from_ulid,
                                              std::span<const std::string> targets) {
  if (auto done = db.execute(
          "DELETE FROM story_relationship WHERE from_ulid = ?1 AND type = 'fulfills'",
          {from_ulid});
      !done) {
    return std::unexpected(std::move(done.error()));
  }
  for (const auto& target : targets) {
    auto done = db.execute(
        "INSERT OR IGNORE INTO story_relationship (from_ulid, to_ulid, type, forward_label, "
        "reverse_label) VALUES (?1, ?2, 'fulfills', NULL, NULL)",
        {from_ulid, target});
    if (!done) return std::unexpected(std::move(done.error()));
  }
  return {};
}

std::expected<StoryLinkRow, DbError> read_story_link_row(const Row& row) {
  VELMORA_DB_TRY(id, row.integer(0));
  VELMORA_DB_TRY(src_ulid, row.text(1));
  VELMORA_DB_TRY(target_ulid, row.text(2));
  VELMORA_DB_TRY(location, row.optional_text(3));
  return StoryLinkRow{id, std::move(src_ulid), std::move(target_ulid), std::move(location)};
}

std::expected<std::vector<StoryLinkRow>, DbError> story_links_to(IndexDb& db,
                                                                 std::string_view target_ulid) {
  // There is no join with node, so links from trashed sources are returned too.
  return query_rows(
      db, "SELECT id, src_ulid, target_ulid, location FROM story_link WHERE target_ulid = ?1",
      {target_ulid}, read_story_link_row);
}

}  // namespace velmora::db_index
