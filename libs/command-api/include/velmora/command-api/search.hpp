// Full-text search over the open project's index: the writer's free text becomes an FTS5 query
// in which every word is quoted (so operators and special characters are plain words), the
// label, status, language and folder filters join it in one statement, and hits come back
// ranked with an HTML-safe excerpt (a folder's hits have theirs cut afterwards, on several
// connections at once). The functions taking an IndexDb use it as its owner allows (one caller
// at a time: the search state's lock is held around them, companions included). Hits are plain
// records; the command body encodes them.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velmora/command-api/command_error.hpp"
#include "velmora/command-api/project_states.hpp"
#include "velmora/db-index/index_db.hpp"
#include "velmora/db-index/records.hpp"
#include "velmora/util-io/json.hpp"

namespace velmora::command_api {

using db_index::SearchHit;

inline constexpr std::uint64_t kDefaultSearchLimit = 50;

struct SearchFilters {
  std::optional<std::string> label;
  std::optional<std::string> status;
  std::optional<std::string> language;
  std::optional<std::string> folder;  // a binder folder's ULID: documents below it, at any depth
  std::optional<std::uint64_t> limit;
  bool operator==(const SearchFilters&) const = default;
};

// Unknown keys are ignored; null is the same as absent.
util_io::json::Result<SearchFilters> read_search_filters(const util_io::json::Value& value);

// The FTS5 query of a free text: each white-space-separated word quoted with its quotes doubled,
// trailing asterisks becoming one prefix asterisk, the terms joined by spaces (all must occur).
// Empty when the text is only white space.
std::string fts5_query(std::string_view text);

// The statement and its parameters, in placeholder order (?1 the FTS5 query, then label,
// status, language, the folder's ULIDs, the limit).
struct SearchStatement {
  std::string sql;
  std::vector<std::string> texts;  // ?1 … ?n-1
  std::int64_t limit = 0;          // ?n
};
// With `snippets` false, a folder's statement answers each hit's full-text row id in place of
// its snippet, for cut_snippets.
SearchStatement build_search_statement(std::string fts_query, const SearchFilters& filters,
                                       const std::vector<std::string>& folder_ulids, bool snippets = true);

// A hit whose snippet is still to be cut from its full-text row.
struct PendingHit {
  SearchHit hit;
  std::int64_t fts_rowid = 0;
};

// The hits, in their order, each with the snippet of its full-text row for `fts_query` (the
// statement's snippet, escaped as collect_search_hits does). Cut on this connection and up to
// three read-only companions at once (see IndexDb::companions), so `db` must not be inside a
// transaction; a row a companion could not read is cut here, and a failure here is the answer.
std::expected<std::vector<SearchHit>, db_index::DbError> cut_snippets(db_index::IndexDb& db, std::string_view fts_query,
                                                                      std::vector<PendingHit> pending);

// Every document row below `folder_ulid`, at any depth, each once (a cycle ends the walk).
std::expected<std::vector<std::string>, db_index::DbError> documents_below(db_index::IndexDb& db,
                                                                         std::string_view folder_ulid);

// Steps after the lock: blank query → no hits, untouched index; empty folder → no hits, no
// search; any database failure → database "Database error: {}".
// With `root`, the project folder: a hit whose file is no longer at its path below it (removed
// by something else; its row stays until the next open) is left out, and the limit counts the
// hits kept. A hit without a path is kept.
std::expected<std::vector<SearchHit>, CommandError> search_index(db_index::IndexDb& db, std::string_view query,
                                                                 const std::optional<SearchFilters>& filters,
                                                                 const std::optional<std::filesystem::path>& root = {});

// The search of the interface's panel and the agents' search tool. Holds the SearchState lock
// for the whole search; no open index is "No project open".
std::expected<std::vector<SearchHit>, CommandError> query_search_index(std::string_view query,
                                                                       const std::optional<SearchFilters>& filters,
                                                                       SearchState& state,
                                                                       const std::optional<std::filesystem::path>& root = {});

}  // namespace velmora::command_api
