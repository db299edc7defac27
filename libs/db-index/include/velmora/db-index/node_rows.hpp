// Node rows of the index and their full-text bodies. Each call uses the caller's IndexDb
// (see index_db.hpp for its one-caller-at-a-time contract).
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

// The select list of every node query; a caller's own node query appends its FROM clause.
inline constexpr std::string_view kNodeSelect =
    "SELECT ulid, kind, parent_ulid, disk_path, title, synopsis, content_hash, word_count, "
    "language, label, status, order_index, entry_type, scope, section_type";

// Reads a row of kNodeSelect; a NULL scope reads as "manuscript".
std::expected<NodeRecord, DbError> read_node_record(const Row& row);

// kNodeSelect followed by `from_clause` ("FROM node WHERE …"), each row read as a NodeRecord.
std::expected<std::vector<NodeRecord>, DbError> node_records(IndexDb& db,
                                                             std::string_view from_clause,
                                                             std::span<const SqlValue> params = {});

// Story-bible entries (rows with an entry type), by title ignoring case.
std::expected<std::vector<NodeRecord>, DbError> entry_nodes(IndexDb& db);
// Rows under the top-level Trash folder, by title ignoring case.
std::expected<std::vector<NodeRecord>, DbError> trashed_nodes(IndexDb& db);

// Every row, ordered by parent and position.
std::expected<std::vector<NodeRecord>, DbError> all_nodes(IndexDb& db);
// The row at `disk_path`, or none.
std::expected<std::optional<NodeRecord>, DbError> node_by_path(IndexDb& db,
                                                               std::string_view disk_path);
// The row of `ulid`; no row is NotFound carrying the ulid.
std::expected<NodeRecord, DbError> node_by_ulid(IndexDb& db, std::string_view ulid);

// Writes `record` in a transaction of its own. Any other row holding the same disk path is
// deleted first, and with it (foreign keys) its keywords, snapshot mirrors, outgoing links,
// relationships, craft links, scaffold and full-text row; its children lose their parent.
// `created_at` keeps the first insert's value. Fails when a transaction is already open.
std::expected<void, DbError> upsert_node(IndexDb& db, const NodeRecord& record);

// upsert_node inside the transaction the caller holds: the row's writes join it, and a failed
// write is undone alone (all of it or none). Outside a transaction, a transaction of its own.
std::expected<void, DbError> upsert_node_in_transaction(IndexDb& db, const NodeRecord& record);

// Replaces the searchable body of `ulid`'s full-text row (title and synopsis come from the
// node row). Opens no transaction; without a node row nothing is written.
std::expected<void, DbError> update_fts_body(IndexDb& db, std::string_view ulid,
                                             std::string_view body);

struct FtsBody {
  std::string_view ulid;
  std::string_view body;
};

// The same rows as update_fts_body on each body in turn (row ids included), written in one
// savepoint: all or, on a failure, none. Replacing rows one after the other makes the
// full-text engine write its pending terms out at every replacement; removing every old row
// first and then adding the new ones in row id order lets it write them once.
std::expected<void, DbError> update_fts_bodies(IndexDb& db, std::span<const FtsBody> bodies);

}  // namespace velmora::db_index
