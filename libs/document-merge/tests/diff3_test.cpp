#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "merge_oracles.hpp"
#include "velmora/document-merge/diff3.hpp"

namespace velmora::document_merge {
namespace {

using testing::Oracle;
using testing::oracle_name;
using testing::run_merge_oracle;

std::string conflict(std::string_view ours, std::string_view base, std::string_view theirs) {
  return "<<<<<<< ours\n" + std::string(ours) + "||||||| original\n" + std::string(base) +
         "=======\n" + std::string(theirs) + ">>>>>>> theirs\n";
}

struct MergeCase {
  const char* name;
  std::string base, ours, theirs;
  std::string expected;
  bool conflicted;
  bool diff3_agrees;  // diff3 -m brackets an identical change made on both sides
  bool git_agrees;    // git adds a line feed before a marker after a line without one
};

const MergeCase kCases[] = {
    {"insertions at both ends", "x\n", "a\nx\n", "x\nb\n", "a\nx\nb\n", false, true, true},
    {"one side changes a line", "a\nb\nc\n", "a\nB\nc\n", "a\nb\nc\n", "a\nB\nc\n", false, true,
     true},
    {"changes far apart", "1\n2\n3\n4\n5\n", "one\n2\n3\n4\n5\n", "1\n2\n3\n4\nfive\n",
     "one\n2\n3\n4\nfive\n", false, true, true},
    {"both replace the same line", "x\n", "y\n", "z\n", conflict("y\n", "x\n", "z\n"), true, true,
     true},
    {"changes to touching lines conflict", "a\nb\n", "A\nb\n", "a\nB\n",
     conflict("A\nb\n", "a\nb\n", "a\nB\n"), true, true, true},
    {"one clean hunk and one conflict", "1\n2\n3\n4\n5\n", "one\n2\n3\n4\nV\n",
     "1\n2\n3\n4\nfive\n", "one\n2\n3\n4\n" + conflict("V\n", "5\n", "five\n"), true, true, true},
    {"both insert at the same place", "a\nb\n", "a\nx\nb\n", "a\ny\nb\n",
     "a\n" + conflict("x\n", "", "y\n") + "b\n", true, true, true},
    {"identical change on both sides is written once", "x\n", "y\n", "y\n", "y\n", false, false,
     true},
    {"both delete the same line", "a\nb\nc\n", "a\nc\n", "a\nc\n", "a\nc\n", false, false, true},
    {"ours emptied, theirs untouched", "a\nb\n", "", "a\nb\n", "", false, true, true},
    {"theirs emptied, ours edited", "a\nb\n", "a\nB\n", "",
     conflict("a\nB\n", "a\nb\n", ""), true, true, true},
    {"empty base, both add text", "", "a\n", "b\n", conflict("a\n", "", "b\n"), true, true, true},
    {"empty base, one side adds text", "", "", "b\n", "b\n", false, true, true},
    {"all empty", "", "", "", "", false, true, true},
    {"last lines without line feed run into the markers", "x", "y", "z",
     "<<<<<<< ours\ny||||||| original\nx=======\nz>>>>>>> theirs\n", true, true, false},
    {"line feed added at the end by one side", "a\nm\nb", "a\nm\nb\n", "A\nm\nb", "A\nm\nb\n",
     false, true, true},
    {"carriage returns are part of the line", "a\r\nb\n", "a\nb\n", "a\r\nB\n",
     conflict("a\nb\n", "a\r\nb\n", "a\r\nB\n"), true, true, true},
};

TEST(Diff3Merge, merges_a_table_of_triples_like_the_outside_tools) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const Diff3Result ours = diff3_merge(c.base, c.ours, c.theirs);
    EXPECT_EQ(ours.text, c.expected);
    EXPECT_EQ(ours.conflicted, c.conflicted);
    for (Oracle oracle : {Oracle::diff3, Oracle::git}) {
      if (!(oracle == Oracle::diff3 ? c.diff3_agrees : c.git_agrees)) {
        continue;
      }
      const auto theirs = run_merge_oracle(oracle, c.base, c.ours, c.theirs);
      ASSERT_TRUE(theirs.has_value()) << oracle_name(oracle) << " could not be run";
      EXPECT_EQ(*theirs, c.expected) << oracle_name(oracle);
    }
  }
}

TEST(Diff3Merge, labels_name_the_three_sides) {
  const auto r = diff3_merge("x\n", "y\n", "z\n", Diff3Labels{"mine", "base", "remote"});
  EXPECT_EQ(r.text, "<<<<<<< mine\ny\n||||||| base\nx\n=======\nz\n>>>>>>> remote\n");
}

// A long text moved around on one side (every line kept, few in their order) comes out of the
// merge as that side wrote it when the other side left it alone or made the same change.
TEST(Diff3Merge, text_moved_around_on_one_side_is_taken_as_it_stands) {
  std::vector<std::string> paragraphs;
  for (int p = 0; p < 2500; ++p) {
    paragraphs.push_back("Paragraph " + std::to_string(p) + ".\n\n" + (p % 10 == 9 ? "* * *\n\n" : ""));
  }
  auto joined = [](const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& p : parts) out += p;
    return out;
  };
  std::mt19937 rng(61);
  std::vector<std::string> shuffled = paragraphs;
  std::shuffle(shuffled.begin(), shuffled.end(), rng);
  std::vector<std::string> rotated = paragraphs;
  std::rotate(rotated.begin(), rotated.begin() + 1000, rotated.end());
  std::string crlf;
  for (char ch : joined(rotated)) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  const std::string base = joined(paragraphs);
  for (const std::string& moved : {joined(shuffled), joined(rotated), crlf}) {
    EXPECT_EQ(diff3_merge(base, moved, base), (Diff3Result{moved, false}));
    EXPECT_EQ(diff3_merge(base, base, moved), (Diff3Result{moved, false}));
    EXPECT_EQ(diff3_merge(base, moved, moved), (Diff3Result{moved, false}));
  }
}

