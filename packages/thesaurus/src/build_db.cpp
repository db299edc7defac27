// The database build: the rows in one transaction, the indexes after the commit.
#include <system_error>

#include <fmt/format.h>

#include "sqlite_handle.hpp"
#include "velmora/thesaurus/thesaurus.hpp"

namespace velmora::thesaurus {

namespace {

using detail::Db;
using detail::Stmt;

// The two tables are tied together only by word and sense_idx. The journal mode cannot change
// inside a transaction, so this text must run before BEGIN. IF NOT EXISTS means that building onto
// an existing file would add to its rows, which is why build_from deletes the old file first.
constexpr const char* kSchema = R"(
        PRAGMA journal_mode = WAL;
        PRAGMA synchronous = NORMAL;
        CREATE TABLE IF NOT EXISTS senses (
            word      TEXT NOT NULL,
            sense_idx INTEGER NOT NULL,
            pos       TEXT,
            definition TEXT
        );
        CREATE TABLE IF NOT EXISTS relations (
            word      TEXT NOT NULL,
            related   TEXT NOT NULL,
            pos       TEXT,
            kind      TEXT NOT NULL,
            sense_idx INTEGER NOT NULL DEFAULT 0
        );
    )";
// The NOCASE collation has to match the one in the lookup queries, otherwise SQLite could not use
// these indexes for them. Creating them after the rows spares updating them at every insert.
constexpr const char* kIndexes = R"(
        CREATE INDEX IF NOT EXISTS idx_word ON relations(word COLLATE NOCASE);
        CREATE INDEX IF NOT EXISTS idx_senses_word ON senses(word COLLATE NOCASE);
    )";
constexpr std::string_view kInsertSense = "INSERT INTO senses (word, sense_idx, pos, definition) VALUES (?1, ?2, ?3, ?4)";
constexpr std::string_view kInsertRelation =
    "INSERT INTO relations (word, related, pos, kind, sense_idx) VALUES (?1, ?2, ?3, ?4, ?5)";

// Reads the last error of the connection, so call it before anything else runs on that connection.
ThesaurusError sqlite_error(const Db& db) { return {fmt::format("SQLite error: {}", db.error())}; }

// A missing text is stored as NULL and not as an empty string, and the lookup turns NULL back into
// a missing value.
void bind_optional(Stmt& s, int index, const std::optional<std::string>& text) {
  if (text) {
    detail::bind_text(s, index, *text);
  } else {
    sqlite3_bind_null(s.stmt, index);
  }
}

// Keeps the result of the step, then resets the statement, because SQLite refuses new bindings on
// one that has been stepped and not reset. An insert returns no rows, so only SQLITE_DONE is
// success.
bool run(Stmt& s) {
  const int rc = sqlite3_step(s.stmt);
  sqlite3_reset(s.stmt);
  sqlite3_clear_bindings(s.stmt);
  return rc == SQLITE_DONE;
}

// Expects an open transaction and leaves commit or rollback to the caller. Both statements are
// finalised on return, before the caller ends the transaction.
std::expected<void, ThesaurusError> insert_rows(Db& db, const std::vector<JsonlEntry>& entries) {
  Stmt sense_row, relation_row;
  if (!detail::prepare(db, kInsertSense, sense_row) || !detail::prepare(db, kInsertRelation, relation_row)) {
    return std::unexpected(sqlite_error(db));
  }
  for (const auto& entry : entries) {
    for (std::size_t n = 0; n < entry.senses.size(); ++n) {
      const auto& sense = entry.senses[n];
      const auto number = static_cast<sqlite3_int64>(n);
      // A sense without part of speech and definition gets no row here but keeps its number. If
      // senses[1] has only the synonym "big", the sole trace is a relation row with sense_idx 1,
      // so the lookup must search both tables for numbers.
      if (sense.pos || sense.definition) {
        detail::bind_text(sense_row, 1, entry.word);
        sqlite3_bind_int64(sense_row.stmt, 2, number);
        bind_optional(sense_row, 3, sense.pos);
        bind_optional(sense_row, 4, sense.definition);
        if (!run(sense_row)) return std::unexpected(sqlite_error(db));
      }
      for (const auto* list : {&sense.synonyms, &sense.antonyms}) {
        // The kind follows from which list the pointer refers to, so the loop must go over the
        // addresses of the lists and not over copies.
        const char* kind = list == &sense.synonyms ? "syn" : "ant";
        for (const auto& related : *list) {
          // The comparison is exact, so for the headword "big" a synonym "big" is skipped but
          // "Big" is stored.
          if (related.empty() || related == entry.word) continue;
          detail::bind_text(relation_row, 1, entry.word);
          detail::bind_text(relation_row, 2, related);
          bind_optional(relation_row, 3, sense.pos);
          detail::bind_text(relation_row, 4, kind);
          sqlite3_bind_int64(relation_row.stmt, 5, number);
          if (!run(relation_row)) return std::unexpected(sqlite_error(db));
        }
      }
    }
  }
  return {};
}

}  // namespace

std::expected<void, ThesaurusError> build_thesaurus_db(const std::filesystem::path& path,
                                                       const std::vector<JsonlEntry>& entries) {
  std::error_code ec;
  // A bare file name has no parent, and creating an empty path would be an error. A folder that
  // already exists leaves ec clear.
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) return std::unexpected(ThesaurusError{fmt::format("I/O error: {}", ec.message())});
  Db db;
  // SQLite normally hands back a connection even when opening fails, which is how the error text
  // can be read and why Db closes it in that case too.
  if (sqlite3_open_v2(path.c_str(), &db.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    return std::unexpected(sqlite_error(db));
  }
  if (sqlite3_exec(db.db, kSchema, nullptr, nullptr, nullptr) != SQLITE_OK) return std::unexpected(sqlite_error(db));
  if (sqlite3_exec(db.db, "BEGIN DEFERRED", nullptr, nullptr, nullptr) != SQLITE_OK) {
    return std::unexpected(sqlite_error(db));
  }
  // The error text was copied inside insert_rows, so the rollback cannot overwrite it. The tables
  // were created before BEGIN and remain, without the new rows.
  if (auto rows = insert_rows(db, entries); !rows) {
    sqlite3_exec(db.db, "ROLLBACK", nullptr, nullptr, nullptr);
    return rows;
  }
  if (sqlite3_exec(db.db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
    // Taken before the rollback, which would replace the connection's message with its own result.
    auto error = sqlite_error(db);
    sqlite3_exec(db.db, "ROLLBACK", nullptr, nullptr, nullptr);
    return std::unexpected(error);
  }
  // The rows are already committed at this point, so a failure here reports an error but leaves
  // them in the file.
  if (sqlite3_exec(db.db, kIndexes, nullptr, nullptr, nullptr) != SQLITE_OK) return std::unexpected(sqlite_error(db));
  return {};
}

}  // namespace velmora::thesaurus
