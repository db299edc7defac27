// Snippets of ranked hits, cut on several connections at once: for a common word the engine's
// snippet of one document (its body read and tokenised twice, every match scored) costs more
// than ranking the whole folder, and fifty of them were most of a search.
#include <algorithm>
#include <optional>

#include "velmora/command-api/search.hpp"
#include "velmora/db-index/search_hits.hpp"
#include "velmora/util-io/parallel_for.hpp"

namespace velmora::command_api {

namespace {

// The search statement's snippet, of one full-text row.
constexpr std::string_view kSnippetOfRow =
    "SELECT snippet(doc_fts, 3, char(1), char(2), '\xE2\x80\xA6', 16) FROM doc_fts\n"
    "  WHERE doc_fts MATCH ?1 AND rowid = ?2";

constexpr std::size_t kConnections = 4;  // this one and three companions
constexpr std::size_t kHitsPerConnection = 4;  // fewer are not worth a thread

// The raw snippet of the row, or nothing when the connection does not see the row.
std::expected<std::optional<std::string>, db_index::DbError> snippet_of(db_index::IndexDb& db,
                                                                        std::string_view fts_query,
                                                                        std::int64_t rowid) {
  std::optional<std::string> snippet;
  auto done = db.for_each_row(kSnippetOfRow, {fts_query, rowid},
                              [&](const db_index::Row& row) -> std::expected<void, db_index::DbError> {
                                auto text = row.text(0);
                                if (!text) return std::unexpected(std::move(text.error()));
                                snippet = std::move(*text);
                                return {};
                              });
  if (!done) return std::unexpected(std::move(done.error()));
  return snippet;
}

}  // namespace

std::expected<std::vector<SearchHit>, db_index::DbError> cut_snippets(db_index::IndexDb& db, std::string_view fts_query,
                                                                      std::vector<PendingHit> pending) {
  const std::size_t wanted =
      std::min(kConnections, (pending.size() + kHitsPerConnection - 1) / kHitsPerConnection);
  const std::span<db_index::IndexDb> companions =
      wanted > 1 ? db.companions(wanted - 1) : std::span<db_index::IndexDb>();
  std::vector<std::optional<std::string>> cut(pending.size());
  util_io::parallel_for(pending.size(), companions.size() + 1, [&](std::size_t worker, std::size_t i) {
    // A failure on a companion is left to this connection below, which answers it.
    auto snippet = snippet_of(worker == 0 ? db : companions[worker - 1], fts_query, pending[i].fts_rowid);
    if (snippet) cut[i] = std::move(*snippet);
  });
  std::vector<SearchHit> hits;
  hits.reserve(pending.size());
  for (std::size_t i = 0; i < pending.size(); ++i) {
    if (!cut[i]) {
      auto snippet = snippet_of(db, fts_query, pending[i].fts_rowid);
      if (!snippet) return std::unexpected(std::move(snippet.error()));
      // The row was ranked on this connection a moment ago, under the same lock.
      if (!*snippet) {
        return std::unexpected(db_index::DbError::sqlite(
            "full-text row " + std::to_string(pending[i].fts_rowid) + " vanished during the search", 0));
      }
      cut[i] = std::move(*snippet);
    }
    pending[i].hit.snippet = db_index::escape_snippet(*cut[i]);
    hits.push_back(std::move(pending[i].hit));
  }
  return hits;
}

}  // namespace velmora::command_api
