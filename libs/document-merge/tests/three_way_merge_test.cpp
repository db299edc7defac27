/*
 * Checks three_way_merge_document on documents built in memory. One table merges concurrent bodies
 * against a base and compares the text with outside merge tools where they agree. A second table
 * covers pairs settled without a line merge: equal contents, one side newer, or a conflict without
 * text. The last test takes a version edited without a new stamp, which has to be merged although
 * its vector looks older.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "merge_oracles.hpp"
#include "velmora/document-merge/three_way_merge.hpp"
#include "velmora/util-io/content_hash.hpp"

namespace velmora::document_merge {
namespace {

using document_io::Document;
using testing::Oracle;
using testing::oracle_name;
using testing::run_merge_oracle;
using Kind = DocumentMergeOutcome::Kind;

// `synopsis` comes last so that most versions can be written as {rev, body} and have none.
struct Version {
  util_io::RevisionVector rev;
  std::string body;
  std::optional<std::string> synopsis;
};

// The hash covers the serialised metadata as well as the body, so it must be computed after the
// other fields are set.
Document make_document(const Version& v) {
  Document d;
  d.meta.id = "01HZX3Q4D8M2W6K9T0PAEVR5NB";
  d.meta.title = "The Lighthouse";
  d.meta.rev = v.rev;
  d.meta.synopsis = v.synopsis;
  d.body = v.body;
  d.content_hash = util_io::content_hash(document_io::serialize_document(d.meta, d.body));
  return d;
}

// Each part has to bring its own line feed. With "y" instead of "y\n" the next marker joins the
// line, as in "y||||||| original".
std::string conflict(std::string_view ours, std::string_view base, std::string_view theirs) {
  return "<<<<<<< ours\n" + std::string(ours) + "||||||| original\n" + std::string(base) +
         "=======\n" + std::string(theirs) + ">>>>>>> theirs\n";
}

const util_io::RevisionVector kBase{{"A", 1}, {"B", 1}};
// kOurs leads in A and kTheirs in B, so neither covers the other and the vectors alone cannot pick
// a winner.
const util_io::RevisionVector kOurs{{"A", 2}, {"B", 1}};
const util_io::RevisionVector kTheirs{{"A", 1}, {"B", 2}};

// Concurrent versions over a common base, so the bodies are merged line by line; the text of
// the outcome is also checked against the outside tools where they agree.
TEST(ThreeWayMerge, concurrent_versions_merge_their_bodies_against_the_base) {
  struct Case {
    const char* name;
    std::string base, ours, theirs;
    std::optional<std::string> ours_synopsis;
    Kind kind;
    std::string text;  // the merged body or the conflict text
    bool diff3_agrees, git_agrees;
  };
  // In the last case the synopsis is set on ours alone. The bodies merge cleanly, yet the outcome
  // is a conflict whose text is the merged body without markers.
  const Case cases[] = {
      {"clean", "x\n", "a\nx\n", "x\nb\n", {}, Kind::Merged, "a\nx\nb\n", true, true},
      {"overlapping", "x\n", "y\n", "z\n", {}, Kind::Conflict, conflict("y\n", "x\n", "z\n"),
       true, true},
      // Both make the same change (the documents still differ elsewhere): written once.
      {"identical", "x\nm\n", "y\nm\no\n", "y\nm\n", {}, Kind::Merged, "y\nm\no\n", false,
       true},
      {"one side empty", "p\nq\n", "", "p\nq\n", {}, Kind::Merged, "", true, true},
      {"one side empty against an edit", "p\nq\n", "", "p\nQ\n", {}, Kind::Conflict,
       conflict("", "p\nq\n", "p\nQ\n"), true, true},
      {"no final line feed", "x", "y", "z", {}, Kind::Conflict,
       "<<<<<<< ours\ny||||||| original\nx=======\nz>>>>>>> theirs\n", true, false},
      {"differing metadata", "x\n", "a\nx\n", "x\nb\n", "A storm comes", Kind::Conflict,
       "a\nx\nb\n", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Document base = make_document({kBase, c.base});
    const Document ours = make_document({kOurs, c.ours, c.ours_synopsis});
    const Document theirs = make_document({kTheirs, c.theirs});
    const DocumentMergeOutcome out = three_way_merge_document(base, ours, theirs, "A");
    // Has to be an ASSERT: std::get below throws when the outcome holds another alternative.
    ASSERT_EQ(out.kind(), c.kind);
    if (c.kind == Kind::Merged) {
      const auto& merged = std::get<DocumentMergeOutcome::Merged>(out.value);
      EXPECT_EQ(merged.body, c.text);
      // The maximum of {A:2, B:1} and {A:1, B:2} is {A:2, B:2}; stamping for installation "A"
      // raises A to 3.
      EXPECT_EQ(merged.rev, (util_io::RevisionVector{{"A", 3}, {"B", 2}}));
      EXPECT_EQ(merged.meta, ours.meta);
    } else {
      EXPECT_EQ(std::get<DocumentMergeOutcome::Conflict>(out.value).text, c.text);
    }
    for (Oracle oracle : {Oracle::diff3, Oracle::git}) {
      // A tool is run only where its flag says it gives the same text. diff3 is left out for
      // "identical", git for "no final line feed".
      if (oracle == Oracle::diff3 ? c.diff3_agrees : c.git_agrees) {
        EXPECT_EQ(run_merge_oracle(oracle, c.base, c.ours, c.theirs), c.text)
            << oracle_name(oracle);
      }
    }
  }
}

TEST(ThreeWayMerge, vectors_decide_without_merging_when_they_can) {
  struct Case {
    const char* name;
    std::optional<Version> base;
    Version ours, theirs;
    // Left empty when `take` is 1 or 2, since the expected document is only built inside the loop.
    DocumentMergeOutcome expected;  // TakeVersion cases name the side below
    int take;                       // 1: ours, 2: theirs
  };
  using O = DocumentMergeOutcome;
  const O equal{O::AlreadyEqual{}};
  const O bare_conflict{O::Conflict{}};
  // An empty vector is covered by any other, so plain ordering would call the never stamped side
  // older. With different contents these cases expect a conflict instead, so that its text is not
  // dropped. With equal contents the vectors do not matter: {A:3} and {B:9} still count as equal.
  const Case cases[] = {
      {"only the vectors differ", {}, {{{"A", 3}}, "x\n"}, {{{"B", 9}}, "x\n"}, equal, 0},
      {"only the vectors differ, one never stamped", {}, {{}, "x\n"}, {{{"B", 1}}, "x\n"}, equal,
       0},
      {"ours is newer", {}, {{{"A", 3}}, "new\n"}, {{{"A", 2}}, "old\n"}, {}, 1},
      {"theirs is newer", {}, {{{"A", 2}}, "old\n"}, {{{"A", 2}, {"B", 1}}, "new\n"}, {}, 2},
      {"theirs is newer and ours is the unchanged base", Version{{{"A", 1}}, "x\n"},
       {{{"A", 1}}, "x\n"}, {{{"A", 2}}, "y\n"}, {}, 2},
      {"concurrent without a base", {}, {{{"A", 2}}, "a\n"}, {{{"A", 1}, {"B", 1}}, "b\n"},
       bare_conflict, 0},
      {"equal vectors, different contents", Version{{{"A", 1}}, "x\n"}, {{{"A", 2}}, "a\n"},
       {{{"A", 2}}, "b\n"}, bare_conflict, 0},
      {"ours never stamped", Version{{{"A", 1}}, "x\n"}, {{}, "a\n"}, {{{"A", 1}}, "x\n"},
       bare_conflict, 0},
      {"theirs never stamped", {}, {{{"A", 1}}, "a\n"}, {{}, "b\n"}, bare_conflict, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<Document> base;
    if (c.base) base = make_document(*c.base);
    const Document ours = make_document(c.ours);
    const Document theirs = make_document(c.theirs);
    const O out = three_way_merge_document(base, ours, theirs, "A");
    if (c.take == 0) {
      EXPECT_EQ(out, c.expected);
    } else {
      // The outcome must carry the whole chosen document, not just name a side.
      EXPECT_EQ(out, (O{O::TakeVersion{c.take == 1 ? ours : theirs}}));
    }
  }
}

// Ours still has the base's vector {A:1} but another body. By vectors alone theirs at {A:2} would
// win and the line "o" would be lost. The edit counts as concurrent, so the bodies are merged, and
// the maximum {A:2} gains C:1 from the stamp.
TEST(ThreeWayMerge, an_edit_still_carrying_the_base_vector_is_merged_not_overridden) {
  const Document base = make_document({{{"A", 1}}, "x\n"});
  const Document ours = make_document({{{"A", 1}}, "o\nx\n"});
  const Document theirs = make_document({{{"A", 2}}, "x\nt\n"});
  const auto out = three_way_merge_document(base, ours, theirs, "C");
  ASSERT_EQ(out.kind(), Kind::Merged);
  const auto& merged = std::get<DocumentMergeOutcome::Merged>(out.value);
  EXPECT_EQ(merged.body, "o\nx\nt\n");
  EXPECT_EQ(merged.rev, (util_io::RevisionVector{{"A", 2}, {"C", 1}}));
}

}  // namespace
}  // namespace velmora::document_merge
