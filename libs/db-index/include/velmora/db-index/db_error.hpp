// DbError: the one error record of every index-database operation. Plain value, freely
// copyable and thread-safe; callers branch on `kind`, never on the message text.
#pragma once

#include <string>

namespace velmora::db_index {

enum class DbErrorKind {
  Sqlite,     // a statement, the connection or a row's shape failed
  Migration,  // the schema could not be brought up to date when opening
  NotFound,   // node_by_ulid found no row
};

struct DbError {
  DbErrorKind kind = DbErrorKind::Sqlite;
  // Sqlite, Migration: the engine's description of the failure. NotFound: the ulid asked for.
  std::string detail;
  // The engine's extended result code (0 when the failure did not come from the engine).
  int code = 0;

  static DbError sqlite(std::string description, int code = 0);
  static DbError migration(std::string description, int code = 0);
  static DbError not_found(std::string ulid);

  // "SQLite error: {}", "Migration error: SQLite error: {}", "Not found: {}".
  std::string message() const;
};

}  // namespace velmora::db_index
