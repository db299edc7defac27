// IndexDb: one read-write connection to a project's `index.sqlite`, the rebuildable mirror of
// the project folder (node rows, full-text index, keywords, links, relationships, craft rows).
//
// Ownership and threads: an IndexDb is owned by whoever opened it (the project opener, or the
// managed search state of the open project) and is NOT thread-safe: one caller at a time, and
// the owner serialises use (the managed state keeps it behind its own lock). Several IndexDb
// objects may be open on the same file, from any threads; WAL mode lets readers proceed while
// another connection writes, and a connection that finds the file locked waits up to 5000 ms.
//
// Statements are prepared once and cached on the connection, keyed by their text, so that the
// fixed operations and callers' own repeated statements are not re-parsed on every call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "velmora/db-index/db_error.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace velmora::db_index {

namespace detail {
struct Connection;  // the engine handle and its statement cache
}  // namespace detail

// A positional statement parameter. Text is referenced, not copied: the bound text must stay
// alive for the call that takes the parameter (always the case for temporaries in the call).
class SqlValue {
 public:
  using Storage = std::variant<std::monostate, std::int64_t, double, std::string_view>;

  SqlValue() = default;  // NULL
  SqlValue(std::nullptr_t) {}
  SqlValue(std::nullopt_t) {}
  SqlValue(int value) : value_(static_cast<std::int64_t>(value)) {}
  SqlValue(std::int64_t value) : value_(value) {}
  SqlValue(double value) : value_(value) {}
  SqlValue(std::string_view text) : value_(text) {}
  SqlValue(const char* text) : value_(std::string_view(text)) {}
  SqlValue(const std::string& text) : value_(std::string_view(text)) {}
  SqlValue(const std::optional<std::string>& text) {
    if (text) value_ = std::string_view(*text);
  }

  const Storage& storage() const { return value_; }

 private:
  Storage value_;
};

// One result row while its statement is being stepped; valid only inside the visitor.
// Getters are strict: NULL where text or an integer is required, or a value of another
// storage class, is a Sqlite error naming the column.
class Row {
 public:
  explicit Row(sqlite3_stmt* stmt) : stmt_(stmt) {}

  int column_count() const;
  bool is_null(int column) const;
  std::expected<std::string, DbError> text(int column) const;
  std::expected<std::optional<std::string>, DbError> optional_text(int column) const;
  std::expected<std::int64_t, DbError> integer(int column) const;
  std::expected<std::optional<std::int64_t>, DbError> optional_integer(int column) const;
  // A real, or an integer converted to one.
  std::expected<double, DbError> real(int column) const;

 private:
  std::expected<void, DbError> check_column(int column) const;
  sqlite3_stmt* stmt_;
};

using RowVisitor = std::function<std::expected<void, DbError>(const Row&)>;

class IndexDb {
 public:
  IndexDb(IndexDb&& other) noexcept;
  IndexDb& operator=(IndexDb&& other) noexcept;
  IndexDb(const IndexDb&) = delete;
  IndexDb& operator=(const IndexDb&) = delete;
  ~IndexDb();

  // Runs one or more statements without parameters, discarding any rows they return
  // (pragmas, BEGIN/COMMIT/ROLLBACK, scripts).
  std::expected<void, DbError> execute_batch(std::string_view sql);

  // Runs one statement that returns no rows; answers the number of rows it changed. A wrong
  // number of parameters, or a statement that yields a row, is a Sqlite error.
  std::expected<std::int64_t, DbError> execute(std::string_view sql,
                                               std::span<const SqlValue> params);
  std::expected<std::int64_t, DbError> execute(std::string_view sql,
                                               std::initializer_list<SqlValue> params = {}) {
    return execute(sql, std::span<const SqlValue>(params.begin(), params.size()));
  }

  // Runs one statement and hands each row to `visit` in order; stops at the first error,
  // whether the engine's or the visitor's.
  std::expected<void, DbError> for_each_row(std::string_view sql,
                                            std::span<const SqlValue> params,
                                            const RowVisitor& visit);
  std::expected<void, DbError> for_each_row(std::string_view sql,
                                            std::initializer_list<SqlValue> params,
                                            const RowVisitor& visit) {
    return for_each_row(sql, std::span<const SqlValue>(params.begin(), params.size()), visit);
  }

  // True while a transaction is open on this connection.
  bool in_transaction() const;

  // Up to `count` read-only connections to the same file, for reads split across threads: each
  // is used by one thread at a time, while this connection's owner holds it. Opened on first
  // use (fewer when one cannot be opened, none for a companion) and closed with this one. They
  // see only what is committed: a caller inside a transaction reads through this connection.
  std::span<IndexDb> companions(std::size_t count);

  // The engine's handle, for what the operations here do not cover. Stays owned by IndexDb.
  sqlite3* native_handle() const;

 private:
  explicit IndexDb(std::unique_ptr<detail::Connection> impl);
  friend std::expected<IndexDb, DbError> open_index(const std::filesystem::path& path);
  std::unique_ptr<detail::Connection> impl_;
};

// Opens (creating when absent) the index at `path`: busy timeout 5000 ms, extended result
// codes, WAL with synchronous NORMAL, foreign keys on, temp store in memory, 8,000 KiB page
// cache; then brings the schema up to date (current full-text trigger, every table, index and
// trigger, the `section_type` column of older files) and logs "index opened".
// Failures to open or to set the connection up are Sqlite; schema failures are Migration.
std::expected<IndexDb, DbError> open_index(const std::filesystem::path& path);

// `PRAGMA user_version`: 0 in a new file, 1 once the rows were built by the current indexer.
inline constexpr std::int64_t kCurrentUserVersion = 1;
std::expected<std::int64_t, DbError> user_version(IndexDb& db);
// Stores kCurrentUserVersion.
std::expected<void, DbError> set_user_version(IndexDb& db);

// Runs `steps` in the savepoint `name`: a transaction of its own when none is open, else a part
// of the caller's. When a step fails, or the release (the commit, outside a transaction) is
// refused, everything the steps wrote is undone and the savepoint closed, so the caller's
// transaction stays as it was. Inside a transaction that has written full-text rows, each
// savepoint makes the engine write its pending full-text terms out first: loops of many small
// writes pay for that once per savepoint.
std::expected<void, DbError> in_savepoint(IndexDb& db, std::string_view name,
                                          const std::function<std::expected<void, DbError>()>& steps);

// Runs `sql` and reads each row with `read` (a function Row → expected<T, DbError>).
template <typename Reader>
auto query_rows(IndexDb& db, std::string_view sql, std::span<const SqlValue> params,
                Reader&& read)
    -> std::expected<std::vector<typename std::invoke_result_t<Reader&, const Row&>::value_type>,
                     DbError> {
  using T = typename std::invoke_result_t<Reader&, const Row&>::value_type;
  std::vector<T> rows;
  auto done = db.for_each_row(sql, params, [&](const Row& row) -> std::expected<void, DbError> {
    auto value = read(row);
    if (!value) return std::unexpected(std::move(value.error()));
    rows.push_back(std::move(*value));
    return {};
  });
  if (!done) return std::unexpected(std::move(done.error()));
  return rows;
}

template <typename Reader>
auto query_rows(IndexDb& db, std::string_view sql, std::initializer_list<SqlValue> params,
                Reader&& read) {
  return query_rows(db, sql, std::span<const SqlValue>(params.begin(), params.size()),
                    std::forward<Reader>(read));
}

}  // namespace velmora::db_index
