/*
 * Builds the error values that index operations return and renders them as text, with `kind`
 * selecting the prefix and `detail` filling in the rest.
 */
#include "velmora/db-index/db_error.hpp"

#include <fmt/format.h>

#include <utility>

namespace velmora::db_index {

DbError DbError::sqlite(std::string description, int code) {
  return DbError{DbErrorKind::Sqlite, std::move(description), code};
}

DbError DbError::migration(std::string description, int code) {
  return DbError{DbErrorKind::Migration, std::move(description), code};
}

DbError DbError::not_found(std::string ulid) {
  return DbError{DbErrorKind::NotFound, std::move(ulid), 0};
}

std::string DbError::message() const {
  switch (kind) {
    case DbErrorKind::Sqlite:
      return fmt::format("SQLite error: {}", detail);
    case DbErrorKind::Migration:
      // A detail of "disk full" gives "Migration error: SQLite error: disk full"; `code` is not
      // part of the text.
      return fmt::format("Migration error: SQLite error: {}", detail);
    case DbErrorKind::NotFound:
      return fmt::format("Not found: {}", detail);
  }
  // Reached only if `kind` holds a value outside the enumerators.
  return detail;
}

}  // namespace velmora::db_index
