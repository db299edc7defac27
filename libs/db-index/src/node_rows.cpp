#include "velmora/db-index/node_rows.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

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

// The batch's own statements: a single-row insert needs no statement journal, so inside a
// transaction it does not make the full-text engine write its pending terms out first (an
// INSERT … SELECT does).
constexpr std::string_view kFirstFtsRowId =
    "SELECT id FROM doc_fts_content WHERE c0 = ?1 ORDER BY id LIMIT 1";
constexpr std::string_view kDeleteFtsRowId = "DELETE FROM doc_fts WHERE rowid = ?1";
constexpr std::string_view kLastFtsRowId = "SELECT COALESCE(MAX(id), 0) FROM doc_fts_content";
constexpr std::string_view kNodeFtsFields = "SELECT ulid, title, synopsis FROM node WHERE ulid = ?1";
constexpr std::string_view kInsertFtsRowAt =
    "INSERT INTO doc_fts(rowid, ulid, title, synopsis, body) VALUES (?1, ?2, ?3, ?4, ?5)";

struct FtsFields {
  std::string ulid;
  std::string title;
  std::optional<std::string> synopsis;
};

std::expected<std::optional<std::int64_t>, DbError> first_fts_row_id(IndexDb& db, std::string_view ulid) {
  std::optional<std::int64_t> id;
  auto done = db.for_each_row(kFirstFtsRowId, {ulid}, [&](const Row& row) -> std::expected<void, DbError> {
    VELMORA_DB_TRY(value, row.integer(0));
    id = value;
    return {};
  });
  if (!done) return std::unexpected(std::move(done.error()));
  return id;
}

std::expected<std::optional<FtsFields>, DbError> node_fts_fields(IndexDb& db, std::string_view ulid) {
  std::optional<FtsFields> fields;
  auto done = db.for_each_row(kNodeFtsFields, {ulid}, [&](const Row& row) -> std::expected<void, DbError> {
    VELMORA_DB_TRY(id, row.text(0));
    VELMORA_DB_TRY(title, row.text(1));
    VELMORA_DB_TRY(synopsis, row.optional_text(2));
    fields = FtsFields{std::move(id), std::move(title), std::move(synopsis)};
    return {};
  });
  if (!done) return std::unexpected(std::move(done.error()));
  return fields;
}

std::expected<std::int64_t, DbError> last_fts_row_id(IndexDb& db) {
  std::int64_t id = 0;
  auto done = db.for_each_row(kLastFtsRowId, {}, [&](const Row& row) -> std::expected<void, DbError> {
    VELMORA_DB_TRY(value, row.integer(0));
    id = value;
    return {};
  });
  if (!done) return std::unexpected(std::move(done.error()));
  return id;
}

// update_fts_body on each body in turn, the row ids it would give reproduced: each insert
// takes the highest row id then present plus one. Before the first insert that is the highest
// left by the deletes up to and including its own; after it, one more than the previous insert.
std::expected<void, DbError> write_fts_bodies(IndexDb& db, std::span<const FtsBody> bodies) {
  std::vector<std::optional<FtsFields>> fields;
  fields.reserve(bodies.size());
  for (const FtsBody& entry : bodies) {
    VELMORA_DB_TRY(found, node_fts_fields(db, entry.ulid));
    fields.push_back(std::move(found));
  }
  std::optional<std::int64_t> next_id;
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    VELMORA_DB_TRY(old_id, first_fts_row_id(db, bodies[i].ulid));
    if (old_id) {
      if (auto done = db.execute(kDeleteFtsRowId, {*old_id}); !done) {
        return std::unexpected(std::move(done.error()));
      }
    }
    if (!next_id && fields[i]) {
      VELMORA_DB_TRY(last, last_fts_row_id(db));
      next_id = last + 1;
    }
  }
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    if (!fields[i]) continue;
    const FtsFields& f = *fields[i];
    if (auto done = db.execute(kInsertFtsRowAt, {(*next_id)++, f.ulid, f.title, f.synopsis, bodies[i].body});
        !done) {
      return std::unexpected(std::move(done.error()));
    }
  }
  return {};
}

