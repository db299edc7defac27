#include <gtest/gtest.h>


#include "velmora/snapshot-service/text_diff.hpp"

namespace velmora::snapshot_service {
namespace {

using K = TextOp::Kind;

std::string render(const TextDiff& diff) {
  std::string out;
  for (const TextOp& op : diff.ops) {
    out += op.kind == K::equal ? "=" : op.kind == K::insert ? "+" : "-";
    out += "[" + op.text + "]";
  }
  return out;
}

TEST(TextDiff, tokens_end_with_one_white_space_character) {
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

}  // namespace
}  // namespace velmora::snapshot_service
