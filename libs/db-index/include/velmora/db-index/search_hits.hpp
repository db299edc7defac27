// Reading full-text search results. Uses the caller's IndexDb (one caller at a time).
#pragma once

#include <expected>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "velmora/db-index/db_error.hpp"
#include "velmora/db-index/index_db.hpp"
#include "velmora/db-index/records.hpp"

namespace velmora::db_index {

// Runs the search statement `sql` and reads its rows, in order, as SearchHits. Each row has
// the columns ulid, title, disk path, snippet, rank; the snippet marks matched terms with
// U+0001 before and U+0002 after and comes back as safe HTML (see escape_snippet).
std::expected<std::vector<SearchHit>, DbError> collect_search_hits(
    IndexDb& db, std::string_view sql, std::span<const SqlValue> params);
inline std::expected<std::vector<SearchHit>, DbError> collect_search_hits(
    IndexDb& db, std::string_view sql, std::initializer_list<SqlValue> params) {
  return collect_search_hits(db, sql, std::span<const SqlValue>(params.begin(), params.size()));
}

std::expected<SearchHit, DbError> read_search_hit(const Row& row);

// U+0001 → "<b>", U+0002 → "</b>", & < > " ' → "&amp;" "&lt;" "&gt;" "&quot;" "&#39;";
// every other character unchanged.
std::string escape_snippet(std::string_view snippet);

}  // namespace velmora::db_index