constexpr std::string_view kPathHeldByOther =
    "SELECT 1 FROM node WHERE disk_path = ?1 AND ulid <> ?2 LIMIT 1";

std::array<SqlValue, 15> upsert_params(const NodeRecord& r) {
  return {r.ulid,         r.kind,       r.parent_ulid, r.disk_path, r.title,
          r.synopsis,     r.content_hash, r.word_count, r.language,  r.label,
          r.status,       r.order_index, r.entry_type, r.scope,     r.section_type};
}

std::expected<void, DbError> write_node(IndexDb& db, const NodeRecord& r) {
  if (auto done = db.execute(kDeletePathHolder, {r.disk_path, r.ulid}); !done) {
    return std::unexpected(std::move(done.error()));
  }
  auto done = db.execute(kUpsertNode, upsert_params(r));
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
  // IMMEDIATE: the write lock is waited for here. A deferred transaction can be refused it at
  // once, without the busy time-out, when a read has opened it first, as the full-text table's
  // own lookups do after another connection changed the schema.
  if (auto begun = db.execute("BEGIN IMMEDIATE"); !begun) return std::unexpected(std::move(begun.error()));
  auto written = write_node(db, record);
  if (written) {
    if (auto committed = db.execute("COMMIT"); committed) return {};
    else written = std::unexpected(std::move(committed.error()));
  }
  // A COMMIT refused (e.g. busy) leaves the transaction open; roll it back like any failure.
  (void)db.execute("ROLLBACK");
  return written;
}

std::expected<void, DbError> upsert_node_in_transaction(IndexDb& db, const NodeRecord& record) {
  // Without another row at the path the upsert is one statement, all or nothing by itself; a
  // savepoint costs a full-text write-out inside a transaction that has written full-text rows.
  bool held = false;
  auto looked = db.for_each_row(kPathHeldByOther, {record.disk_path, record.ulid},
                                [&](const Row&) -> std::expected<void, DbError> {
                                  held = true;
                                  return {};
                                });
  if (!looked) return looked;
  if (!held) {
    auto done = db.execute(kUpsertNode, upsert_params(record));
    if (!done) return std::unexpected(std::move(done.error()));
    return {};
  }
  return in_savepoint(db, "upsert_node", [&] { return write_node(db, record); });
}

// The delete and the insert share one savepoint: one commit instead of two on the save path,
// and a failed insert keeps the old body rather than leaving the node without searchable text.
std::expected<void, DbError> update_fts_body(IndexDb& db, std::string_view ulid,
                                             std::string_view body) {
  return in_savepoint(db, "update_fts_body", [&]() -> std::expected<void, DbError> {
    if (auto done = db.execute(kDeleteFtsRow, {ulid}); !done) {
      return std::unexpected(std::move(done.error()));
    }
    if (auto done = db.execute(kInsertFtsRow, {body, ulid}); !done) {
      return std::unexpected(std::move(done.error()));
    }
    return {};
  });
}

std::expected<void, DbError> update_fts_bodies(IndexDb& db, std::span<const FtsBody> bodies) {
  // A ulid named twice would have its second delete meet the first one's new row: one at a time.
  std::unordered_set<std::string_view> seen;
  bool distinct = true;
  for (const FtsBody& entry : bodies) distinct = distinct && seen.insert(entry.ulid).second;
  return in_savepoint(db, "update_fts_bodies", [&]() -> std::expected<void, DbError> {
    if (distinct) return write_fts_bodies(db, bodies);
    for (const FtsBody& entry : bodies) {
      if (auto done = update_fts_body(db, entry.ulid, entry.body); !done) return done;
    }
    return {};
  });
}

}  // namespace velmora::db_index
