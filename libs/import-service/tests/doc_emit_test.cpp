// The document model's emitter, image lifting and counts.
#include <gtest/gtest.h>

#include "velmora/import-service/doc_model.hpp"

namespace velmora::import_service {
namespace {

using K = Inline::Kind;

Inline T(std::string text) { return Inline::make_text(std::move(text)); }
Block P(std::vector<Inline> inlines) { return Block::paragraph(std::move(inlines)); }
ListItem item(std::vector<Block> blocks) { return ListItem{std::move(blocks)}; }

TEST(EmitMarkdown, Escapes) {
  struct Case {
    std::vector<Block> blocks;
    const char* markdown;
  } cases[] = {
      {{P({T("- not a list")})}, "\\- not a list\n"},
      {{P({T("> not a quote")})}, "\\> not a quote\n"},
      {{P({T("+ plus")})}, "\\+ plus\n"},
      {{P({T("+1 vote")})}, "+1 vote\n"},
      {{P({T("12. point")})}, "12\\. point\n"},
      {{P({T("12.5 metres")})}, "12.5 metres\n"},
      {{P({T("## two")})}, "\\## two\n"},
      {{P({T("#")})}, "\\#\n"},
      {{P({T("#tag")})}, "#tag\n"},
      {{P({T("####### seven")})}, "####### seven\n"},
      {{P({T("*star")})}, "\\*star\n"},
      {{P({T("a [b] `c` ~d~ \\ e*")})}, "a \\[b\\] \\`c\\` \\~d\\~ \\\\ e\\*\n"},
      {{P({T("snake_case _lead trail_ a_ _b x._y")})}, "snake_case \\_lead trail\\_ a\\_ \\_b x.\\_y\n"},
      {{P({T("caf\u00e9_na\u00efve")})}, "caf\u00e9_na\u00efve\n"},
      {{P({T("# < > & ! ( ) | +")})}, "\\# < > & ! ( ) | +\n"},
      // Only the first inline of a paragraph gets the line-start escapes.
      {{P({Inline::wrap(K::strong, {T("b")}), T("- x")})}, "**b**- x\n"},
      // Every line of a paragraph with line breaks starts as text, not only its first.
      {{P({T("a\n- b\n# c\n1. d\n> e\n+ f\n2) g")})}, "a\n\\- b\n\\# c\n1\\. d\n\\> e\n\\+ f\n2\\) g\n"},
      {{P({T("a\n  - b\n===\n---")})}, "a\n\\- b\n\\===\n\\---\n"},
      {{P({T("1) first"), Inline::wrap(K::strong, {T("b")}), T("\n- x\n+1 vote\n#tag")})},
       "1\\) first**b**\n\\- x\n+1 vote\n#tag\n"},
      {{Block::list(false, {item({P({T("a\n- b")})})})}, "- a\n  \\- b\n"},
      {{Block::heading(2, {T("- dash")})}, "## - dash\n"},
      {{Block::heading(0, {T("zero")}), Block::heading(9, {T("nine")})}, "# zero\n\n###### nine\n"},
      {{P({Inline::wrap(K::strong, {})})}, "****\n"},
      {{P({Inline::wrap(K::emphasis, {T("i")}), Inline::wrap(K::strike, {T("s")})})}, "*i*~~s~~\n"},
      {{P({Inline::link("https://x.org/a(1)", {T("map")})})}, "[map](https://x.org/a\\(1\\))\n"},
      {{P({Inline::image("p_1.png", "a_b")})}, "![a_b](p_1.png)\n"},
      {{Block::image("x.png", "alt"), Block::rule()}, "![alt](x.png)\n\n---\n"},
      {{P({T("")})}, ""},
      {{}, ""},
  };
  // The comparison is exact: the non-empty results end in one newline, while an empty paragraph or
  // no blocks at all give an empty string.
  for (const Case& c : cases) EXPECT_EQ(emit_markdown(c.blocks), c.markdown) << c.markdown;
}

// Indentation and line breaks a document carried (a tab before each paragraph, pretty-printed
// HTML) must not turn a paragraph into a code block or empty a heading, and text that reads as
// HTML must stay text.
TEST(EmitMarkdown, WhiteSpaceAndHtmlLookalikes) {
  // Three leading spaces are kept, as before the escaped dash; a leading tab, a newline or eight
  // spaces go, since four columns would start a code block. Blank text in front does not use up
  // the line-start escape. In a heading a last hash after a space is escaped ("Issue #"), because
  // Markdown would drop it as a closing mark, while "C#" stays. The < is escaped before a letter,
  // /, ! or ?, so "1 <2" is left alone.
  struct Case {
    std::vector<Block> blocks;
    const char* markdown;
  } cases[] = {
      {{P({T("\tIt was night."), Inline::wrap(K::emphasis, {T("Dark")})}), P({T("        Deep")})},
       "It was night.*Dark*\n\nDeep\n"},
      {{P({T("\n    Some "), Inline::wrap(K::strong, {T("bold")}), T(" text\n  ")})}, "Some **bold** text\n"},
      {{P({T("   "), T("- dash")}), P({T(" \t\n# hash")})}, "   \\- dash\n\n\\# hash\n"},
      {{P({T("a"), T("\n"), T("\n"), T("\tb")})}, "a\n\nb\n"},
      {{Block::list(false, {item({P({T("\n      one\n    ")})}), item({P({T("two")})})})}, "- one\n- two\n"},
      {{Block::heading(1, {T("\n    Title\n  ")}), Block::heading(2, {T("One"), T("\n"), T("Two")})},
       "# Title\n\n## One Two\n"},
      {{Block::heading(1, {T("Issue #")}), Block::heading(2, {T("C#")})}, "# Issue \\#\n\n## C#\n"},
      {{P({T("<!-- hidden? --> and <b>tag</b>, <br/>, <https://x.org>, <?php, 1 <2")})},
       "\\<!-- hidden? --> and \\<b>tag\\</b>, \\<br/>, \\<https://x.org>, \\<?php, 1 <2\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(emit_markdown(c.blocks), c.markdown) << c.markdown;
}

TEST(EmitMarkdown, ListsAndQuotes) {
  // Numbers come from the position in the list, since the items are built from blocks alone.
  std::vector<ListItem> three{item({P({T("a")})}), item({P({T("b")})}), item({P({T("c")})})};
  EXPECT_EQ(emit_markdown({Block::list(true, three)}), "1. a\n2. b\n3. c\n");

  std::vector<ListItem> ten;
  for (int i = 0; i < 10; ++i) ten.push_back(item({P({T("x")})}));
  // Markers are right-aligned to the widest number: with ten items, 1 to 9 get one leading space,
  // which keeps the text of all items in the same column.
  const std::string ten_md = emit_markdown({Block::list(true, ten)});
  EXPECT_TRUE(ten_md.starts_with(" 1. x\n 2. x\n")) << ten_md;
  EXPECT_TRUE(ten_md.ends_with(" 9. x\n10. x\n")) << ten_md;

  // A paragraph and a nested list inside one item; an empty item gives its marker alone.
  const Block nested = Block::list(false, {item({P({T("top")}), Block::list(false, {item({P({T("inner")})})})}),
                                           item({})});
  EXPECT_EQ(emit_markdown({nested}), "- top\n\n  - inner\n- \n");

  const Block ordered_nested =
      Block::list(true, {item({P({T("one")}), P({T("more")})})});
  // A second paragraph is indented by the marker's width, three columns for "1. ", or it would
  // fall out of the item.
  EXPECT_EQ(emit_markdown({ordered_nested}), "1. one\n\n   more\n");

  const Block quote = Block::quote({P({T("first")}), P({T("second")})});
  EXPECT_EQ(emit_markdown({quote, P({T("after")})}), "> first\n>\n> second\n\nafter\n");
  EXPECT_EQ(emit_markdown({Block::quote({Block::quote({P({T("deep")})})})}), "> > deep\n");
}

TEST(DocumentModel, LiftImagesAndCount) {
  const Inline img = Inline::image("placeholder:0\u27E7", "");
  std::vector<Block> blocks{
      P({T("before "), img, T(" after")}),
      P({img}),
      P({Inline::wrap(K::strong, {img})}),
      Block::list(false, {item({P({img, T("in list")})})}),
      Block::quote({P({img})}),
      Block::heading(1, {img}),
  };
  auto lifted = lift_images(blocks);
  // Six blocks become eight: the first paragraph splits into text, image and text, and the others
  // stay one block each.
  ASSERT_EQ(lifted.size(), 8u);
  EXPECT_EQ(lifted[0], P({T("before ")}));
  EXPECT_EQ(lifted[1], Block::image("placeholder:0\u27E7", ""));
  EXPECT_EQ(lifted[2], P({T(" after")}));
  EXPECT_EQ(lifted[3], Block::image("placeholder:0\u27E7", ""));
  // The lifting takes images that stand directly in a paragraph; one wrapped in strong stays
  // inside its paragraph.
  EXPECT_EQ(lifted[4], P({Inline::wrap(K::strong, {img})}));
  EXPECT_EQ(lifted[5].items[0].blocks.size(), 2u);
  EXPECT_EQ(lifted[6].blocks[0].kind, Block::Kind::image);
  EXPECT_EQ(emit_markdown({lifted[0], lifted[1], lifted[2]}),
            "before\u0020\n\n![](placeholder:0\u27E7)\n\n after\n");

  // Images: four image blocks, one image inside Strong; the heading's image is not counted.
  EXPECT_EQ(count_blocks(lifted), (BlockCounts{1, 4, 1, 5}));
  // The fields are headings, paragraphs, lists and images. Before lifting, each of the five
  // paragraphs holds one image; afterwards the two halves of the first, the strong one and the one
  // in the list make four.
  EXPECT_EQ(count_blocks(blocks), (BlockCounts{1, 5, 1, 5}));
  EXPECT_EQ(plain_text(Inline::link("u", {T("a"), Inline::wrap(K::emphasis, {T("b")}), Inline::image("s", "c")})),
            "abc");
}

}  // namespace
}  // namespace velmora::import_service
