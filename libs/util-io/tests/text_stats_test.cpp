/*
 * Checks word counting and Markdown stripping through tables of input and expected result. Both
 * functions leave out front matter at the start of the text, and both treat an opening that is
 * never closed as ordinary text. Stripping works line by line and keeps the line structure of the
 * body, so the expected texts pin line breaks as strictly as words.
 */
#include "velmora/util-io/text_stats.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace velmora::util_io {
namespace {

// Markdown marks count as words when white space surrounds them: "# Heading", "- item one" and
// "<!-- note -->" give 2 + 3 + 3 = 8. The three opening dashes are enough to start front matter,
// even with more text on their line, so "--- not front matter\nword\n---\nafter" leaves only
// "after". In "----tail word" the first three dashes close the block and "-tail word" remains,
// which is 2.
TEST(CountWords, counts_runs_of_non_white_space_after_the_front_matter) {
  const struct {
    const char* text;
    std::size_t words;
  } cases[] = {
      {"---\ntitle: My Chapter\n---\nOne two  three\n", 3},
      // Another editor's byte-order mark before the front matter.
      {"\xEF\xBB\xBF---\ntitle: My Chapter\n---\nOne two  three\n", 3},
      {"One two  three\n", 3},
      {"", 0},
      {"   \n\t\r\n", 0},
      // Never-closed front matter is counted whole, "---" included.
      {"---\ntitle: x\nbody words", 5},
      // Any LF followed by "---" closes it; the rest of that line stays.
      {"---\na: b\n----tail word\n", 2},
      {"---", 1},
      {"--- not front matter\nword\n---\nafter", 1},
      {"# Heading\n- item one\n<!-- note -->", 8},
      {"tab\tvt\vff\fcr\rnl\nend", 6},
      // Unicode White_Space separates words; other spaces such as U+200B do not.
      {"a\xC2\x85" "b\xC2\xA0" "c\xE1\x9A\x80" "d\xE2\x80\x80" "e\xE2\x80\x8A" "f", 6},
      {"a\xE2\x80\xA8" "b\xE2\x80\xA9" "c\xE2\x80\xAF" "d\xE2\x81\x9F" "e\xE3\x80\x80" "f", 6},
      {"a\xE2\x80\x8B" "b", 1},
      {"caf\xC3\xA9 na\xC3\xAFve \xE6\x97\xA5\xE6\x9C\xAC", 3},
  };
  for (const auto& c : cases) EXPECT_EQ(count_words(c.text), c.words) << c.text;
}

struct StripCase {
  std::string input;
  std::string output;
};

// The order of steps shows in the results. Outer white space is trimmed before marks are dropped,
// so "* *" becomes a single space, and "-*-" is not taken for a rule but loses its star. A code
// span ends only at a backtick run of the same length, so the triple run inside a double one does
// not close it; an unclosed span drops the rest of its line. A missing final newline is added,
// except that empty input stays empty.
TEST(StripMarkdown, one_plain_line_per_input_line) {
  const StripCase cases[] = {
      {"# Title\n", "Title\n"},
      {"###   Deep heading  ###\n", "Deep heading  ###\n"},
      {"#\n", "\n"},
      {"**bold** _italic_\n", "bold italic\n"},
      {"see [the map](maps/north.png) here\n", "see the map here\n"},
      {"![a castle](img/castle.png)\n", "a castle\n"},
      {"[unclosed link text\n", "unclosed link text\n"},
      {"[text](no closing paren\n", "text\n"},
      {"[ref] and more\n", "ref and more\n"},
      {"![alt] (not a destination)\n", "alt (not a destination)\n"},
      {"Wow! Really!\n", "Wow! Really!\n"},
      {"before `code span` after\n", "before  after\n"},
      {"a ``x ` y`` b\n", "a  b\n"},
      {"a ``x ``` y`` b\n", "a  b\n"},
      {"a `unclosed code\n", "a \n"},
      {"snake_case_name\n", "snakecasename\n"},
      {"2 * 3\n", "2  3\n"},
      {"***\n", "\n"},
      {"- - -\n", "\n"},
      {"___\n", "\n"},
      {"--\n", "\n"},
      {"=\n", "\n"},
      {"=====\n", "\n"},
      {"* *\n", " \n"},
      {"-*-\n", "--\n"},
      {"  indented text  \n", "indented text\n"},
      {"- list item\n> quote | cell\n", "- list item\n> quote | cell\n"},
      {"<!--wl:01ARYZ6S410000000000000000|Mara--> met <!--c:7-->her<!--/c:7-->\n",
       "<!--wl:01ARYZ6S410000000000000000|Mara--> met <!--c:7-->her<!--/c:7-->\n"},
      {"1. first \\*escaped\n", "1. first \\escaped\n"},
      {"windows\r\nline\r\n", "windows\nline\n"},
      {"no final newline", "no final newline\n"},
      {"para one\n\npara two\n", "para one\n\npara two\n"},
      {"", ""},
      {"\n", "\n"},
      {"\xE3\x80\x80wide space trimmed\xC2\xA0\n", "wide space trimmed\n"},
  };
  for (const StripCase& c : cases) EXPECT_EQ(strip_markdown(c.input), c.output) << c.input;
}

// The closing fence need not match the opening one: "~~~~ python" is closed by three backticks.
// Fence lines and content each leave one empty line, and a fence that is never closed runs to the
// end of the text.
TEST(StripMarkdown, fenced_blocks_become_empty_lines) {
  const StripCase cases[] = {
      {"```\nline 1\nline 2\nline 3\n```\n", "\n\n\n\n\n"},
      {"before\n  ~~~~ python\n# not a heading\n```\nafter\n", "before\n\n\n\nafter\n"},
      {"```\nnever closed\n**x**\n", "\n\n\n"},
      {"``\nshort fence is text\n", "\nshort fence is text\n"},
  };
  for (const StripCase& c : cases) EXPECT_EQ(strip_markdown(c.input), c.output) << c.input;
}

// The first empty output line is what remains of the closing "---" line after its dashes. When the
// text ends right at those dashes nothing remains, and the result is empty.
TEST(StripMarkdown, skips_front_matter_but_keeps_line_count) {
  const StripCase cases[] = {
      {"---\ntitle: A\nrev:\n  X: 1\n---\n# One\n\nText\n", "\nOne\n\nText\n"},
      {"---\ntitle: never closed\n", "\ntitle: never closed\n"},
      {"---\na: 1\n---", ""},
  };
  for (const StripCase& c : cases) EXPECT_EQ(strip_markdown(c.input), c.output) << c.input;

  const std::string body = "Line *1*\n\n```\ncode\n```\n- [x](y)\n***\nend";
  const std::string stripped = strip_markdown("---\nid: 1\n---" + std::string("\n") + body);
  // The body has 7 line feeds and the result 9: one more from the end of the closing "---" line
  // and one added after "end".
  EXPECT_EQ(std::count(stripped.begin(), stripped.end(), '\n'),
            std::count(body.begin(), body.end(), '\n') + 2);
}

}  // namespace
}  // namespace velmora::util_io
