// The word cutting and its positions, over NFC text.
#include <gtest/gtest.h>

#include "velmora/spelling/words.hpp"
#include "velmora/spelling/word_list.hpp"

namespace velmora::spelling {
namespace {

// Drops the positions so that the table below can compare words alone; the positions have their
// own test.
std::vector<std::string> texts(const std::vector<Word>& words) {
  std::vector<std::string> out;
  for (const auto& w : words) out.push_back(w.text);
  return out;
}

TEST(WordCutting, TableOfCases) {
  // An apostrophe between letters joins and one at either end is trimmed, while hyphens, digits,
  // underscores and other punctuation separate words. Text without a letter gives no words.
  struct Case {
    std::string text;
    std::vector<std::string> words;
  } cases[] = {
      {"don't", {"don't"}},
      {"rock'n'roll", {"rock'n'roll"}},
      {"'tis", {"tis"}},
      {"dogs'", {"dogs"}},
      {"'''", {}},
      {"well-known", {"well", "known"}},
      {"abc123def", {"abc", "def"}},
      {"x2y", {"x", "y"}},
      {"\u2018quoted\u2019", {"quoted"}},
      // The typographic apostrophe joins and is trimmed like the plain one.
      {"it\u2019s", {"it\u2019s"}},
      {"\u2018I can\u2019t\u2019 \u2019tis the dogs\u2019", {"I", "can\u2019t", "tis", "the", "dogs"}},
      {"\u2019\u2019", {}},
      {"ni\u00f1o a\u00f1o", {"ni\u00f1o", "a\u00f1o"}},
      {"I A", {"I", "A"}},
      {"https://example.com/a_b", {"https", "example", "com", "a", "b"}},
      {"\u00aa\u00a9\u00b5", {"\u00aa", "\u00b5"}},  // U+00A9 is no letter
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(texts(cut_words(c.text)), c.words) << c.text;
}

TEST(WordCutting, PositionsCountCodePointsOfTheNfcText) {
  // Positions are half-open: "Hello" covers 0 to 5, the space is at 5 and "wrold" starts at 6.
  EXPECT_EQ(cut_words("Hello wrold"), (std::vector<Word>{{0, 5, "Hello"}, {6, 11, "wrold"}}));
  // "naïve" with a combining diaeresis: composed first, "ï" is one character.
  const auto decomposed = cut_words("a nai\u0308ve b");
  // Stops the test before the indexing below if the cut gave fewer words.
  ASSERT_EQ(decomposed.size(), 3u);
  // Once composed, n, a, ï, v and e fill positions 2 to 6, so the end is 7. Counting the combining
  // mark separately would give 8 and shift "b" as well.
  EXPECT_EQ(decomposed[1], (Word{2, 7, "na\u00efve"}));
  EXPECT_EQ(decomposed[2], (Word{8, 9, "b"}));
  EXPECT_EQ(cut_words("na\u00efve"), (std::vector<Word>{{0, 5, "na\u00efve"}}));
  // Outside the Basic Multilingual Plane: one position (U+1D400 is an Alphabetic letter).
  EXPECT_EQ(cut_words("\U0001F600 ab \U0001D400x"),
            (std::vector<Word>{{2, 4, "ab"}, {5, 7, "\U0001D400x"}}));
  EXPECT_EQ(to_nfc("e\u0301"), "\u00e9");
}

TEST(WordCutting, LowerCaseIsUnicodes) {
  EXPECT_EQ(unicode_lower("QUILLON"), "quillon");
  // É lies outside ASCII, so a lowering that handles only A to Z would fail here.
  EXPECT_EQ(unicode_lower("\u00c9COLE"), "\u00e9cole");
}

TEST(WordList, WrittenSortedByBytesAndReadLeniently) {
  EXPECT_EQ(word_list_text({}), "");
  // Byte order puts capitals before small letters, and "été" last because its first byte is above
  // every ASCII byte. Words that differ only in case are both kept.
  EXPECT_EQ(word_list_text({"beta", "Alpha", "\u00e9t\u00e9", "Quillon", "quillon"}),
            "Alpha\nQuillon\nbeta\nquillon\n\u00e9t\u00e9\n");
  // Carriage returns, outer spaces and blank lines are dropped on reading.
  EXPECT_EQ(parse_word_list("  Zephyr \r\n\r\nQuill\r\n"), (std::set<std::string>{"Zephyr", "Quill"}));
  // Trimming also covers the no-break space and the em space. Both lines then read "Ana" and
  // become one entry of the set.
  EXPECT_EQ(parse_word_list("\u00a0Ana\u2003\nAna\n"), (std::set<std::string>{"Ana"}));
  // Writing keeps the trailing space but reading trims it, so a round trip preserves only words
  // without outer white space.
  const std::set<std::string> words{"trailing ", "x"};
  EXPECT_EQ(parse_word_list(word_list_text(words)), (std::set<std::string>{"trailing", "x"}));
}

}  // namespace
}  // namespace velmora::spelling
