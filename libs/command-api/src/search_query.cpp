#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <system_error>

#include "velmora/command-api/search.hpp"
#include "velmora/db-index/node_rows.hpp"
#include "velmora/db-index/search_hits.hpp"

namespace velmora::command_api {

namespace json = util_io::json;

namespace {

json::Status optional_text(std::optional<std::string>& target, const json::Value& v) {
  auto r = json::get_optional(v, json::get_string);
  if (!r) return std::unexpected(r.error());
  target = std::move(*r);
  return {};
}

// Splits at runs of Unicode White_Space.
std::vector<std::string_view> words_of(std::string_view text) {
  std::vector<std::string_view> words;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t start = -1;
  for (std::int32_t i = 0; i < length;) {
    const std::int32_t at = i;
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    if (c >= 0 && u_isUWhiteSpace(c)) {
      if (start >= 0) words.push_back(text.substr(start, at - start));
      start = -1;
    } else if (start < 0) {
      start = at;
    }
  }
  if (start >= 0) words.push_back(text.substr(start));
  return words;
}

// The engine's query parser ends a query at a NUL, an "unterminated string" to it; the
// tokenizer separates words at one anyway, so a space inside the quotes searches the same.
void append_quoted(std::string& out, std::string_view word) {
  out.push_back('"');
  for (const char c : word) {
    if (c == '"') out.push_back('"');
    out.push_back(c == '\0' ? ' ' : c);
  }
  out.push_back('"');
}

CommandError database_error(const db_index::DbError& error) {
  return CommandError::database("Database error: " + error.message());
}

}  // namespace

json::Result<SearchFilters> read_search_filters(const json::Value& value) {
  SearchFilters filters;
  auto done = json::read_object(
      value, "struct SearchFilters",
      {json::optional("label", [&](const json::Value& v) { return optional_text(filters.label, v); }),
       json::optional("status", [&](const json::Value& v) { return optional_text(filters.status, v); }),
       json::optional("language", [&](const json::Value& v) { return optional_text(filters.language, v); }),
       json::optional("folder", [&](const json::Value& v) { return optional_text(filters.folder, v); }),
       json::optional("limit", [&](const json::Value& v) {
         auto r = json::get_optional(v, json::get_u64);
         if (!r) return json::Status(std::unexpected(r.error()));
         filters.limit = *r;
         return json::Status();
       })});
  if (!done) return std::unexpected(done.error());
  return filters;
}

std::string fts5_query(std::string_view text) {
  std::string out;
  for (std::string_view word : words_of(text)) {
    if (!out.empty()) out.push_back(' ');
    if (word.ends_with('*')) {
      const auto keep = word.find_last_not_of('*');
      append_quoted(out, keep == std::string_view::npos ? std::string_view() : word.substr(0, keep + 1));
      out.push_back('*');
    } else {
      append_quoted(out, word);
    }
  }
  return out;
}

namespace {

SearchStatement finish_search_statement(SearchStatement statement, const SearchFilters& filters) {
  const std::uint64_t limit = filters.limit.value_or(kDefaultSearchLimit);
  statement.limit = static_cast<std::int64_t>(
      std::min<std::uint64_t>(limit, static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())));
  return statement;
}

}  // namespace

