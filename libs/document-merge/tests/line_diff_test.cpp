#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>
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

// The new sequence rebuilt from the old one and the hunks, and the number of lines the hunks
// remove and add; each hunk must change something and lie after the previous one, with at
// least one common line between.
std::pair<std::vector<std::uint32_t>, std::size_t> apply_hunks(const std::vector<std::uint32_t>& a,
                                                               const std::vector<std::uint32_t>& b,
                                                               const std::vector<DiffHunk>& hunks) {
  std::vector<std::uint32_t> rebuilt;
  std::size_t edits = 0;
  std::size_t at = 0;
  for (const auto& h : hunks) {
    EXPECT_TRUE(h.old_begin < h.old_end || h.new_begin < h.new_end);
    EXPECT_TRUE(at == 0 ? h.old_begin >= at : h.old_begin > at);
    EXPECT_TRUE(h.old_end <= a.size() && h.new_end <= b.size() && h.old_begin <= h.old_end &&
                h.new_begin <= h.new_end);
    if (h.old_begin < at || h.old_end > a.size() || h.new_end > b.size()) break;
    rebuilt.insert(rebuilt.end(), a.begin() + static_cast<std::ptrdiff_t>(at),
                   a.begin() + static_cast<std::ptrdiff_t>(h.old_begin));
    rebuilt.insert(rebuilt.end(), b.begin() + static_cast<std::ptrdiff_t>(h.new_begin),
                   b.begin() + static_cast<std::ptrdiff_t>(h.new_end));
    edits += (h.old_end - h.old_begin) + (h.new_end - h.new_begin);
    at = h.old_end;
  }
  rebuilt.insert(rebuilt.end(), a.begin() + static_cast<std::ptrdiff_t>(std::min(at, a.size())), a.end());
  return {rebuilt, edits};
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

    const auto [rebuilt, edits] = apply_hunks(a, b, diff_lines(a, b));
    ASSERT_EQ(rebuilt, b) << "round " << round;
    ASSERT_EQ(edits, a.size() + b.size() - 2 * lcs_length(a, b)) << "round " << round;
  }
}

// Long texts with hundreds of scattered edits still get the minimal script.
TEST(LineDiff, long_texts_with_hundreds_of_edits_keep_the_minimal_difference) {
  std::mt19937 rng(911);
  std::uniform_int_distribution<std::uint32_t> symbol(0, 30);
  std::uniform_int_distribution<int> roll(0, 99);
  for (int round = 0; round < 3; ++round) {
    std::vector<std::uint32_t> a(1500);
    for (auto& x : a) x = symbol(rng);
    std::vector<std::uint32_t> b;
    for (std::uint32_t x : a) {
      const int r = roll(rng);
      if (r < 8) continue;                  // deleted
      if (r < 16) b.push_back(symbol(rng));  // inserted before
      b.push_back(x);
    }
    const auto [rebuilt, edits] = apply_hunks(a, b, diff_lines(a, b));
    ASSERT_EQ(rebuilt, b) << "round " << round;
    ASSERT_EQ(edits, a.size() + b.size() - 2 * lcs_length(a, b)) << "round " << round;
  }
}

// Text moved around rather than rewritten: nearly every line is shared, in another order, and
// repeated lines (blank lines, scene breaks) match almost anywhere. The script must still be
// valid; a passage moved costs no more than its own lines, removed and added again.
TEST(LineDiff, text_moved_around_gets_a_valid_difference) {
  using Ids = std::vector<std::uint32_t>;
  constexpr std::uint32_t kBlank = 0;
  constexpr std::uint32_t kBreak = 1;
  std::mt19937 rng(4711);
  // `count` paragraphs of `size` distinct lines each, a blank line after every line and a scene
  // break after every paragraph when `breaks`.
  auto paragraphs = [](std::size_t count, std::size_t size, bool breaks) {
    std::vector<Ids> out(count);
    std::uint32_t next = 2;
    for (Ids& p : out) {
      for (std::size_t l = 0; l < size; ++l) p.insert(p.end(), {next++, kBlank});
      if (breaks) p.insert(p.end(), {kBreak, kBlank});
    }
    return out;
  };
  auto joined = [](const std::vector<Ids>& parts) {
    Ids out;
    for (const Ids& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  auto shuffled = [&](std::vector<Ids> parts) {
    std::shuffle(parts.begin(), parts.end(), rng);
    return parts;
  };
  std::uniform_int_distribution<std::uint32_t> three(0, 2);
  auto repetitive = [&](std::size_t n) {
    Ids out(n);
    for (auto& x : out) x = three(rng);
    return out;
  };
  const auto lines = paragraphs(1500, 1, false);
  const auto scenes = paragraphs(300, 5, true);
  std::vector<Ids> moved = lines;
  std::rotate(moved.begin(), moved.begin() + 400, moved.end());  // 400 paragraphs to the end

  struct Case {
    const char* name;
    Ids a, b;
    std::size_t most_edits;  // 0: no bound beyond validity
  };
  const Case cases[] = {
      {"a long passage moved to the end", joined(lines), joined(moved), 2 * 400 * 2},
      {"every paragraph moved", joined(lines), joined(shuffled(lines)), 0},
      {"scenes between repeated breaks moved", joined(scenes), joined(shuffled(scenes)), 0},
      {"no line occurs only once", repetitive(4000), repetitive(4000), 0},
      {"new side empty", joined(lines), {}, 3000},
      {"old side empty", {}, joined(lines), 3000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [rebuilt, edits] = apply_hunks(c.a, c.b, diff_lines(c.a, c.b, 1024));  // the merge's bound
    EXPECT_EQ(rebuilt, c.b);
    if (c.most_edits > 0) {
      EXPECT_LE(edits, c.most_edits);
    }
  }
}

}  // namespace
}  // namespace velmora::document_merge
