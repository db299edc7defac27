// Keywords (story-bible tags) of node rows. Uses the caller's IndexDb (one caller at a time).
#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "velmora/db-index/db_error.hpp"
#include "velmora/db-index/index_db.hpp"
#include "velmora/db-index/records.hpp"

namespace velmora::db_index {

// Replaces the keywords of `ulid` with `keywords`, stored exactly as given; repeats collapse.
// No transaction of its own: a failure part-way leaves the rows written so far.
std::expected<void, DbError> replace_keywords(IndexDb& db, std::string_view ulid,
                                              std::span<const std::string> keywords);

// Ulids of the non-trashed story-bible nodes carrying every one of `keywords` (exact match).
// No keywords: an empty list, without a query.
std::expected<std::vector<std::string>, DbError> nodes_with_all_keywords(
    IndexDb& db, std::span<const std::string> keywords);

// Keywords of the non-trashed nodes of `scope` with their counts, most used first.
std::expected<std::vector<KeywordCount>, DbError> keyword_counts(IndexDb& db,
                                                                 std::string_view scope);
std::expected<KeywordCount, DbError> read_keyword_count(const Row& row);

}  // namespace velmora::db_index