SearchStatement build_search_statement(std::string fts_query, const SearchFilters& filters,
                                       const std::vector<std::string>& folder_ulids, bool snippets) {
  SearchStatement statement;
  std::vector<std::string> conditions{"doc_fts MATCH ?1"};
  statement.texts.push_back(std::move(fts_query));
  const auto next_placeholder = [&] {
    std::string placeholder(1, '?');
    placeholder += std::to_string(statement.texts.size() + 1);
    return placeholder;
  };
  const auto equals = [&](std::string_view column, const std::optional<std::string>& value) {
    if (!value) return;
    conditions.push_back(std::string(column) + " = " + next_placeholder());
    statement.texts.push_back(*value);
  };
  equals("n.label", filters.label);
  equals("n.status", filters.status);
  equals("n.language", filters.language);
  std::string folder_list;
  if (filters.folder) {
    for (std::size_t i = 0; i < folder_ulids.size(); ++i) {
      if (i > 0) folder_list += ", ";
      folder_list += next_placeholder();
      statement.texts.push_back(folder_ulids[i]);
    }
  }
  const auto where = [&] {
    std::string text;
    for (std::size_t i = 0; i < conditions.size(); ++i) {
      if (i > 0) text += "\n  AND ";
      text += conditions[i];
    }
    return text;
  };
  const std::string limit_at = next_placeholder();
  if (!filters.folder) {
    statement.sql =
        "SELECT f.ulid, COALESCE(n.title, f.title), COALESCE(n.disk_path, ''),\n"
        "  snippet(doc_fts, 3, char(1), char(2), '\xE2\x80\xA6', 16) AS snippet,\n"
        "  f.rank\n"
        "  FROM doc_fts f\n"
        "  LEFT JOIN node n ON n.ulid = f.ulid\n"
        "  WHERE " + where() + "\n"
        "  ORDER BY rank\n"
        "  LIMIT " + limit_at;
    return finish_search_statement(std::move(statement), filters);
  }
  // "ORDER BY rank" has the full-text engine rank every match in the project before the join
  // drops those outside the folder; for a common word that ranking was most of the search. So
  // the hits are ranked first among the folder's full-text rows alone, without snippets, and
  // only the rows kept are given a snippet, in a second scan. The folder's row ids come from
  // idx_doc_fts_ulid and are checked before anything else of a row is read (its ulid is a read
  // of its whole stored row); the node row, when a filter needs it, is reached through the
  // content table's ulid for the same reason. "+" keeps the engine from sorting by rank itself.
  // The order is unchanged: the engine's sort and these keep rows of equal rank in row-id order.
  std::string ranked =
      "  SELECT f.rowid AS id, f.rank AS rank\n"
      "  FROM doc_fts f\n";
  const std::string in_folder =
      "+f.rowid IN (SELECT id FROM doc_fts_content WHERE c0 IN (" + folder_list + "))";
  if (conditions.size() > 1) {
    // Joined on the rows the folder kept; the folder's condition stays with the others.
    ranked +=
        "  CROSS JOIN doc_fts_content c ON c.id = +f.rowid\n"
        "  LEFT JOIN node n ON n.ulid = c.c0\n";
    conditions.push_back("n.ulid IN (" + folder_list + ")");
  }
  conditions.push_back(in_folder);
  ranked += "  WHERE " + where() + "\n";
  statement.sql =
      "WITH hit AS MATERIALIZED (\n" + ranked +
      "  ORDER BY +rank\n"
      "  LIMIT " + limit_at + ")\n"
      "SELECT f.ulid, COALESCE(n.title, f.title), COALESCE(n.disk_path, ''),\n" +
      std::string(snippets ? "  snippet(doc_fts, 3, char(1), char(2), '\xE2\x80\xA6', 16) AS snippet,\n"
                           : "  '' AS snippet,\n") +
      std::string(snippets ? "  hit.rank\n" : "  hit.rank, f.rowid AS id\n") +
      "  FROM doc_fts f\n"
      "  CROSS JOIN hit ON hit.id = +f.rowid\n"
      "  LEFT JOIN node n ON n.ulid = f.ulid\n"
      "  WHERE doc_fts MATCH ?1\n"
      "  ORDER BY hit.rank\n"
      "  LIMIT " + limit_at;
  return finish_search_statement(std::move(statement), filters);
}

// The walk runs in the database: it visits the folder's subtree alone, through
// idx_node_parent, and hands back only its documents, where reading every node row and walking
// them here cost more than the ranking of the folder's hits. UNION keeps each ulid once, so a
// cycle ends the walk; the folder itself never counts, even when a cycle comes back to it.
constexpr std::string_view kDocumentsBelow =
    "WITH RECURSIVE below(ulid) AS (\n"
    "  SELECT ?1\n"
    "  UNION\n"
    "  SELECT n.ulid FROM node n JOIN below b ON n.parent_ulid = b.ulid)\n"
    "SELECT n.ulid FROM below b JOIN node n ON n.ulid = b.ulid\n"
    "  WHERE n.kind = 'document' AND n.ulid <> ?1";

