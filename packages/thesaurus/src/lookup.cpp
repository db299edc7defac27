/*
 * Answers queries about words from the built database. Both public lookups first ask the engine,
 * under its lock, whether it is ready and where the file lies, then open their own read-only
 * connection for that one call. A lookup collects the sense numbers of a word from both tables and
 * then fills in each sense with separate queries. Words are matched with SQLite's NOCASE, which
 * folds ASCII letters only, and a failing query drops the partial result.
 */
#include <fmt/format.h>

#include "sqlite_handle.hpp"
#include "velmora/thesaurus/thesaurus.hpp"

namespace velmora::thesaurus {

namespace {

using detail::Db;
using detail::Stmt;

// A sense may exist in one table only: the build writes no senses row without a part of speech or
// definition, and no relations row without related words. UNION merges the two and removes
// duplicates, and the ORDER BY applies to the combined result.
constexpr std::string_view kSenseNumbers =
    "SELECT DISTINCT sense_idx FROM relations WHERE word = ?1 COLLATE NOCASE\n"
    "         UNION\n"
    "         SELECT DISTINCT sense_idx FROM senses WHERE word = ?1 COLLATE NOCASE\n"
    "         ORDER BY sense_idx";
// Gives the headword as it is stored, so a query for "PARIS" can be shown as "Paris". Only
// relations is asked, so a word that has just definitions keeps the caller's spelling.
constexpr std::string_view kDisplayWord = "SELECT word FROM relations WHERE word = ?1 COLLATE NOCASE LIMIT 1";
constexpr std::string_view kSense =
    "SELECT pos, definition FROM senses WHERE word = ?1 COLLATE NOCASE AND sense_idx = ?2 LIMIT 1";
// The last comparison is case-sensitive, unlike the match on the headword, and removes the word
// exactly as the caller spelled it. ?1 occurs twice but is bound once.
constexpr std::string_view kSynonyms =
    "SELECT DISTINCT related FROM relations WHERE word = ?1 COLLATE NOCASE AND kind = 'syn' AND sense_idx = ?2 AND "
    "related <> ?1";
constexpr std::string_view kAntonyms =
    "SELECT DISTINCT related FROM relations WHERE word = ?1 COLLATE NOCASE AND kind = 'ant' AND sense_idx = ?2 AND "
    "related <> ?1";
// Yields exactly one row, holding 0 or 1, whatever the tables contain. That is why the caller
// treats a missing row as an error and not as an unknown word.
constexpr std::string_view kKnownWord =
    "SELECT EXISTS(SELECT 1 FROM relations WHERE word = ?1 COLLATE NOCASE) OR EXISTS(SELECT 1 FROM senses WHERE word "
    "= ?1 COLLATE NOCASE)";

ThesaurusError sqlite_error(const Db& db) { return {fmt::format("SQLite error: {}", db.error())}; }

// None when the engine is not ready; the path otherwise.
std::expected<std::optional<std::filesystem::path>, ThesaurusError> ready_path(ThesaurusEngine& engine) {
  // The lock ends with this function. The path is returned by value, so the queries run without
  // keeping other users of the engine waiting.
  auto held = engine.lock();
  if (!held) return std::unexpected(ThesaurusError{held.error().message()});
  if ((*held)->status.kind != language_pack::EngineStatus::Kind::ready) return std::nullopt;
  return thesaurus_db_path((*held)->config);
}

// Read-only, so a database deleted behind the engine's back is not recreated empty.
std::expected<void, ThesaurusError> open_read_only(const std::filesystem::path& path, Db& db) {
  if (sqlite3_open_v2(path.c_str(), &db.db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    return std::unexpected(sqlite_error(db));
  }
  return {};
}

// The query passed in must take the word as ?1 and the sense number as ?2 and return its text in
// the first column. The queries used here have no ORDER BY, so the order of the words is up to
// SQLite.
std::expected<std::vector<std::string>, ThesaurusError> related(Db& db, std::string_view sql, std::string_view word,
                                                                sqlite3_int64 n) {
  Stmt s;
  if (!detail::prepare(db, sql, s)) return std::unexpected(sqlite_error(db));
  detail::bind_text(s, 1, word);
  sqlite3_bind_int64(s.stmt, 2, n);
  std::vector<std::string> out;
  while (true) {
    const int rc = sqlite3_step(s.stmt);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) return std::unexpected(sqlite_error(db));
    out.push_back(detail::column_text(s, 0));
  }
  return out;
}

}  // namespace

// Definitions alone do not count: an entry may have senses and still give false here.
bool ThesaurusEntry::has_relations() const {
  for (const auto& sense : senses) {
    if (!sense.synonyms.empty() || !sense.antonyms.empty()) return true;
  }
  return false;
}

std::expected<ThesaurusEntry, ThesaurusError> thesaurus_lookup_db(ThesaurusEngine& engine, std::string_view word) {
  ThesaurusEntry entry{std::string(word), {}};
  auto path = ready_path(engine);
  if (!path) return std::unexpected(path.error());
  // Not an error: the caller gets its word back without senses, the same shape as for a word the
  // database does not hold.
  if (!*path) return entry;
  Db db;
  if (auto opened = open_read_only(**path, db); !opened) return std::unexpected(opened.error());

  // All numbers are read before the loop below, and the inner block finalises this statement
  // before the next one is prepared.
  std::vector<sqlite3_int64> numbers;
  {
    Stmt s;
    if (!detail::prepare(db, kSenseNumbers, s)) return std::unexpected(sqlite_error(db));
    detail::bind_text(s, 1, word);
    while (true) {
      const int rc = sqlite3_step(s.stmt);
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) return std::unexpected(sqlite_error(db));
      numbers.push_back(sqlite3_column_int64(s.stmt, 0));
    }
  }
  {
    Stmt s;
    if (!detail::prepare(db, kDisplayWord, s)) return std::unexpected(sqlite_error(db));
    detail::bind_text(s, 1, word);
    // Finding no row is normal and leaves the received word in place. The later queries go on
    // binding the received word, not this stored spelling.
    if (sqlite3_step(s.stmt) == SQLITE_ROW) entry.word = detail::column_text(s, 0);
  }
  for (const auto n : numbers) {
    ThesaurusSense sense;
    {
      Stmt s;
      if (!detail::prepare(db, kSense, s)) return std::unexpected(sqlite_error(db));
      detail::bind_text(s, 1, word);
      sqlite3_bind_int64(s.stmt, 2, n);
      // No row means that the sense is known from relations alone; its part of speech and
      // definition then stay empty.
      if (sqlite3_step(s.stmt) == SQLITE_ROW) {
        // NULL has to be told apart first, since column_text would turn it into an empty string.
        if (sqlite3_column_type(s.stmt, 0) != SQLITE_NULL) sense.pos = detail::column_text(s, 0);
        if (sqlite3_column_type(s.stmt, 1) != SQLITE_NULL) sense.definition = detail::column_text(s, 1);
      }
    }
    auto synonyms = related(db, kSynonyms, word, n);
    if (!synonyms) return std::unexpected(synonyms.error());
    auto antonyms = related(db, kAntonyms, word, n);
    if (!antonyms) return std::unexpected(antonyms.error());
    sense.synonyms = std::move(*synonyms);
    sense.antonyms = std::move(*antonyms);
    entry.senses.push_back(std::move(sense));
  }
  return entry;
}

