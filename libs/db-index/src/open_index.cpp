#include <fmt/format.h>
#include <sqlite3.h>

#include <memory>
#include <utility>

#include "connection.hpp"
#include "schema.hpp"
#include "velmora/db-index/index_db.hpp"
#include "velmora/util-io/log.hpp"

namespace velmora::db_index {

namespace {

constexpr std::string_view kLogTarget = "db_index::db";

// Foreign keys are off by default in Debian's build and are per connection, so they are set
// on every open; the cascades and SET NULLs of the schema depend on them.
constexpr const char* kConnectionPragmas =
    "PRAGMA journal_mode = WAL;"
    "PRAGMA synchronous = NORMAL;"
    "PRAGMA foreign_keys = ON;"
    "PRAGMA temp_store = MEMORY;"
    "PRAGMA cache_size = -8000;";

// Older files carry an update trigger that rewrote the body; dropping it first lets the schema
// script create the current definition in old files as in new ones.
constexpr const char* kDropUpdateTrigger = "DROP TRIGGER IF EXISTS node_fts_update";

// Files made before the column existed; on every other file this fails with "duplicate
// column", which is expected and ignored.
constexpr const char* kAddSectionType = "ALTER TABLE node ADD COLUMN section_type TEXT";

// doc_fts cannot index its ulid column, so finding a node's full-text row through it reads
// every row, bodies included, and a rebuild grows quadratic. The FTS5 content table holds the
// ulid in c0 and can be indexed. Best effort: the body writer's lookup works, only slower,
// without it.
constexpr const char* kIndexFtsUlid =
    "CREATE INDEX IF NOT EXISTS idx_doc_fts_ulid ON doc_fts_content(c0)";

// The same two triggers as the schema's, finding the node's full-text row through
// idx_doc_fts_ulid: the schema's lookups scan every body, tens of milliseconds per saved
// document in a large project. "ORDER BY id LIMIT 1" is the row a scan of doc_fts meets first.
// An update that leaves ulid, title and synopsis alone (a save of the body) skips the full-text
// row: FTS5 rewrites a row by re-tokenising all of it, the whole body included.
// Installed only once the index exists, in one transaction so that a failure keeps the schema's.
constexpr const char* kIndexedTriggers =
    "BEGIN;"
    "DROP TRIGGER IF EXISTS node_fts_update;"
    "DROP TRIGGER IF EXISTS node_fts_delete;"
    "CREATE TRIGGER node_fts_update AFTER UPDATE ON node BEGIN"
    " UPDATE doc_fts SET ulid = new.ulid, title = new.title, synopsis = new.synopsis"
    "  WHERE rowid = (SELECT id FROM doc_fts_content WHERE c0 = old.ulid ORDER BY id LIMIT 1)"
    "  AND (old.ulid IS NOT new.ulid OR old.title IS NOT new.title"
    "       OR old.synopsis IS NOT new.synopsis);"
    " INSERT INTO doc_fts(ulid, title, synopsis, body)"
    "  SELECT new.ulid, new.title, new.synopsis, ''"
    "  WHERE NOT EXISTS (SELECT 1 FROM doc_fts_content WHERE c0 = new.ulid);"
    "END;"
    "CREATE TRIGGER node_fts_delete AFTER DELETE ON node BEGIN"
    " DELETE FROM doc_fts"
    "  WHERE rowid = (SELECT id FROM doc_fts_content WHERE c0 = old.ulid ORDER BY id LIMIT 1);"
    "END;"
    "COMMIT;";

std::expected<void, DbError> run(sqlite3* db, const char* sql, DbErrorKind kind) {
  char* message = nullptr;
  const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
  if (rc == SQLITE_OK) return {};
  std::string description = message != nullptr ? message : sqlite3_errstr(rc);
  sqlite3_free(message);
  return std::unexpected(DbError{kind, std::move(description), sqlite3_extended_errcode(db)});
}

}  // namespace

std::expected<IndexDb, DbError> open_index(const std::filesystem::path& path) {
  sqlite3* handle = nullptr;
  // No mutex of the engine's own: one caller at a time uses a connection (see IndexDb), and
  // its locking around every call, each column read included, was a tenth of a search's time.
  const int rc = sqlite3_open_v2(path.c_str(), &handle,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                 nullptr);
  // From here the handle is owned by Impl, which closes it on every early return.
  auto impl = std::make_unique<detail::Connection>(handle);
  if (rc != SQLITE_OK) return std::unexpected(engine_error(handle));
  sqlite3_extended_result_codes(handle, 1);
  if (sqlite3_busy_timeout(handle, kBusyTimeoutMs) != SQLITE_OK) {
    return std::unexpected(engine_error(handle));
  }
  if (auto ok = run(handle, kConnectionPragmas, DbErrorKind::Sqlite); !ok) {
    return std::unexpected(std::move(ok.error()));
  }
  if (auto ok = run(handle, kDropUpdateTrigger, DbErrorKind::Migration); !ok) {
    return std::unexpected(std::move(ok.error()));
  }
  const std::string script(kSchemaScript);
  if (auto ok = run(handle, script.c_str(), DbErrorKind::Migration); !ok) {
    return std::unexpected(std::move(ok.error()));
  }
  (void)run(handle, kAddSectionType, DbErrorKind::Migration);
  if (run(handle, kIndexFtsUlid, DbErrorKind::Migration)) {
    if (!run(handle, kIndexedTriggers, DbErrorKind::Migration)) {
      (void)run(handle, "ROLLBACK", DbErrorKind::Migration);
    }
  }

  impl->path = path;
  util_io::log_record(util_io::LogRecord{
      util_io::LogLevel::info, std::string(kLogTarget), "index opened", {{"path", path.string()}}});
  return IndexDb(std::move(impl));
}

std::expected<std::int64_t, DbError> user_version(IndexDb& db) {
  std::int64_t version = 0;
  auto done = db.for_each_row("PRAGMA user_version", {}, [&](const Row& row) {
    auto value = row.integer(0);
    if (!value) return std::expected<void, DbError>(std::unexpected(value.error()));
    version = *value;
    return std::expected<void, DbError>();
  });
  if (!done) return std::unexpected(std::move(done.error()));
  return version;
}

std::expected<void, DbError> set_user_version(IndexDb& db) {
  auto done = db.execute(fmt::format("PRAGMA user_version = {}", kCurrentUserVersion));
  if (!done) return std::unexpected(std::move(done.error()));
  return {};
}

}  // namespace velmora::db_index