std::expected<std::vector<std::string>, db_index::DbError> documents_below(db_index::IndexDb& db,
                                                                         std::string_view folder_ulid) {
  return db_index::query_rows(db, kDocumentsBelow, {folder_ulid},
                              [](const db_index::Row& row) { return row.text(0); });
}

namespace {

std::expected<std::vector<SearchHit>, CommandError> ranked_hits(db_index::IndexDb& db, std::string_view query,
                                                                const std::optional<SearchFilters>& filters) {
  std::string fts = fts5_query(query);
  if (fts.empty()) return std::vector<SearchHit>{};
  const SearchFilters given = filters.value_or(SearchFilters{});
  std::vector<std::string> folder_ulids;
  if (given.folder) {
    auto below = documents_below(db, *given.folder);
    if (!below) return std::unexpected(database_error(below.error()));
    if (below->empty()) return std::vector<SearchHit>{};
    folder_ulids = std::move(*below);
  }
  // A folder's hits are ranked first and their snippets, most of the time left, cut afterwards
  // on several connections at once; those only see what is committed.
  const bool cut_apart = given.folder.has_value() && !db.in_transaction();
  const SearchStatement statement = build_search_statement(std::move(fts), given, folder_ulids, !cut_apart);
  std::vector<db_index::SqlValue> params;
  params.reserve(statement.texts.size() + 1);
  for (const std::string& text : statement.texts) params.emplace_back(text);
  params.emplace_back(statement.limit);
  if (!cut_apart) {
    auto hits = db_index::collect_search_hits(db, statement.sql, params);
    if (!hits) return std::unexpected(database_error(hits.error()));
    return std::move(*hits);
  }
  auto pending = db_index::query_rows(
      db, statement.sql, params, [](const db_index::Row& row) -> std::expected<PendingHit, db_index::DbError> {
        // The hit's columns with an empty snippet, then its full-text row.
        auto hit = db_index::read_search_hit(row);
        if (!hit) return std::unexpected(std::move(hit.error()));
        auto id = row.integer(5);
        if (!id) return std::unexpected(std::move(id.error()));
        return PendingHit{std::move(*hit), *id};
      });
  if (!pending) return std::unexpected(database_error(pending.error()));
  auto hits = cut_snippets(db, statement.texts.front(), std::move(*pending));
  if (!hits) return std::unexpected(database_error(hits.error()));
  return std::move(*hits);
}

// Only a path that is certainly gone counts: a file that cannot be examined for another reason
// stays a hit.
bool file_is_gone(const std::filesystem::path& root, const std::string& disk_path) {
  if (disk_path.empty()) return false;
  std::error_code error;
  return std::filesystem::symlink_status(root / disk_path, error).type() == std::filesystem::file_type::not_found;
}

}  // namespace

std::expected<std::vector<SearchHit>, CommandError> search_index(db_index::IndexDb& db, std::string_view query,
                                                                 const std::optional<SearchFilters>& filters,
                                                                 const std::optional<std::filesystem::path>& root) {
  if (!root) return ranked_hits(db, query, filters);
  SearchFilters asked = filters.value_or(SearchFilters{});
  const std::uint64_t wanted = asked.limit.value_or(kDefaultSearchLimit);
  asked.limit = wanted;
  for (;;) {
    auto hits = ranked_hits(db, query, asked);
    if (!hits) return hits;
    const std::size_t answered = hits->size();
    std::erase_if(*hits, [&](const SearchHit& hit) { return file_is_gone(*root, hit.disk_path); });
    // Enough kept, or the index holds no more: otherwise the next round asks past those left out.
    if (hits->size() >= wanted || answered < *asked.limit) {
      if (hits->size() > wanted) hits->resize(static_cast<std::size_t>(wanted));
      return hits;
    }
    const std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
    asked.limit = *asked.limit > most / 2 ? most : *asked.limit * 2;
  }
}

}  // namespace velmora::command_api
