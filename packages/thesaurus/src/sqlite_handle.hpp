// Small owners of a SQLite connection and statement, and the error text of a connection.
#pragma once

#include <sqlite3.h>

#include <string>
#include <string_view>

namespace velmora::thesaurus::detail {

// Has a single owner: a copy would close the same connection twice, so pass it by reference.
// sqlite3_close_v2 also tolerates statements that are still open and delays the close until they
// are finalised.
struct Db {
  sqlite3* db = nullptr;
  ~Db() {
    if (db != nullptr) sqlite3_close_v2(db);
  }
  // SQLite leaves the handle null when it cannot allocate one, and then there is no connection to
  // ask.
  std::string error() const { return db != nullptr ? sqlite3_errmsg(db) : "out of memory"; }
};

struct Stmt {
  sqlite3_stmt* stmt = nullptr;
  ~Stmt() {
    if (stmt != nullptr) sqlite3_finalize(stmt);
  }
};

// Pass an empty Stmt, since a statement it already holds would be overwritten without being
// finalised. The length is given because a string_view need not end in a NUL.
inline bool prepare(Db& db, std::string_view sql, Stmt& out) {
  return sqlite3_prepare_v2(db.db, sql.data(), static_cast<int>(sql.size()), &out.stmt, nullptr) == SQLITE_OK;
}

// SQLITE_TRANSIENT makes SQLite copy the text at once, so the view may end before the statement is
// stepped.
inline void bind_text(Stmt& s, int index, std::string_view text) {
  sqlite3_bind_text(s.stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

inline std::string column_text(Stmt& s, int column) {
  // Fetch the text before its length: this call may convert the value, and the byte count refers
  // to the converted form. The count also keeps NUL bytes inside the text.
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s.stmt, column));
  return text != nullptr ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(s.stmt, column))) : std::string();
}

}  // namespace velmora::thesaurus::detail
