// Search against a real index: the quoting of the writer's text, the filters, the snippet.
#include <gtest/gtest.h>

#include "document_fixture.hpp"
#include "velmora/command-api/search.hpp"
#include "velmora/db-index/node_rows.hpp"
#include "velmora/db-index/search_hits.hpp"
#include "velmora/util-io/testing/temp_dir.hpp"

namespace velmora::db_index {
// GoogleTest finds this overload through argument-dependent lookup, so it has to stand in the
// namespace of SearchHit. With it, a failed comparison of hit lists prints the fields of the hits
// instead of raw bytes.
void PrintTo(const SearchHit& hit, std::ostream* out) {
  *out << "{" << hit.ulid << ", " << hit.title << ", " << hit.disk_path << ", " << hit.snippet << ", " << hit.rank << "}";
}
}  // namespace velmora::db_index

namespace velmora::command_api {
namespace {

using db_index::NodeRecord;

// Whitespace, the Unicode kinds included, separates words, and a quote inside a word is doubled,
// as FTS5 strings require. A run of trailing asterisks becomes one prefix mark outside the quotes,
// while an asterisk inside a word stays text: a"b* becomes "a""b"* but e*nd becomes "e*nd". A NUL
// turns into a space within its word, so its two halves form one phrase, unlike two words typed
// with a space.
TEST(SearchQuery, every_word_is_quoted_so_operators_are_plain_words) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {" \t\n\xE3\x80\x80 ", ""},
      {"the end", R"("the" "end")"},
      {"  the\t\nend  ", R"("the" "end")"},
      {"end*", R"("end"*)"},
      {"end***", R"("end"*)"},
      {"***", R"(""*)"},
      {"e*nd", R"("e*nd")"},
      {"AND OR NOT NEAR", R"("AND" "OR" "NOT" "NEAR")"},
      {R"(say "hi")", R"("say" """hi""")"},
      {R"(a"b*)", R"("a""b"*)"},
      {"well-known (x) ^col:y", R"q("well-known" "(x)" "^col:y")q"},
      {"caf\xC3\xA9\xC2\xA0noir", "\"caf\xC3\xA9\" \"noir\""},  // no-break space separates
      {std::string("the\0end", 7), R"("the end")"},  // the engine ends a query at a NUL
  };
  for (const auto& [text, query] : cases) EXPECT_EQ(fts5_query(text), query) << text;
}

// Placeholder ?1 is the query, the filters that are set take the next numbers, and the limit comes
// last. With label and status set, these are ?2 and ?3, so the limit is ?4. The bound texts must
// stand in the same order as the numbers, and the limit is kept apart from them because it is not
// a text. An unset limit becomes 50.
TEST(SearchStatement, filters_take_the_next_placeholders_in_order) {
  SearchFilters filters;
  filters.label = "Draft";
  filters.status = "Done";
  const SearchStatement s = build_search_statement(R"("sea")", filters, {});
  EXPECT_EQ(s.sql,
            "SELECT f.ulid, COALESCE(n.title, f.title), COALESCE(n.disk_path, ''),\n"
            "  snippet(doc_fts, 3, char(1), char(2), '\xE2\x80\xA6', 16) AS snippet,\n"
            "  f.rank\n"
            "  FROM doc_fts f\n"
            "  LEFT JOIN node n ON n.ulid = f.ulid\n"
            "  WHERE doc_fts MATCH ?1\n"
            "  AND n.label = ?2\n"
            "  AND n.status = ?3\n"
            "  ORDER BY rank\n"
            "  LIMIT ?4");
  EXPECT_EQ(s.texts, (std::vector<std::string>{R"("sea")", "Draft", "Done"}));
  EXPECT_EQ(s.limit, 50);

  // The folder's own id is not among the bound texts: the third argument, the ids found below it,
  // stands in for it. Language takes ?2, A and B take ?3 and ?4, and the limit ?5. A limit of 0 is
  // kept as 0 and does not fall back to 50.
  filters = {};
  filters.language = "es";
  filters.folder = "F";
  filters.limit = 0;
  const SearchStatement f = build_search_statement("q", filters, {"A", "B"});
  EXPECT_NE(f.sql.find("  WHERE doc_fts MATCH ?1\n  AND n.language = ?2\n  AND n.ulid IN (?3, ?4)\n"), std::string::npos)
      << f.sql;
  EXPECT_TRUE(f.sql.ends_with("LIMIT ?5"));
  EXPECT_EQ(f.texts, (std::vector<std::string>{"q", "es", "A", "B"}));
  EXPECT_EQ(f.limit, 0);
}

// A null status reads the same as a missing one, and the unknown key "colour" is passed over. A
// known key with a wrong value is an error instead: -1 is refused because the limit is unsigned,
// and the number 7 is not turned into the string "7".
TEST(SearchFiltersWire, unknown_keys_and_nulls_are_ignored) {
  namespace json = util_io::json;
  // The parse result is dereferenced unchecked, so the texts given here must be valid JSON; only
  // the reading of the filters is under test.
  auto read = [](std::string_view text) { return read_search_filters(*json::parse(text)); };
  SearchFilters expected;
  expected.label = "Draft";
  expected.limit = 3;
  EXPECT_EQ(read(R"({"label":"Draft","status":null,"limit":3,"colour":"red"})"), expected);
  EXPECT_EQ(read(R"({"limit":-1})").error().description, "invalid value: integer `-1`, expected u64");
  EXPECT_EQ(read(R"({"folder":7})").error().description, "invalid type: integer `7`, expected a string");
}

// "The Lamp Room": a folder with a nested folder, documents with labels, statuses and languages.
class LampRoom : public ::testing::Test {
 protected:
  // The index is placed inside the state, where query_search_index looks for it. D1 lies directly
  // in F1, D2 one level deeper in F2, D3 at the top level, and F3 starts out empty. The folder
  // tests count on these places, and the word tests on the exact bodies.
  void SetUp() override {
    auto opened = db_index::open_index(dir.path() / "index.sqlite");
    ASSERT_TRUE(opened.has_value());
    state.lock_index_ignoring_poison()->emplace(std::move(*opened));
    row("F1", "folder", std::nullopt, "Part", "");
    row("F2", "folder", "F1", "Part/Deep", "");
    row("F3", "folder", std::nullopt, "Empty", "");
    row("D1", "document", "F1", "Part/Road.md", "At the end she found the lighthouse & the <keeper>.", "Draft", "Done", "en");
    row("D2", "document", "F2", "Part/Deep/Night.md", "An endless night; the ending came.", "Draft", "Todo", "en");
    row("D3", "document", std::nullopt, "Cliff.md", "She said \"AND\" OR NOT NEAR the well-known cliff.", "Final", "Done", "es");
  }

  // Callers use the result as a temporary, so it is gone at the end of the statement and does not
  // outlast it into the next search on the same state.
  testing::HeldIndex db() { return testing::HeldIndex(state); }

  // Writes a node under its ulid, so a second call with the same ulid moves or changes the node
  // instead of adding one. An empty body skips the full-text write and leaves the searchable body
  // as it was, which the move tests depend on. The function has to return void because ASSERT_TRUE
  // returns from it on failure.
  void row(const std::string& ulid, const std::string& kind, std::optional<std::string> parent, const std::string& path,
           const std::string& body, std::optional<std::string> label = {}, std::optional<std::string> status = {},
           std::optional<std::string> language = {}) {
    NodeRecord r;
    r.ulid = ulid;
    r.kind = kind;
    r.parent_ulid = std::move(parent);
    r.disk_path = path;
    r.title = "Title " + ulid;
    r.label = std::move(label);
    r.status = std::move(status);
    r.language = std::move(language);
    ASSERT_TRUE(db_index::upsert_node(*db(), r).has_value());
    if (!body.empty()) {
      ASSERT_TRUE(db_index::update_fts_body(*db(), ulid, body).has_value());
    }
  }

  // Answers the ids sorted by name, so that a test of which documents match does not depend on
  // their rank order. A failed search is recorded as a test failure here; the empty list returned
  // then cannot pass unnoticed as "no hits".
  std::vector<std::string> found(std::string_view query, std::optional<SearchFilters> filters = {}) {
    auto hits = query_search_index(query, filters, state);
    EXPECT_TRUE(hits.has_value()) << (hits ? "" : hits.error().message);
    std::vector<std::string> ulids;
    if (hits) {
      for (const auto& h : *hits) ulids.push_back(h.ulid);
      std::sort(ulids.begin(), ulids.end());
    }
    return ulids;
  }

  // The folder is declared before the state because members are destroyed in reverse: the index is
  // closed before the folder that holds its file goes away.
  util_io::testing::TempDir dir;
  SearchState state;
};

using Ulids = std::vector<std::string>;

// D2 holds "endless" and "ending" but not the word "end", so only the prefix search reaches it. A
// hyphen separates words in the index, which makes the quoted "well-known" a phrase whose order
// counts: "known-well" finds nothing, though both words occur in D3. Blank text and a lone NUL
// answer an empty list, not an error.
TEST_F(LampRoom, words_all_must_occur_and_an_asterisk_searches_a_prefix) {
  EXPECT_EQ(found("the end"), Ulids{"D1"});
  EXPECT_EQ(found("end*"), (Ulids{"D1", "D2"}));
  EXPECT_EQ(found("AND OR NOT NEAR"), Ulids{"D3"});
  EXPECT_EQ(found("\"AND\""), Ulids{"D3"});
  EXPECT_EQ(found("well-known"), Ulids{"D3"});
  EXPECT_EQ(found("well known"), Ulids{"D3"});
  EXPECT_EQ(found("known-well"), Ulids{});
  EXPECT_EQ(found(std::string("the\0end", 7)), Ulids{"D1"});
  EXPECT_EQ(found(std::string("\0", 1)), Ulids{});
  EXPECT_EQ(found(" \n\t"), Ulids{});
}

// The body's own angle brackets come back escaped while the highlight tags around the match are
// real. The statement marks matches with the control characters 1 and 2, so the text can be
// escaped without touching the highlight. The rank is negative because FTS5 gives better matches
// lower numbers.
TEST_F(LampRoom, hits_carry_the_row_title_and_path_and_an_escaped_snippet) {
  auto hits = query_search_index("keeper", std::nullopt, state);
  ASSERT_TRUE(hits.has_value());
  ASSERT_EQ(hits->size(), 1u);
  const SearchHit& hit = hits->front();
  EXPECT_EQ(hit.title, "Title D1");
  EXPECT_EQ(hit.disk_path, "Part/Road.md");
  EXPECT_EQ(hit.snippet, "At the end she found the lighthouse &amp; the &lt;<b>keeper</b>&gt;.");
  EXPECT_LT(hit.rank, 0.0);

  // A full-text row without a node row is still a hit through the left join: the title comes from
  // the full-text table and the path is empty. The doubled quote is SQL for one apostrophe, which
  // the snippet escapes too.
  ASSERT_TRUE(db()->execute("INSERT INTO doc_fts(ulid, title, synopsis, body) VALUES ('X9', 'Loose', '', 'keeper ''s log')"));
  hits = query_search_index("log", std::nullopt, state);
  ASSERT_TRUE(hits.has_value());
  ASSERT_EQ(hits->size(), 1u);
  EXPECT_EQ(hits->front().title, "Loose");
  EXPECT_EQ(hits->front().disk_path, "");
  EXPECT_EQ(hits->front().snippet, "keeper &#39;s <b>log</b>");
}

// All filters that are set must hold together: Draft leaves D1 and D2, adding Done leaves D1, and
// adding Spanish leaves nothing because D1 is English. A folder filter reaches nested folders, so
// F1 finds D2 inside F2 as well.
TEST_F(LampRoom, filters_combine) {
  SearchFilters f;
  f.label = "Draft";
  EXPECT_EQ(found("the", f), (Ulids{"D1", "D2"}));
  f.status = "Done";
  EXPECT_EQ(found("the", f), Ulids{"D1"});
  f.language = "es";
  EXPECT_EQ(found("the", f), Ulids{});
  SearchFilters lang;
  lang.language = "es";
  EXPECT_EQ(found("the", lang), Ulids{"D3"});
  SearchFilters folder;
  folder.folder = "F1";
  EXPECT_EQ(found("the", folder), (Ulids{"D1", "D2"}));
  folder.folder = "F2";
  EXPECT_EQ(found("the", folder), Ulids{"D2"});
  folder.label = "Final";
  EXPECT_EQ(found("the", folder), Ulids{});
}

// Folder membership must come from the parent links as they are at the time of the search. The
// steps build on one another, each starting from the tree the previous one left, so their order
// matters.
TEST_F(LampRoom, a_folder_follows_moves_of_documents_and_folders) {
  SearchFilters f1;
  f1.folder = "F1";
  SearchFilters f3;
  f3.folder = "F3";
  // A document moved in; its body rewritten after the move (a new full-text row).
  row("D3", "document", "F2", "Part/Deep/Cliff.md", "");
  // D3 moved with an empty body, so it is found by the word "the" from its first text.
  EXPECT_EQ(found("the", f1), (Ulids{"D1", "D2", "D3"}));
  ASSERT_TRUE(db_index::update_fts_body(*db(), "D3", "the cliff again").has_value());
  EXPECT_EQ(found("cliff", f1), Ulids{"D3"});
  // The nested folder moved to another part takes its documents with it.
  row("F2", "folder", "F3", "Empty/Deep", "");
  // Only F2's parent changed; D2 and D3 still name F2 as theirs and leave F1 through it, while D1
  // hangs on F1 directly and stays.
  EXPECT_EQ(found("the", f1), Ulids{"D1"});
  EXPECT_EQ(found("the", f3), (Ulids{"D2", "D3"}));
  // A document moved out to the top level.
  row("D1", "document", std::nullopt, "Road.md", "");
  EXPECT_EQ(found("the", f1), Ulids{});
  EXPECT_EQ(found("the"), (Ulids{"D1", "D2", "D3"}));
  // A document deleted from the index.
  ASSERT_TRUE(db()->execute("DELETE FROM node WHERE ulid = 'D2'"));
  EXPECT_EQ(found("the", f3), Ulids{"D3"});
  // A cycle (F3 under F2 under F3) ends the walk; the folder itself is never a hit.
  row("F3", "document", "F2", "Empty.md", "the empty page");
  // F3 is a document by now and its text holds "the", yet a search below F3 leaves it out. A
  // search below F2 does list it, because there it is an ordinary descendant.
  EXPECT_EQ(found("the", f3), Ulids{"D3"});
  SearchFilters f2;
  f2.folder = "F2";
  EXPECT_EQ(found("the", f2), (Ulids{"D3", "F3"}));
}

// Snippets come from what this connection sees, uncommitted changes included.
TEST_F(LampRoom, a_folder_search_inside_a_transaction_sees_its_changes) {
  // The twelve documents lie in F2, below F1, and with D1 and D2 they make the 14 hits expected
  // further down.
  for (int i = 0; i < 12; ++i) {
    row("W" + std::to_string(10 + i), "document", "F2", "w" + std::to_string(i) + ".md", "the wind");
  }
  ASSERT_TRUE(db()->execute_batch("BEGIN"));
  // The rows keep their ids: only this connection sees the new bodies.
  ASSERT_TRUE(db()->execute("UPDATE doc_fts SET body = 'the gale' WHERE ulid LIKE 'W%'"));
  SearchFilters f;
  f.folder = "F1";
  auto hits = query_search_index("the", f, state);
  ASSERT_TRUE(hits.has_value()) << hits.error().message;
  ASSERT_EQ(hits->size(), 14u);
  for (const SearchHit& hit : *hits) {
    if (hit.ulid.starts_with("W")) EXPECT_EQ(hit.snippet, "<b>the</b> gale") << hit.ulid;
  }
  // SQLite refuses a ROLLBACK when no transaction is open, so this also shows that the search left
  // the caller's transaction running. Afterwards the word "gale" must be gone.
  ASSERT_TRUE(db()->execute_batch("ROLLBACK"));
  hits = query_search_index("gale", f, state);
  ASSERT_TRUE(hits.has_value()) << hits.error().message;
  EXPECT_TRUE(hits->empty());
}

// The folder filter's hits, snippets, ranks and order are those of the one plain join of the
// full-text table and the node rows, also among hits of equal rank and after bodies are
// rewritten (full-text row ids out of the binder's order).
TEST_F(LampRoom, a_folder_search_answers_what_the_plain_join_answers) {
  row("F4", "folder", "F1", "Part/Twins", "");
  // Where i is divisible by 3 the document stays at the top level; otherwise odd numbers go to F4
  // and even ones to F2. So T11 is in F4 as Draft, T12 in F2 as Final, and T13 outside. Most
  // bodies are the same text, which produces the equal ranks.
  for (int i = 0; i < 12; ++i) {
    const std::string id = "T" + std::to_string(10 + i);
    const bool inside = i % 3 != 0;
    const std::string body = i % 4 == 0 ? "the tide turned, the tide" : "the tide and the bell";
    row(id, "document", inside ? std::optional<std::string>(i % 2 ? "F4" : "F2") : std::nullopt,
        "t" + std::to_string(i) + ".md", body, i % 2 ? "Draft" : "Final");
  }
  // T10 and T13 lie outside F1, D2 and T17 inside it, so rewritten rows occur on both sides of the
  // filter. D2 contains "tide" only from here on.
  for (const char* again : {"T13", "T10", "D2", "T17"}) {
    ASSERT_TRUE(db_index::update_fts_body(*db(), again, "the tide and the bell").has_value());
  }
  // A second full-text row for T14 makes the plain join list that document twice, and the folder
  // search has to do the same.
  ASSERT_TRUE(db()->execute("INSERT INTO doc_fts(ulid, title, synopsis, body) VALUES ('T14', 'Twice', '', 'the tide')"));

  // Builds the reference answer. The filters must have a folder, since it is dereferenced, and of
  // the others only label and limit are honoured. The ids are bound as one JSON array, so their
  // number does not shift the placeholders; being plain letters and digits, they need no escaping.
  const auto plain = [&](const std::string& query, const SearchFilters& filters) {
    auto below = documents_below(*db(), *filters.folder);
    EXPECT_TRUE(below.has_value());
    std::string sql =
        "SELECT f.ulid, COALESCE(n.title, f.title), COALESCE(n.disk_path, ''),"
        " snippet(doc_fts, 3, char(1), char(2), '\xE2\x80\xA6', 16), f.rank"
        " FROM doc_fts f LEFT JOIN node n ON n.ulid = f.ulid WHERE doc_fts MATCH ?1";
    const std::string fts = fts5_query(query);
    std::vector<db_index::SqlValue> params{fts};
    if (filters.label) {
      sql += " AND n.label = ?2";
      params.emplace_back(*filters.label);
    }
    // The number is taken from the parameters bound so far, so a value must be appended before the
    // next number is computed. With a label the list is ?3 and the limit ?4; without one they are
    // ?2 and ?3.
    sql += " AND n.ulid IN (SELECT value FROM json_each(?" + std::to_string(params.size() + 1) + "))";
    std::string list = "[";
    for (const auto& ulid : *below) list += (list.size() > 1 ? ",\"" : "\"") + ulid + "\"";
    list += "]";
    params.emplace_back(list);
    sql += " ORDER BY rank LIMIT ?" + std::to_string(params.size() + 1);
    params.emplace_back(static_cast<std::int64_t>(filters.limit.value_or(50)));
    auto hits = db_index::collect_search_hits(*db(), sql, params);
    EXPECT_TRUE(hits.has_value()) << (hits ? "" : hits.error().message());
    return hits.value_or(std::vector<SearchHit>{});
  };
  struct Case {
    const char* query;
    const char* folder;
    std::optional<std::string> label;
    std::optional<std::uint64_t> limit;
  };
  // Small limits cut through groups of equal rank, where a different tie order would show. The
  // limit of 100 exceeds the number of hits, and "tur*" matches only T14 and T18 inside F1, as T10
  // was rewritten and lies outside.
  const Case cases[] = {
      {"tide", "F1", {}, {}},      {"tide", "F1", {}, 3},        {"tide", "F1", {}, 1},
      {"the tide", "F1", {}, 5},   {"tide", "F2", {}, {}},       {"tide", "F4", {}, 2},
      {"tide", "F1", "Draft", 4},  {"tide", "F1", "Final", {}},  {"bell", "F1", {}, 0},
      {"tur*", "F1", {}, {}},      {"the", "F1", {}, 100},
  };
  for (const Case& c : cases) {
    SearchFilters filters;
    filters.folder = c.folder;
    filters.label = c.label;
    filters.limit = c.limit;
    auto hits = query_search_index(c.query, filters, state);
    ASSERT_TRUE(hits.has_value()) << hits.error().message;
    const auto expected = plain(c.query, filters);
    EXPECT_EQ(*hits, expected) << c.query << " in " << c.folder << " limit " << c.limit.value_or(50);
    // Two empty lists would compare equal and prove nothing, so the reference must have hits
    // unless the limit is 0.
    if (!c.limit || *c.limit > 0) {
      EXPECT_FALSE(expected.empty()) << c.query << " in " << c.folder;
    }
  }
}

// F3 is empty, D1 is a document with nothing below it, and NOPE does not exist; the three are
// answered alike with an empty list. The unfiltered search at the end does reach the dropped
// table, and its error shows that the drop took effect.
TEST_F(LampRoom, a_folder_without_documents_answers_nothing_without_searching) {
  ASSERT_TRUE(db()->execute_batch("DROP TABLE doc_fts"));  // any search would now fail
  SearchFilters f;
  for (const char* folder : {"F3", "D1", "NOPE"}) {
    f.folder = folder;
    auto hits = query_search_index("the", f, state);
    ASSERT_TRUE(hits.has_value()) << folder << ": " << hits.error().message;
    EXPECT_TRUE(hits->empty());
  }
  auto failed = query_search_index("the", std::nullopt, state);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().kind, ErrorKind::database);
  EXPECT_TRUE(failed.error().message.starts_with("Database error: SQLite error: ")) << failed.error().message;
}

// Sixty matches exceed the default, so 50 comes from the limit and not from the data. Asking for
// 55 returns 55: the default is not an upper bound.
TEST_F(LampRoom, the_limit_defaults_to_fifty_and_zero_answers_nothing) {
  for (int i = 0; i < 60; ++i) row("M" + std::to_string(100 + i), "document", std::nullopt, "m" + std::to_string(i) + ".md", "tide tide");
  EXPECT_EQ(found("tide").size(), 50u);
  SearchFilters f;
  f.limit = 0;
  EXPECT_TRUE(found("tide", f).empty());
  f.limit = 55;
  EXPECT_EQ(found("tide", f).size(), 55u);
}

// A blank query on a closed state is an error, although on an open index it answers an empty list:
// the open index is checked before the query is found empty. Poisoning comes last because it
// spoils the state for later searches, even though its index is still open.
TEST_F(LampRoom, no_open_index_or_a_poisoned_lock_answers_their_errors) {
  SearchState closed;
  EXPECT_EQ(query_search_index("the", std::nullopt, closed).error(), no_project_open());
  EXPECT_EQ(query_search_index("   ", std::nullopt, closed).error(), no_project_open());
  state.poison_for_test();
  EXPECT_EQ(query_search_index("the", std::nullopt, state).error().message, "internal state lock poisoned");
}

}  // namespace
}  // namespace velmora::command_api
