/*
 * Runs full-text searches through collect_search_hits and checks which rows match, in what order,
 * and how their snippets are turned into HTML. Nodes are stored first and given a body next, then
 * queried with a statement that marks matches with control characters 1 and 2. escape_snippet,
 * also tested alone, turns those markers into bold tags and escapes the text around them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "index_fixture.hpp"

namespace velmora::db_index::testing {
namespace {

// The shape of the application's search statement.
constexpr std::string_view kSearch =
    "SELECT f.ulid, COALESCE(n.title, f.title), COALESCE(n.disk_path, ''),\n"
    "  snippet(doc_fts, 3, char(1), char(2), '…', 16) AS snippet,\n"
    "  f.rank\n"
    "  FROM doc_fts f\n"
    "  LEFT JOIN node n ON n.ulid = f.ulid\n"
    "  WHERE doc_fts MATCH ?1\n"
    "  ORDER BY rank\n"
    "  LIMIT ?2";

class SearchTest : public IndexTest {
 protected:
  // The node must be stored before its body, because storing it creates the full-text row that
  // update_fts_body then fills.
  void add(std::string_view tag, std::string_view title, std::string_view body) {
    NodeRecord r = node(ulid(tag), std::string(tag) + ".md");
    r.title = std::string(title);
    upsert(r);
    auto done = update_fts_body(db(), r.ulid, body);
    ASSERT_TRUE(done) << done.error().message();
  }

  // Returns titles in hit order. A failed query also gives an empty list, as a query without
  // matches does, so the failure is recorded separately.
  std::vector<std::string> matching(std::string_view query) {
    auto hits = collect_search_hits(db(), kSearch, {query, 10});
    EXPECT_TRUE(hits) << query << ": " << hits.error().message();
    std::vector<std::string> titles;
    if (hits) {
      for (const auto& hit : *hits) titles.push_back(hit.title);
    }
    return titles;
  }
};

TEST_F(SearchTest, queries_match_across_case_and_diacritics) {
  add("A", "Café", "Una crème brûlée para Zoë en Hà Nội");
  add("B", "Nguyễn", "the letter of Nguyễn Văn");
  add("C", "Plain", "nothing special here");
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"cafe", {"Café"}},   {"CAFÉ", {"Café"}},     {"creme", {"Café"}},
      {"brulee", {"Café"}}, {"zoe", {"Café"}},      {"noi", {"Café"}},
      // Letters with two marks (ễ: circumflex and tilde) fold only with the second mode.
      {"nguyen", {"Nguyễn"}}, {"van", {"Nguyễn"}}, {"special", {"Plain"}},
      {"absent", {}},
  };
  for (const auto& [query, titles] : cases) EXPECT_EQ(matching(query), titles) << query;
}

TEST_F(SearchTest, hits_come_back_in_order_with_escaped_highlighted_snippets) {
  add("A", "Tom <&> Jerry", "Tom & \"Jerry\" <i>said</i> it's the café");
  auto hits = collect_search_hits(db(), kSearch, {"cafe", 10});
  ASSERT_TRUE(hits) << hits.error().message();
  ASSERT_EQ(hits->size(), 1u);
  const SearchHit& hit = hits->front();
  EXPECT_EQ(hit.ulid, ulid("A"));
  EXPECT_EQ(hit.title, "Tom <&> Jerry");  // not escaped
  EXPECT_EQ(hit.disk_path, "A.md");
  // Column 3 of doc_fts is the body. It has fewer than the 16 tokens a snippet may hold, so it
  // comes back whole, without an ellipsis.
  EXPECT_EQ(hit.snippet,
            "Tom &amp; &quot;Jerry&quot; &lt;i&gt;said&lt;/i&gt; it&#39;s the <b>café</b>");
  // FTS5 ranks are negative, and a lower value is a better match, so ascending order puts the best
  // hit first.
  EXPECT_LT(hit.rank, 0.0);

  add("B", "Twice", "café café café and café");
  auto ranked = collect_search_hits(db(), kSearch, {"cafe", 10});
  ASSERT_TRUE(ranked);
  ASSERT_EQ(ranked->size(), 2u);
  EXPECT_EQ((*ranked)[0].title, "Twice");
  EXPECT_LE((*ranked)[0].rank, (*ranked)[1].rank);
}

TEST_F(SearchTest, row_shape_of_search_results) {
  // The statement's columns are read by position, and an integer in the rank column is accepted as
  // a floating-point value.
  auto integer_rank = collect_search_hits(db(), "SELECT 'u', 't', 'p', 's', 3", {});
  ASSERT_TRUE(integer_rank) << integer_rank.error().message();
  EXPECT_EQ(integer_rank->at(0).rank, 3.0);

  auto four_columns = collect_search_hits(db(), "SELECT 'u', 't', 'p', 's'", {});
  ASSERT_FALSE(four_columns);
  EXPECT_EQ(four_columns.error().kind, DbErrorKind::Sqlite);

  // An open quote is a syntax error in the FTS5 query language, reported as an error and not as an
  // empty result.
  auto bad_query = collect_search_hits(db(), kSearch, {"\"unbalanced", 10});
  ASSERT_FALSE(bad_query);
  EXPECT_EQ(bad_query.error().kind, DbErrorKind::Sqlite);
}

TEST(EscapeSnippet, rewrites_markers_and_html_specials_only) {
  // The last case shows that text which already looks escaped is escaped again, so the function
  // must run once per snippet. In new cases, a letter from a to f or a digit directly after \x01
  // would be read as part of the hex escape.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""},
      {"\x01word\x02", "<b>word</b>"},
      {"a & b < c > d", "a &amp; b &lt; c &gt; d"},
      {"\"quoted\" 'single'", "&quot;quoted&quot; &#39;single&#39;"},
      {"…\x01Zoë\x02…", "…<b>Zoë</b>…"},
      {"&amp;", "&amp;amp;"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(escape_snippet(in), out) << in;
}

}  // namespace
}  // namespace velmora::db_index::testing
