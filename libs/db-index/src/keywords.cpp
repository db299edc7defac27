/*
 * Replaces the keyword rows of one node and answers two lookups over them, both joined to node so
 * that trashed nodes stay out. The lookups hand query_rows a reader for each row, and failures
 * come back as DbError.
 */
#include "velmora/db-index/keywords.hpp"

#include <fmt/format.h>

#include "row_reading.hpp"

namespace velmora::db_index {

// Opens no transaction itself: a caller that needs the old keywords back after a failed insert
// must hold one.
std::expected<void, DbError> replace_keywords(IndexDb& db, std::string_view ulid,
                                              std::span<const std::string> keywords) {
  if (auto done = db.execute("DELETE FROM node_keyword WHERE node_ulid = ?1", {ulid}); !done) {
    return std::unexpected(std::move(done.error()));
  }
  for (const auto& keyword : keywords) {
    auto done = db.execute(
        "INSERT OR IGNORE INTO node_keyword (node_ulid, keyword) VALUES (?1, ?2)",
        {ulid, keyword});
    if (!done) return std::unexpected(std::move(done.error()));
  }
  return {};
}

std::expected<std::vector<std::string>, DbError> nodes_with_all_keywords(
    IndexDb& db, std::span<const std::string> keywords) {
  // No keywords means no nodes, not every node.
  if (keywords.empty()) return std::vector<std::string>{};
  std::string placeholders;
  std::vector<SqlValue> params;
  params.reserve(keywords.size() + 2);
  params.emplace_back("bible");
  params.emplace_back(static_cast<std::int64_t>(keywords.size()));
  for (std::size_t i = 0; i < keywords.size(); ++i) {
    if (i > 0) placeholders += ", ";
    // ?1 and ?2 are the scope and the count, so the first keyword is ?3; params must keep this
    // order.
    placeholders += fmt::format("?{}", i + 3);
    params.emplace_back(keywords[i]);
  }
  // IN alone accepts a node with any one keyword. With two given, ?2 is 2 and HAVING keeps only
  // nodes that matched both.
  const std::string sql = fmt::format(
      "SELECT nk.node_ulid FROM node_keyword nk JOIN node nd ON nd.ulid = nk.node_ulid "
      "WHERE nd.scope = ?1 AND nd.kind != 'trash' AND nk.keyword IN ({}) "
      "GROUP BY nk.node_ulid HAVING COUNT(DISTINCT nk.keyword) = ?2",
      placeholders);
  return query_rows(db, sql, params, [](const Row& row) { return row.text(0); });
}

// Reads by position, so it depends on the column order selected in keyword_counts.
std::expected<KeywordCount, DbError> read_keyword_count(const Row& row) {
  VELMORA_DB_TRY(keyword, row.text(0));
  VELMORA_DB_TRY(count, row.integer(1));
  return KeywordCount{std::move(keyword), count};
}

std::expected<std::vector<KeywordCount>, DbError> keyword_counts(IndexDb& db,
                                                                 std::string_view scope) {
  return query_rows(
      db,
      "SELECT nk.keyword, COUNT(*) as cnt FROM node_keyword nk JOIN node n ON n.ulid = "
      "nk.node_ulid WHERE n.scope = ?1 AND n.kind != 'trash' GROUP BY nk.keyword ORDER BY cnt "
      "DESC, nk.keyword COLLATE NOCASE",
      {scope}, read_keyword_count);
}

}  // namespace velmora::db_index