// A comment's anchor (its opening and closing markers, here on different paragraphs) that each
// side kept whole must not come out of a clean merge split apart, or the comment loses its
// passage in a file written without asking: the regions that would split it are conflicts.
TEST(Diff3Merge, a_clean_merge_never_splits_a_comment_anchor_both_sides_kept_whole) {
  const std::string base = "A <!--c:X-->one.\n\nB two.\n\nC three.\n\nD four<!--/c:X-->.\n";
  struct Case {
    const char* name;
    std::string ours, theirs, expected;
    bool conflicted;
  };
  const Case cases[] = {
      // Ours starts the passage two paragraphs later, theirs ends it two earlier: taken as they
      // stand the end would come before the start.
      {"the two ends moved past each other", "A one.\n\nB two.\n\n<!--c:X-->C three.\n\nD four<!--/c:X-->.\n",
       "A <!--c:X-->one.\n\nB two.<!--/c:X-->\n\nC three.\n\nD four.\n",
       conflict("A one.\n", "A <!--c:X-->one.\n", "A <!--c:X-->one.\n") + "\n" +
           conflict("B two.\n", "B two.\n", "B two.<!--/c:X-->\n") + "\n" +
           conflict("<!--c:X-->C three.\n", "C three.\n", "C three.\n") + "\n" +
           conflict("D four<!--/c:X-->.\n", "D four<!--/c:X-->.\n", "D four.\n"),
       true},
      {"one end moved, a paragraph inside edited", "A <!--c:X-->one.\n\nB two.\n\nC three.<!--/c:X-->\n\nD four.\n",
       "A <!--c:X-->one.\n\nB 2.\n\nC three.\n\nD four<!--/c:X-->.\n",
       "A <!--c:X-->one.\n\nB 2.\n\nC three.<!--/c:X-->\n\nD four.\n", false},
      {"the comment removed, a paragraph inside edited", "A one.\n\nB two.\n\nC three.\n\nD four.\n",
       "A <!--c:X-->one.\n\nB two.\n\nC 3.\n\nD four<!--/c:X-->.\n", "A one.\n\nB two.\n\nC 3.\n\nD four.\n",
       false},
      {"halves of another anchor, one on each side, left as they are",
       "A <!--c:X-->one.\n\nB <!--c:Y-->two.\n\nC three.\n\nD four<!--/c:X-->.\n",
       "A <!--c:X-->one.\n\nB two.\n\nC three<!--/c:Y-->.\n\nD four<!--/c:X-->.\n",
       "A <!--c:X-->one.\n\nB <!--c:Y-->two.\n\nC three<!--/c:Y-->.\n\nD four<!--/c:X-->.\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Diff3Result r = diff3_merge(base, c.ours, c.theirs);
    EXPECT_EQ(r.text, c.expected);
    EXPECT_EQ(r.conflicted, c.conflicted);
  }
}

// Random edits of a text whose lines are all distinct, so that the minimal differences are
// unique and the tools cannot align them otherwise: every merge, clean or conflicting, must
// match both tools byte for byte. Only ours deletes lines and every new line is unique, so no
// change is made identically on both sides (which diff3 -m would bracket).
TEST(Diff3Merge, agrees_with_both_tools_on_random_edits_of_distinct_lines) {
  std::mt19937 rng(7151);
  std::uniform_int_distribution<int> roll(0, 99);
  int fresh = 0;
  auto edit = [&](const std::vector<std::string>& base, const char* tag, bool deletes) {
    std::string out;
    for (const auto& line : base) {
      const int r = roll(rng);
      if (r < 8) {
        out += std::string(tag) + std::to_string(fresh++) + "\n";  // replaced
      } else if (r < 16 && deletes) {
        // deleted
      } else if (r < 22) {
        out += std::string(tag) + std::to_string(fresh++) + "\n" + line;  // inserted before
      } else {
        out += line;
      }
    }
    if (roll(rng) < 20) out += std::string(tag) + std::to_string(fresh++) + "\n";
    return out;
  };
  for (int round = 0; round < 40; ++round) {
    std::vector<std::string> lines;
    std::string base;
    for (int i = 0, n = 1 + roll(rng) % 30; i < n; ++i) {
      lines.push_back("base " + std::to_string(i) + "\n");
      base += lines.back();
    }
    const std::string ours = edit(lines, "ours ", true);
    const std::string theirs = edit(lines, "theirs ", false);
    const Diff3Result r = diff3_merge(base, ours, theirs);
    for (Oracle oracle : {Oracle::diff3, Oracle::git}) {
      const auto expected = run_merge_oracle(oracle, base, ours, theirs);
      ASSERT_TRUE(expected.has_value());
      ASSERT_EQ(r.text, *expected) << oracle_name(oracle) << ", round " << round;
    }
    EXPECT_EQ(r.conflicted, r.text.find("<<<<<<< ours\n") != std::string::npos);
  }
}

}  // namespace
}  // namespace velmora::document_merge
