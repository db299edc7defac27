// Restoring the searchable text of indexed documents whose full-text body is missing or empty
// (an index written by an older indexer, or a save interrupted between its two writes). Uses the
// caller's IndexDb on the caller's thread; no transaction of its own.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>

#include "velmora/db-index/db_error.hpp"
#include "velmora/db-index/index_db.hpp"

namespace velmora::project_manager {

// Documents outside the trash without a body get the body of their file; unreadable files,
// text that is not UTF-8 and blank bodies are passed over. Answers how many were repaired; only
// the query for candidates fails the call.
std::expected<std::size_t, db_index::DbError> backfill_missing_fts_bodies(
    db_index::IndexDb& db, const std::filesystem::path& root);

}  // namespace velmora::project_manager
