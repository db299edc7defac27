/*
 * Turns rows of a full-text query into search hits whose snippets are escaped HTML with the
 * matches in bold.
 */
#include "velmora/db-index/search_hits.hpp"

#include "row_reading.hpp"

namespace velmora::db_index {

std::string escape_snippet(std::string_view snippet) {
  std::string out;
  out.reserve(snippet.size() + snippet.size() / 8);
  // Byte by byte is character by character here: every byte rewritten is ASCII, and the bytes
  // of longer UTF-8 characters are never ASCII.
  for (const char c : snippet) {
    switch (c) {
      // Bytes 1 and 2 mark the start and end of a match. They become tags in the same pass that
      // escapes the text, so the tags added here are not escaped in turn.
      case '\x01':
        out += "<b>";
        break;
      case '\x02':
        out += "</b>";
        break;
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::expected<SearchHit, DbError> read_search_hit(const Row& row) {
  VELMORA_DB_TRY(ulid, row.text(0));
  VELMORA_DB_TRY(title, row.text(1));
  VELMORA_DB_TRY(disk_path, row.text(2));
  VELMORA_DB_TRY(snippet, row.text(3));
  VELMORA_DB_TRY(rank, row.real(4));
  return SearchHit{std::move(ulid), std::move(title), std::move(disk_path),
                   escape_snippet(snippet), rank};
}

std::expected<std::vector<SearchHit>, DbError> collect_search_hits(
    IndexDb& db, std::string_view sql, std::span<const SqlValue> params) {
  // The SQL must select ulid, title, disk path, snippet and rank in that order, as the reader goes
  // by position.
  return query_rows(db, sql, params, read_search_hit);
}

}  // namespace velmora::db_index
