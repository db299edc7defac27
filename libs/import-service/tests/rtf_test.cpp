#include "velmora/import-service/rtf.hpp"

#include <gtest/gtest.h>

namespace velmora::import_service {
namespace {

TEST(RtfToMarkdown, Table) {
  struct Case {
    const char* rtf;
    const char* markdown;
  } cases[] = {
      {R"({\rtf1{\b Bold} normal})", "**Bold** normal"},
      {R"({\rtf1\b Bold \b0 plain})", "**Bold **plain"},
      {R"({\rtf1\b\i both\b0\i0})", "***both***"},
      {R"({\rtf1{\fonttbl{\f0 Times;}}{\colortbl;\red0;}{\stylesheet{\s0 Normal;}}{\info{\title T}}Body})",
       "Body"},
      {R"({\rtf1{\*\unknowndest secret}{\*\generator x}Shown})", "Shown"},
      {R"({\rtf1 caf\'e9})", "caf\u00E9"},
      {R"({\rtf1 \'93quoted\'94})", "\u201Cquoted\u201D"},
      {R"({\rtf1 \'81\'8d\'8f\'90\'9d})", "\u0081\u008D\u008F\u0090\u009D"},
      {R"({\rtf1 don\u8217?t})", "don\u2019t"},
      {R"({\rtf1 \u-3913?x})", "\uF0B7x"},
      {R"({\rtf1\uc2 a\u8217\'92\'92b})", "a\u2019b"},
      {R"({\rtf1\uc0 a\u8217 b})", "a\u2019b"},
      {R"({\rtf1 a\u8217{b}})", "a\u2019b"},
      {R"({\rtf1 \u55357?x})", "x"},
      {R"({\rtf1 \u-75555555?x})", "x"},
      {R"({\rtf1 one\par\par\par  two \par three\line four})", "one\n\ntwo\n\nthree\n\nfour"},
      {R"({\rtf1 a\tab b\~c\-d\\e\{f\}})", "a\tbcd\\\\e{f}"},
      {R"({\rtf1 x{\pict\pngblip 89504e47}y})", "xy"},
      {"just plain\ntext\r\nhere", "just plaintexthere"},
      {R"({\rtf1 raw )" "\x93" R"(cp1252)" "\x94}", "raw \u201Ccp1252\u201D"},
      {R"({\rtf1 bad\'zzhex\'4)", "badhex4"},
      {R"({\rtf1 \u99999999999?z})", "z"},
      {R"(}}}{\b x)", "**x**"},
      {"trailing\\", "trailing"},
      // A backslash before a line end is a paragraph break: how TextEdit and Scrivener on the
      // Mac end every paragraph.
      {"{\\rtf1\\ansi\\ansicpg1252\\cocoartf2580\n{\\fonttbl\\f0\\fswiss\\fcharset0 Helvetica;}\n"
       "\\pard\\pardirnatural\\partightenfactor0\n\n\\f0\\fs24 \\cf0 First line.\\\nSecond \\b line\\b0 .\\\r\n\\\nThird.}",
       "First line.\n\nSecond **line**.\n\nThird."},
      // Binary data is counted bytes, never text or group marks, even when it holds braces.
      {R"({\rtf1 a{\*\shppict{\pict\pngblip\bin2 {{}}b})", "ab"},
      {R"({\rtf1 a{\*\shppict{\pict\pngblip\bin1 }}X}b})", "ab"},
      {R"({\rtf1 a\bin3 xyzb})", "ab"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rtf_to_markdown(c.rtf), c.markdown) << c.rtf;
  }
}

// A Scrivener text's words that Markdown would read as marks stay words; a picture's own
// markup is the converter's and stays as it is.
TEST(RtfToMarkdown, TextThatReadsAsMarkdownStaysText) {
  struct Case {
    const char* rtf;
    const char* markdown;
  } cases[] = {
      {R"({\rtf1 # Not a heading\par - dash\par 12. twelve\par > quote})",
       "\\# Not a heading\n\n\\- dash\n\n12\\. twelve\n\n\\> quote"},
      {R"({\rtf1 a *b* _c_ snake_case [d] <!-- kept --> 1 < 2})",
       "a \\*b\\* \\_c\\_ snake_case \\[d\\] \\<!-- kept --> 1 < 2"},
      {R"({\rtf1{\b 2*3} x})", "**2\\*3** x"},
  };
  for (const Case& c : cases) EXPECT_EQ(rtf_to_markdown(c.rtf), c.markdown) << c.rtf;
  const RtfWithPictures with = rtf_to_markdown_with_pictures(R"({\rtf1 see_{\pict\pngblip 89504e47}_here})");
  EXPECT_EQ(with.markdown, "see\\_![](placeholder:0\u27E7)\\_here");
}

TEST(RtfToMarkdown, Windows1252HasFiveHoles) {
  EXPECT_EQ(windows1252_char(0x80), U'\u20AC');
  EXPECT_EQ(windows1252_char(0x9F), U'\u0178');
  for (unsigned char hole : {0x81, 0x8D, 0x8F, 0x90, 0x9D}) EXPECT_EQ(windows1252_char(hole), hole);
  EXPECT_EQ(windows1252_char(0xE9), U'\u00E9');
  EXPECT_EQ(windows1252_char('A'), U'A');
}

}  // namespace
}  // namespace velmora::import_service
