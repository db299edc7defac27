#include "velmora/db-index/index_db.hpp"

#include <fmt/format.h>
#include <sqlite3.h>

#include <algorithm>
#include <utility>

#include "connection.hpp"

namespace velmora::db_index {

namespace {

// Callers build a few statements from variable parts (one placeholder per keyword); past this
// many distinct texts the idle statements are dropped rather than kept for the connection's life.
constexpr std::size_t kMaxCachedStatements = 128;

std::string_view storage_class_name(int type) {
  switch (type) {
    case SQLITE_INTEGER:
      return "an integer";
    case SQLITE_FLOAT:
      return "a real";
    case SQLITE_TEXT:
      return "text";
    case SQLITE_BLOB:
      return "a blob";
    default:
      return "NULL";
  }
}

bool is_blank(const char* begin, const char* end) {
  for (const char* p = begin; p < end; ++p) {
    if (*p != ' ' && *p != '\t' && *p != '\n' && *p != '\r' && *p != ';') return false;
  }
  return true;
}

// A prepared statement on loan from the cache (or a one-off one while the cached statement of
// the same text is still being stepped by an outer call). Returned reset and unbound.
class Lease {
 public:
  Lease(sqlite3_stmt* stmt, detail::Connection::Cached* entry) : stmt_(stmt), entry_(entry) {}
  Lease(Lease&& other) noexcept
      : stmt_(std::exchange(other.stmt_, nullptr)), entry_(std::exchange(other.entry_, nullptr)) {}
  Lease& operator=(Lease&&) = delete;
  ~Lease() {
    if (stmt_ == nullptr) return;
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    if (entry_ != nullptr) {
      entry_->busy = false;
    } else {
      sqlite3_finalize(stmt_);
    }
  }
  sqlite3_stmt* get() const { return stmt_; }

 private:
  sqlite3_stmt* stmt_;
  detail::Connection::Cached* entry_;
};

void evict_idle(detail::Connection& impl) {
  for (auto it = impl.cache.begin(); it != impl.cache.end();) {
    if (!it->second.busy) {
      sqlite3_finalize(it->second.stmt);
      it = impl.cache.erase(it);
    } else {
      ++it;
    }
  }
}

std::expected<sqlite3_stmt*, DbError> prepare_one(sqlite3* db, std::string_view sql,
                                                  unsigned flags) {
  sqlite3_stmt* stmt = nullptr;
  const char* tail = nullptr;
  if (sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), flags, &stmt, &tail) !=
      SQLITE_OK) {
    return std::unexpected(engine_error(db));
  }
  if (stmt == nullptr) {
    return std::unexpected(DbError::sqlite("the statement text holds no statement"));
  }
  if (!is_blank(tail, sql.data() + sql.size())) {
    sqlite3_finalize(stmt);
    return std::unexpected(DbError::sqlite("the statement text holds more than one statement"));
  }
  return stmt;
}

std::expected<Lease, DbError> acquire(detail::Connection& impl,
                                                       std::string_view sql) {
  auto found = impl.cache.find(sql);
  if (found != impl.cache.end() && !found->second.busy) {
    found->second.busy = true;
    return Lease(found->second.stmt, &found->second);
  }
  if (found != impl.cache.end()) {
    auto stmt = prepare_one(impl.db, sql, 0);
    if (!stmt) return std::unexpected(std::move(stmt.error()));
    return Lease(*stmt, nullptr);
  }
  auto stmt = prepare_one(impl.db, sql, SQLITE_PREPARE_PERSISTENT);
  if (!stmt) return std::unexpected(std::move(stmt.error()));
  if (impl.cache.size() >= kMaxCachedStatements) evict_idle(impl);
  auto [it, inserted] = impl.cache.emplace(std::string(sql), detail::Connection::Cached{*stmt, true});
  return Lease(it->second.stmt, &it->second);
}

std::expected<void, DbError> bind_all(sqlite3* db, sqlite3_stmt* stmt,
                                      std::span<const SqlValue> params) {
  const int wanted = sqlite3_bind_parameter_count(stmt);
  if (static_cast<std::size_t>(wanted) != params.size()) {
    return std::unexpected(DbError::sqlite(
        fmt::format("wrong number of parameters: the statement takes {}, {} given", wanted,
                    params.size()),
        SQLITE_RANGE));
  }
  for (std::size_t i = 0; i < params.size(); ++i) {
    const int index = static_cast<int>(i) + 1;
    const auto& value = params[i].storage();
    int rc = SQLITE_OK;
    if (const auto* integer = std::get_if<std::int64_t>(&value)) {
      rc = sqlite3_bind_int64(stmt, index, *integer);
    } else if (const auto* real = std::get_if<double>(&value)) {
      rc = sqlite3_bind_double(stmt, index, *real);
    } else if (const auto* text = std::get_if<std::string_view>(&value)) {
      // A null pointer would bind NULL; an empty text must stay ''.
      const char* data = text->data() != nullptr ? text->data() : "";
      rc = sqlite3_bind_text64(stmt, index, data, text->size(), SQLITE_STATIC, SQLITE_UTF8);
    } else {
      rc = sqlite3_bind_null(stmt, index);
    }
    if (rc != SQLITE_OK) return std::unexpected(engine_error(db));
  }
  return {};
}

