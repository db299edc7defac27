#include "velmora/db-index/node_rows.hpp"

#include <string>

#include "row_reading.hpp"

namespace velmora::db_index {

namespace {

std::string node_query(std::string_view from_clause) {
  std::string sql(kNodeSelect);
  sql += ' ';
  sql += from_clause;
  return sql;
}

const std::string& select_by_path() {
  static const std::string sql = node_query("FROM node WHERE disk_path = ?1");
  return sql;
}

const std::string& select_by_ulid() {
  static const std::string sql = node_query("FROM node WHERE ulid = ?1");
  return sql;
}

constexpr std::string_view kDeletePathHolder = "DELETE FROM node WHERE disk_path = ?1 AND ulid <> ?2";

constexpr std::string_view kUpsertNode =
    "INSERT INTO node (ulid, kind, parent_ulid, disk_path, title, synopsis, content_hash, "
    "word_count, language, label, status, order_index, entry_type, scope, section_type, "
    "updated_at) VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15,"
    "strftime('%Y-%m-%dT%H:%M:%SZ','now')) ON CONFLICT(ulid) DO UPDATE SET "
    "kind = excluded.kind, parent_ulid = excluded.parent_ulid, disk_path = excluded.disk_path, "
    "title = excluded.title, synopsis = excluded.synopsis, content_hash = excluded.content_hash, "
    "word_count = excluded.word_count, language = excluded.language, label = excluded.label, "
    "status = excluded.status, order_index = excluded.order_index, "
    "entry_type = excluded.entry_type, scope = excluded.scope, "
    "section_type = excluded.section_type, "
    "updated_at = strftime('%Y-%m-%dT%H:%M:%SZ','now')";

// The first full-text row of the ulid, found through idx_doc_fts_ulid on the content table
// rather than by a scan of doc_fts, whose ulid column cannot be indexed.
constexpr std::string_view kDeleteFtsRow =
    "DELETE FROM doc_fts WHERE rowid = (SELECT id FROM doc_fts_content WHERE c0 = ?1 ORDER BY "
    "id LIMIT 1)";
constexpr std::string_view kInsertFtsRow =
    "INSERT INTO doc_fts(ulid, title, synopsis, body) SELECT ulid, title, synopsis, ?1 FROM node "
    "WHERE ulid = ?2";

std::expected<void, DbError> write_node(IndexDb& db, const NodeRecord& r) {
  if (auto done = db.execute(kDeletePathHolder, {r.disk_path, r.ulid}); !done) {
    return std::unexpected(std::move(done.error()));
  }
  auto done = db.execute(
      kUpsertNode, {r.ulid, r.kind, r.parent_ulid, r.disk_path, r.title, r.synopsis,
                    r.content_hash, r.word_count, r.language, r.label, r.status, r.order_index,
                    r.entry_type, r.scope, r.section_type});
  if (!done) return std::unexpected(std::move(done.error()));
  return {};
}

}  // namespace

std::expected<NodeRecord, DbError> read_node_record(const Row& row) {
  NodeRecord r;
  VELMORA_DB_TRY(ulid, row.text(0));
  VELMORA_DB_TRY(kind, row.text(1));
  VELMORA_DB_TRY(parent_ulid, row.optional_text(2));
  VELMORA_DB_TRY(disk_path, row.text(3));
  VELMORA_DB_TRY(title, row.text(4));
  VELMORA_DB_TRY(synopsis, row.optional_text(5));
  VELMORA_DB_TRY(content_hash, row.text(6));
  VELMORA_DB_TRY(word_count, row.integer(7));
  VELMORA_DB_TRY(language, row.optional_text(8));
  VELMORA_DB_TRY(label, row.optional_text(9));
  VELMORA_DB_TRY(status, row.optional_text(10));
  VELMORA_DB_TRY(order_index, row.integer(11));
  VELMORA_DB_TRY(entry_type, row.optional_text(12));
  VELMORA_DB_TRY(scope, row.optional_text(13));
  VELMORA_DB_TRY(section_type, row.optional_text(14));
  r.ulid = std::move(ulid);
  r.kind = std::move(kind);
  r.parent_ulid = std::move(parent_ulid);
  r.disk_path = std::move(disk_path);
  r.title = std::move(title);
  r.synopsis = std::move(synopsis);
  r.content_hash = std::move(content_hash);
  r.word_count = word_count;
  r.language = std::move(language);
  r.label = std::move(label);
  r.status = std::move(status);
  r.order_index = order_index;
  r.entry_type = std::move(entry_type);
  r.scope = scope ? std::move(*scope) : std::string("manuscript");
  r.section_type = std::move(section_type);
  return r;
}

std::expected<std::vector<NodeRecord>, DbError> node_records(IndexDb& db,
                                                             std::string_view from_clause,
                                                             std::span<const SqlValue> params) {
  return query_rows(db, node_query(from_clause), params, read_node_record);
}

std::expected<std::vector<NodeRecord>, DbError> all_nodes(IndexDb& db) {
  return node_records(db, "FROM node ORDER BY parent_ulid, order_index");
}

std::expected<std::vector<NodeRecord>, DbError> entry_nodes(IndexDb& db) {
  return node_records(db, "FROM node WHERE entry_type IS NOT NULL ORDER BY title COLLATE NOCASE");
}

std::expected<std::vector<NodeRecord>, DbError> trashed_nodes(IndexDb& db) {
  return node_records(db, "FROM node WHERE disk_path LIKE 'Trash/%' ORDER BY title COLLATE NOCASE");
}

std::expected<std::optional<NodeRecord>, DbError> node_by_path(IndexDb& db,
                                                               std::string_view disk_path) {
  VELMORA_DB_TRY(rows, query_rows(db, select_by_path(), {disk_path}, read_node_record));
  if (rows.empty()) return std::optional<NodeRecord>{};
  return std::optional<NodeRecord>(std::move(rows.front()));
}

std::expected<NodeRecord, DbError> node_by_ulid(IndexDb& db, std::string_view ulid) {
  VELMORA_DB_TRY(rows, query_rows(db, select_by_ulid(), {ulid}, read_node_record));
  if (rows.empty()) return std::unexpected(DbError::not_found(std::string(ulid)));
  return std::move(rows.front());
}

std::expected<void, DbError> upsert_node(IndexDb& db, const NodeRecord& record) {
  if (auto begun = db.execute("BEGIN"); !begun) return std::unexpected(std::move(begun.error()));
  auto written = write_node(db, record);
  if (written) {
    if (auto committed = db.execute("COMMIT"); committed) return {};
    else written = std::unexpected(std::move(committed.error()));
  }
  // A COMMIT refused (e.g. busy) leaves the transaction open; roll it back like any failure.
  (void)db.execute("ROLLBACK");
  return written;
}

// The delete and the insert share one savepoint: one commit instead of two on the save path,
// and a failed insert keeps the old body rather than leaving the node without searchable text.
std::expected<void, DbError> update_fts_body(IndexDb& db, std::string_view ulid,
                                             std::string_view body) {
  if (auto begun = db.execute_batch("SAVEPOINT update_fts_body"); !begun) {
    return std::unexpected(std::move(begun.error()));
  }
  auto steps = [&]() -> std::expected<void, DbError> {
    if (auto done = db.execute(kDeleteFtsRow, {ulid}); !done) {
      return std::unexpected(std::move(done.error()));
    }
    if (auto done = db.execute(kInsertFtsRow, {body, ulid}); !done) {
      return std::unexpected(std::move(done.error()));
    }
    return {};
  }();
  if (!steps) {
    (void)db.execute_batch("ROLLBACK TO update_fts_body; RELEASE update_fts_body");
    return steps;
  }
  if (auto released = db.execute_batch("RELEASE update_fts_body"); !released) {
    (void)db.execute_batch("ROLLBACK TO update_fts_body; RELEASE update_fts_body");
    return std::unexpected(std::move(released.error()));
  }
  return {};
}

}  // namespace velmora::db_index
