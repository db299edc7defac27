// Wiki-link edges and typed relationships between story-bible entries. Uses the caller's
// IndexDb (one caller at a time).
#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "velmora/db-index/db_error.hpp"
#include "velmora/db-index/index_db.hpp"
#include "velmora/db-index/records.hpp"

namespace velmora::db_index {

// Relationships with `ulid` at either end whose two ends are indexed and not trashed, in the
// order the database yields them.
std::expected<std::vector<RelationshipRow>, DbError> relationships_of(IndexDb& db,
                                                                      std::string_view ulid);

// The first relationship of `type` between `a` and `b`, in either direction, or none.
std::expected<std::optional<RelationshipRow>, DbError> find_relationship(IndexDb& db,
                                                                         std::string_view a,
                                                                         std::string_view b,
                                                                         std::string_view type);

// Replaces every relationship from `from_ulid` except 'fulfills' ones. No transaction.
std::expected<void, DbError> replace_relationships(IndexDb& db, std::string_view from_ulid,
                                                   std::span<const NewRelationship> items);

// Replaces the 'fulfills' relationships from `from_ulid` with one per target. No transaction.
std::expected<void, DbError> replace_fulfills(IndexDb& db, std::string_view from_ulid,
                                              std::span<const std::string> targets);

std::expected<RelationshipRow, DbError> read_relationship_row(const Row& row);

// Wiki links pointing at `target_ulid` (backlinks), in the order the database yields them.
std::expected<std::vector<StoryLinkRow>, DbError> story_links_to(IndexDb& db,
                                                                 std::string_view target_ulid);
std::expected<StoryLinkRow, DbError> read_story_link_row(const Row& row);

}  // namespace velmora::db_index
