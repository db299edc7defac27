#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "velmora/document-merge/line_diff.hpp"

namespace velmora::document_merge {
namespace {

TEST(LineDiff, lines_keep_their_terminators_and_the_last_may_lack_one) {
  using L = std::vector<std::string_view>;
  EXPECT_EQ(split_lines(""), L{});
  EXPECT_EQ(split_lines("a"), L{"a"});
  EXPECT_EQ(split_lines("a\n"), L{"a\n"});
  EXPECT_EQ(split_lines("a\n\nb"), (L{"a\n", "\n", "b"}));
  EXPECT_EQ(split_lines("a\r\nb\n"), (L{"a\r\n", "b\n"}));
}

TEST(LineDiff, equal_lines_share_one_number_across_texts) {
  LineTable table;
  const auto one = table.add("a\nb\na\n");
  const auto two = table.add("b\na");
  EXPECT_EQ(one.ids, (std::vector<std::uint32_t>{0, 1, 0}));
  EXPECT_EQ(two.ids, (std::vector<std::uint32_t>{1, 2})) << "\"a\" without LF is another line";
}

TEST(LineDiff, hunks_describe_insertions_deletions_and_replacements) {
  using H = std::vector<DiffHunk>;
  struct Case {
    std::vector<std::uint32_t> a, b;
    H expected;
  };
  const Case cases[] = {
      {{}, {}, H{}},
      {{1, 2, 3}, {1, 2, 3}, H{}},
      {{}, {1, 2}, H{{0, 0, 0, 2}}},
      {{1, 2}, {}, H{{0, 2, 0, 0}}},
      {{1, 2, 3}, {1, 9, 3}, H{{1, 2, 1, 2}}},
      {{1, 2, 3}, {0, 1, 2, 3, 4}, H{{0, 0, 0, 1}, {3, 3, 4, 5}}},
      {{1, 2, 3, 4, 5}, {1, 3, 5}, H{{1, 2, 1, 1}, {3, 4, 2, 2}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(diff_lines(c.a, c.b), c.expected);
  }
}

std::size_t lcs_length(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
  std::vector<std::vector<std::size_t>> t(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 1; i <= a.size(); ++i)
    for (std::size_t j = 1; j <= b.size(); ++j)
      t[i][j] = a[i - 1] == b[j - 1] ? t[i - 1][j - 1] + 1 : std::max(t[i - 1][j], t[i][j - 1]);
  return t[a.size()][b.size()];
}

// Applying the hunks must rebuild the new sequence, and the edit count must be the minimum
// that a longest common subsequence allows.
TEST(LineDiff, differences_are_minimal_and_rebuild_the_new_text) {
  std::mt19937 rng(20240611);
  for (int round = 0; round < 400; ++round) {
    std::uniform_int_distribution<int> len(0, 40);
    std::uniform_int_distribution<std::uint32_t> symbol(0, round % 3 == 0 ? 2 : 6);
    std::vector<std::uint32_t> a(len(rng));
    std::vector<std::uint32_t> b(len(rng));
    for (auto& x : a) x = symbol(rng);
    for (auto& x : b) x = symbol(rng);

    const auto hunks = diff_lines(a, b);
    std::vector<std::uint32_t> rebuilt;
    std::size_t edits = 0;
    std::size_t at = 0;
    for (const auto& h : hunks) {
      ASSERT_TRUE(h.old_begin < h.old_end || h.new_begin < h.new_end);
      ASSERT_GE(h.old_begin, at);
      rebuilt.insert(rebuilt.end(), a.begin() + at, a.begin() + h.old_begin);
      rebuilt.insert(rebuilt.end(), b.begin() + h.new_begin, b.begin() + h.new_end);
      edits += (h.old_end - h.old_begin) + (h.new_end - h.new_begin);
      at = h.old_end;
    }
    rebuilt.insert(rebuilt.end(), a.begin() + at, a.end());
    ASSERT_EQ(rebuilt, b) << "round " << round;
    ASSERT_EQ(edits, a.size() + b.size() - 2 * lcs_length(a, b)) << "round " << round;
  }
}

}  // namespace
}  // namespace velmora::document_merge