// Steps `stmt`, once more after a schema error. After another connection changed the schema the
// engine prepares a cached statement again, and that preparation has been seen to fail with
// "no such table" for a table that is there (the full-text table reloading the schema while the
// statement is being prepared); the next one succeeds. A refused step leaves nothing behind.
int step_once_more_after_schema_error(sqlite3_stmt* stmt) {
  const int rc = sqlite3_step(stmt);
  if (rc != SQLITE_SCHEMA) return rc;
  sqlite3_reset(stmt);
  return sqlite3_step(stmt);
}

}  // namespace

DbError engine_error(sqlite3* db, DbErrorKind kind) {
  const int code = db != nullptr ? sqlite3_extended_errcode(db) : SQLITE_NOMEM;
  std::string description = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code);
  return DbError{kind, std::move(description), code};
}

detail::Connection::~Connection() {
  // The companions first: the last connection to close is the one that checkpoints the
  // write-ahead log and removes it, and a read-only one cannot.
  companions.clear();
  for (auto& [sql, cached] : cache) sqlite3_finalize(cached.stmt);
  // close_v2: should a statement somehow still be unfinalized, the close waits for it instead
  // of failing and leaking the connection.
  sqlite3_close_v2(db);
}

IndexDb::IndexDb(std::unique_ptr<detail::Connection> impl) : impl_(std::move(impl)) {}
IndexDb::IndexDb(IndexDb&& other) noexcept = default;
IndexDb& IndexDb::operator=(IndexDb&& other) noexcept = default;
IndexDb::~IndexDb() = default;

sqlite3* IndexDb::native_handle() const { return impl_->db; }

bool IndexDb::in_transaction() const { return sqlite3_get_autocommit(impl_->db) == 0; }

