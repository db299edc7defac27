/*
 * Builds a rebuild's error value: a factory sets the kind together with the payload that belongs
 * to it, and message() chooses which payload to print by the kind alone.
 */
#include <fmt/format.h>

#include "velmora/project-manager/rebuild.hpp"

namespace velmora::project_manager {

RebuildError RebuildError::io(std::error_code error) {
  RebuildError e;
  e.kind = Kind::Io;
  e.io_error = error;
  return e;
}

RebuildError RebuildError::db_error(db_index::DbError error) {
  RebuildError e;
  e.kind = Kind::Db;
  e.db = std::move(error);
  return e;
}

std::string RebuildError::message() const {
  if (kind == Kind::Db) return fmt::format("DB error: {}", db.message());
  return fmt::format("I/O error: {}", io_error.message());
}

}  // namespace velmora::project_manager