// The answers stand in the order of the words, one for each, repeated words included. A failure at
// any word gives an error instead of a shorter list.
std::expected<std::optional<std::vector<bool>>, ThesaurusError> thesaurus_known_words(
    ThesaurusEngine& engine, const std::vector<std::string>& words) {
  auto path = ready_path(engine);
  if (!path) return std::unexpected(path.error());
  // No value says that the question could not be asked, which differs from the empty list returned
  // for an empty input.
  if (!*path) return std::nullopt;
  Db db;
  if (auto opened = open_read_only(**path, db); !opened) return std::unexpected(opened.error());
  Stmt s;
  if (!detail::prepare(db, kKnownWord, s)) return std::unexpected(sqlite_error(db));
  std::vector<bool> known;
  for (const auto& word : words) {
    // One statement serves all words. It still stands on its row from the previous word, and
    // SQLite would reject the new binding without a reset; on the first pass the reset does
    // nothing.
    sqlite3_reset(s.stmt);
    detail::bind_text(s, 1, word);
    if (sqlite3_step(s.stmt) != SQLITE_ROW) return std::unexpected(sqlite_error(db));
    known.push_back(sqlite3_column_int64(s.stmt, 0) != 0);
  }
  return known;
}

std::string fmt_thesaurus_error(const ThesaurusError& error) { return error.text; }

}  // namespace velmora::thesaurus