std::span<IndexDb> IndexDb::companions(std::size_t count) {
  auto& list = impl_->companions;
  while (list.size() < count && !impl_->path.empty()) {
    sqlite3* handle = nullptr;
    const int rc = sqlite3_open_v2(impl_->path.c_str(), &handle,
                                   SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    auto impl = std::make_unique<detail::Connection>(handle);  // closes the handle on failure
    if (rc != SQLITE_OK || sqlite3_busy_timeout(handle, kBusyTimeoutMs) != SQLITE_OK) break;
    sqlite3_extended_result_codes(handle, 1);
    list.push_back(IndexDb(std::move(impl)));
  }
  return {list.data(), std::min(list.size(), count)};
}

std::expected<void, DbError> in_savepoint(IndexDb& db, std::string_view name,
                                          const std::function<std::expected<void, DbError>()>& steps) {
  // Of its own, the transaction takes the write lock at its start: a savepoint opening one
  // would begin deferred, and steps that read before they write would then have their first
  // write refused at once, without the busy time-out, had another connection written since.
  const bool own = !db.in_transaction();
  const std::string begin = own ? std::string("BEGIN IMMEDIATE") : fmt::format("SAVEPOINT {}", name);
  const std::string release = own ? std::string("COMMIT") : fmt::format("RELEASE {}", name);
  const std::string undo = own ? std::string("ROLLBACK") : fmt::format("ROLLBACK TO {0}; RELEASE {0}", name);
  if (auto begun = db.execute_batch(begin); !begun) return begun;
  auto done = steps();
  if (done) done = db.execute_batch(release);
  // A refused COMMIT leaves the transaction open: it is rolled back like any failure.
  if (!done && (!own || db.in_transaction())) (void)db.execute_batch(undo);
  return done;
}

std::expected<void, DbError> IndexDb::execute_batch(std::string_view sql) {
  const std::string text(sql);
  char* message = nullptr;
  const int rc = sqlite3_exec(impl_->db, text.c_str(), nullptr, nullptr, &message);
  if (rc != SQLITE_OK) {
    std::string description = message != nullptr ? message : sqlite3_errstr(rc);
    sqlite3_free(message);
    return std::unexpected(
        DbError::sqlite(std::move(description), sqlite3_extended_errcode(impl_->db)));
  }
  return {};
}

std::expected<std::int64_t, DbError> IndexDb::execute(std::string_view sql,
                                                      std::span<const SqlValue> params) {
  auto lease = acquire(*impl_, sql);
  if (!lease) return std::unexpected(std::move(lease.error()));
  sqlite3_stmt* stmt = lease->get();
  if (auto bound = bind_all(impl_->db, stmt, params); !bound) {
    return std::unexpected(std::move(bound.error()));
  }
  const int rc = step_once_more_after_schema_error(stmt);
  if (rc == SQLITE_DONE) return sqlite3_changes64(impl_->db);
  if (rc == SQLITE_ROW) {
    return std::unexpected(
        DbError::sqlite("the statement returned rows where none were expected"));
  }
  return std::unexpected(engine_error(impl_->db));
}

std::expected<void, DbError> IndexDb::for_each_row(std::string_view sql,
                                                   std::span<const SqlValue> params,
                                                   const RowVisitor& visit) {
  auto lease = acquire(*impl_, sql);
  if (!lease) return std::unexpected(std::move(lease.error()));
  sqlite3_stmt* stmt = lease->get();
  if (auto bound = bind_all(impl_->db, stmt, params); !bound) {
    return std::unexpected(std::move(bound.error()));
  }
  for (bool first = true;; first = false) {
    const int rc = first ? step_once_more_after_schema_error(stmt) : sqlite3_step(stmt);
    if (rc == SQLITE_DONE) return {};
    if (rc != SQLITE_ROW) return std::unexpected(engine_error(impl_->db));
    if (auto visited = visit(Row(stmt)); !visited) {
      return std::unexpected(std::move(visited.error()));
    }
  }
}

int Row::column_count() const { return sqlite3_column_count(stmt_); }

bool Row::is_null(int column) const {
  return column < 0 || column >= column_count() ||
         sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

std::expected<void, DbError> Row::check_column(int column) const {
  if (column < 0 || column >= column_count()) {
    return std::unexpected(DbError::sqlite(
        fmt::format("invalid column index {} (the row has {} columns)", column, column_count()),
        SQLITE_RANGE));
  }
  return {};
}

namespace {

DbError wrong_type(sqlite3_stmt* stmt, int column, std::string_view wanted) {
  const char* name = sqlite3_column_name(stmt, column);
  return DbError::sqlite(
      fmt::format("column {} ({}) holds {} where {} is required", column,
                  name != nullptr ? name : "?",
                  storage_class_name(sqlite3_column_type(stmt, column)), wanted),
      SQLITE_MISMATCH);
}

}  // namespace

std::expected<std::string, DbError> Row::text(int column) const {
  if (auto ok = check_column(column); !ok) return std::unexpected(std::move(ok.error()));
  if (sqlite3_column_type(stmt_, column) != SQLITE_TEXT) {
    return std::unexpected(wrong_type(stmt_, column, "text"));
  }
  const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  const int size = sqlite3_column_bytes(stmt_, column);
  return std::string(data != nullptr ? data : "", static_cast<std::size_t>(size));
}

std::expected<std::optional<std::string>, DbError> Row::optional_text(int column) const {
  if (auto ok = check_column(column); !ok) return std::unexpected(std::move(ok.error()));
  if (sqlite3_column_type(stmt_, column) == SQLITE_NULL) return std::optional<std::string>{};
  auto value = text(column);
  if (!value) return std::unexpected(std::move(value.error()));
  return std::optional<std::string>(std::move(*value));
}

std::expected<std::int64_t, DbError> Row::integer(int column) const {
  if (auto ok = check_column(column); !ok) return std::unexpected(std::move(ok.error()));
  if (sqlite3_column_type(stmt_, column) != SQLITE_INTEGER) {
    return std::unexpected(wrong_type(stmt_, column, "an integer"));
  }
  return static_cast<std::int64_t>(sqlite3_column_int64(stmt_, column));
}

std::expected<std::optional<std::int64_t>, DbError> Row::optional_integer(int column) const {
  if (auto ok = check_column(column); !ok) return std::unexpected(std::move(ok.error()));
  if (sqlite3_column_type(stmt_, column) == SQLITE_NULL) return std::optional<std::int64_t>{};
  auto value = integer(column);
  if (!value) return std::unexpected(std::move(value.error()));
  return std::optional<std::int64_t>(*value);
}

std::expected<double, DbError> Row::real(int column) const {
  if (auto ok = check_column(column); !ok) return std::unexpected(std::move(ok.error()));
  const int type = sqlite3_column_type(stmt_, column);
  if (type != SQLITE_FLOAT && type != SQLITE_INTEGER) {
    return std::unexpected(wrong_type(stmt_, column, "a real"));
  }
  return sqlite3_column_double(stmt_, column);
}

}  // namespace velmora::db_index
