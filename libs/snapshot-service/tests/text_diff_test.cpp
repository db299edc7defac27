/*
 * Checks the text differ through its public calls: how text splits into tokens, which operations a
 * pair of texts yields, and what happens once the texts differ by more than the limit. Each diff
 * is flattened to a short string for comparison with the expected one, and is also replayed into
 * its old and new text. The replay holds for a diff of any shape, so it also guards the long
 * generated text, for which no operation list is written out.
 */
#include <gtest/gtest.h>

#include <string>

#include "velmora/snapshot-service/text_diff.hpp"

namespace velmora::snapshot_service {
namespace {

using K = TextOp::Kind;

// The old and the new text the operations spell.
std::pair<std::string, std::string> sides_of(const TextDiff& diff) {
  std::string old_side, new_side;
  for (const TextOp& op : diff.ops) {
    // Equal text belongs to both sides, so each side leaves out only the kind that the other side
    // owns.
    if (op.kind != TextOp::Kind::insert) old_side += op.text;
    if (op.kind != TextOp::Kind::remove) new_side += op.text;
  }
  return {old_side, new_side};
}

// Spells a diff as one string in operation order, so "grey " replaced by "blue " reads "-[grey
// ]+[blue ]". The brackets make token borders and trailing white space visible in a failure.
std::string render(const TextDiff& diff) {
  std::string out;
  for (const TextOp& op : diff.ops) {
    out += op.kind == K::equal ? "=" : op.kind == K::insert ? "+" : "-";
    out += "[" + op.text + "]";
  }
  return out;
}

TEST(TextDiff, tokens_end_with_one_white_space_character) {
  // A token closes at its first white space character, so the second space of "a  b" stands alone,
  // and so does the "\n" after "b\r".
  EXPECT_EQ(split_tokens("a  b\r\n"), (std::vector<std::string_view>{"a ", " ", "b\r", "\n"}));
  EXPECT_EQ(split_tokens("end"), (std::vector<std::string_view>{"end"}));
  EXPECT_TRUE(split_tokens("").empty());
  // No-break space, ideographic space and the line separator are white space; a zero-width
  // space is not.
  EXPECT_EQ(split_tokens("x\u00A0y\u3000z\u2028w\u200Bv"),
            (std::vector<std::string_view>{"x\u00A0", "y\u3000", "z\u2028", "w\u200Bv"}));
}

TEST(TextDiff, operations_per_token_with_deletions_before_insertions) {
  struct Case {
    std::string old_text, new_text, ops;
  };
  // Tokens carry their white space, so "two" and "two " differ: extending "one two" to "one two
  // three" removes "two" and inserts "two " and "three".
  const std::vector<Case> cases = {
      {"", "", ""},
      {"same words", "same words", "=[same ]=[words]"},
      {"", "new text", "+[new ]+[text]"},
      {"old text", "", "-[old ]-[text]"},
      {"the grey harbour", "the blue harbour", "=[the ]-[grey ]+[blue ]=[harbour]"},
      {"a b c d", "a x y d", "=[a ]-[b ]-[c ]+[x ]+[y ]=[d]"},
      {"one two", "one two three", "=[one ]-[two]+[two ]+[three]"},
      {"keep\nline\n", "keep\nnew\nline\n", "=[keep\n]+[new\n]=[line\n]"},
      {"a  b", "a b", "=[a ]-[ ]=[b]"},
  };
  for (const Case& c : cases) {
    const TextDiff diff = diff_texts(c.old_text, c.new_text);
    EXPECT_EQ(render(diff), c.ops) << c.old_text << " → " << c.new_text;
    std::string old_side, new_side;
    for (const TextOp& op : diff.ops) {
      if (op.kind != K::insert) old_side += op.text;
      if (op.kind != K::remove) new_side += op.text;
    }
    EXPECT_EQ(old_side, c.old_text);
    EXPECT_EQ(new_side, c.new_text);
  }
  EXPECT_EQ(text_op_name(K::remove), "delete");
  EXPECT_EQ(text_op_name(K::insert), "insert");
  EXPECT_EQ(text_op_name(K::equal), "equal");
}

// Texts further apart than the limit: lines matched first, each changed stretch compared alone
// or, beyond the limit by itself, replaced whole; the common start and end stay unchanged.
TEST(TextDiff, texts_beyond_the_exact_limit_are_compared_line_by_line) {
  struct Case {
    std::string old_text, new_text;
    std::size_t limit;
    std::string ops;
  };
  // In the first case the texts are six token changes apart, over the limit of 4, but the
  // stretches around "same line" need only four and two, so "c " survives as equal. In the second,
  // one line is replaced whole: "b " and "d " are removed and inserted again although both sides
  // have them, and only the common end "f\n" stays.
  const std::vector<Case> cases = {
      {"a b\nsame line\nc d\n", "x y\nsame line\nc e\n", 4,
       "-[a ]-[b\n]+[x ]+[y\n]=[same ]=[line\n]=[c ]-[d\n]+[e\n]"},
      {"a b c d e f\n", "x b y d z f\n", 2, "-[a ]-[b ]-[c ]-[d ]-[e ]+[x ]+[b ]+[y ]+[d ]+[z ]=[f\n]"},
      {"keep this a b c\nand\nthat", "keep this x y z\nand\nthat", 2,
       "=[keep ]=[this ]-[a ]-[b ]-[c\n]+[x ]+[y ]+[z\n]=[and\n]=[that]"},
      {"a\nb\nc\n", "x\ny\nz\n", 2, "-[a\n]-[b\n]-[c\n]+[x\n]+[y\n]+[z\n]"},
  };
  for (const Case& c : cases) {
    const TextDiff diff = diff_texts(c.old_text, c.new_text, c.limit);
    EXPECT_EQ(render(diff), c.ops) << c.old_text << " → " << c.new_text;
    EXPECT_EQ(sides_of(diff), std::pair(c.old_text, c.new_text));
  }

  // A long text with every other paragraph rewritten, at the default limit: the unchanged
  // paragraphs come out whole as unchanged text.
  std::string old_text, new_text;
  for (int i = 0; i < 1500; ++i) {
    const std::string kept = "Paragraph " + std::to_string(i) + " stays as it was.\n";
    old_text += kept + "Draft wording number " + std::to_string(i) + " here.\n";
    new_text += kept + "Revised " + std::to_string(i) + " text, much better now.\n";
  }
  const TextDiff diff = diff_texts(old_text, new_text);
  EXPECT_EQ(sides_of(diff), std::pair(old_text, new_text));
  // Operations cover single tokens, so a paragraph can only be found once the equal pieces are
  // joined.
  std::string unchanged;
  for (const TextOp& op : diff.ops) {
    if (op.kind == TextOp::Kind::equal) unchanged += op.text;
  }
  EXPECT_NE(unchanged.find("Paragraph 1499 stays as it was.\n"), std::string::npos);
  // "Draft" occurs only in the old text, so finding it here would mean that a removed word was
  // reported as unchanged.
  EXPECT_EQ(unchanged.find("Draft"), std::string::npos);
}

}  // namespace
}  // namespace velmora::snapshot_service
