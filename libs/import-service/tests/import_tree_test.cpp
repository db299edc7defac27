/*
 * Checks the import steps on values held in memory, without reading a file. HTML text is turned
 * into a flat list of heading and paragraph blocks, whose text is already Markdown, and that list
 * is cut into titled documents at its level-one headings. Separate cases cover how a title becomes
 * a usable name that clashes with no other under the same parent, how nodes are counted and how
 * errors read. The expected values are exact, down to spaces and backslashes.
 */
#include <gtest/gtest.h>

#include "velmora/import-service/html_blocks.hpp"
#include "velmora/import-service/import_tree.hpp"
#include "velmora/import-service/project_writer.hpp"

namespace velmora::import_service {
namespace {

ImportBlock h(int level, std::string text) { return ImportBlock{std::move(text), true, level}; }
// A paragraph carries level 1 too, so the level alone does not tell a heading; the flag must be
// looked at first.
ImportBlock p(std::string text) { return ImportBlock{std::move(text), false, 1}; }

// Each forbidden or control character becomes one space and runs are not collapsed, so "? " leaves
// two spaces. Spaces and dots are then trimmed from both ends, wide and no-break spaces included,
// and a title with nothing left becomes "Untitled".
TEST(ImportNames, Sanitising) {
  struct Case {
    const char* title;
    const char* name;
  } cases[] = {
      {"What? Why: Now", "What  Why  Now"},
      {"...", "Untitled"},
      {"", "Untitled"},
      {"  . Hidden .  ", "Hidden"},
      {"a/b\\c|d*e\"f<g>h", "a b c d e f g h"},
      {"tab\there\x7f\u0085end", "tab here  end"},
      {"\u00A0Caf\u00E9\u3000", "Caf\u00E9"},
  };
  for (const Case& c : cases) EXPECT_EQ(sanitize_import_name(c.title), c.name) << c.title;
}

// Names are compared without regard to case, accented letters included, but returned as spelled.
// The third "CHAPTER 1" finds both the plain name and number 2 taken, so it gets 3.
TEST(ImportNames, UniqueAcrossKindsAndCaseInOneParent) {
  UsedNames used;
  EXPECT_EQ(unique_import_name("Chapter 1", "", used), "Chapter 1");
  EXPECT_EQ(unique_import_name("chapter 1", "", used), "chapter 1 2");
  EXPECT_EQ(unique_import_name("CHAPTER 1", "", used), "CHAPTER 1 3");
  EXPECT_EQ(unique_import_name("Part One", "", used), "Part One");
  EXPECT_EQ(unique_import_name("Part One", "Part One", used), "Part One");
  EXPECT_EQ(unique_import_name("\u00C9t\u00E9", "", used), "\u00C9t\u00E9");
  EXPECT_EQ(unique_import_name("\u00E9T\u00C9", "", used), "\u00E9T\u00C9 2");
  // A key is the parent path, a slash and the lower-cased name; the parent keeps its case, and the
  // root's empty path leaves a leading slash.
  EXPECT_TRUE(used.contains("/chapter 1 2"));
  EXPECT_TRUE(used.contains("Part One/part one"));
  EXPECT_EQ(join_import_path("", "a.md"), "a.md");
  EXPECT_EQ(join_import_path("x/y", "a.md"), "x/y/a.md");
}

TEST(ImportNames, AfterNineThousandNineHundredNinetyNineAUlidIsAppended) {
  UsedNames used;
  EXPECT_EQ(unique_import_name("X", "", used), "X");
  EXPECT_EQ(unique_import_name("X", "", used), "X 2");
  // Filling the set directly with lower-case keys leaves 9999 as the last free number, so the next
  // call takes it and the one after must fall back to the 26-character ULID.
  for (int n = 3; n <= 9998; ++n) used.insert("/x " + std::to_string(n));
  EXPECT_EQ(unique_import_name("x", "", used), "x 9999");
  std::string last = unique_import_name("X", "", used);
  ASSERT_EQ(last.size(), 2u + 26u);
  EXPECT_EQ(last.substr(0, 2), "X ");
  EXPECT_FALSE(used.contains("/" + last.substr(0, 2) + last.substr(2)));
}

// Only level-one headings cut. Without one, everything stays in a single document under the
// fallback name, even when there are no blocks. Text before the first cut gets that name with "
// 1", and a heading with nothing after it still makes an empty document.
TEST(SplitRule, LevelOneHeadingsMakeDocuments) {
  struct Case {
    std::vector<ImportBlock> blocks;
    std::vector<ImportNode> nodes;
  } cases[] = {
      {{}, {import_document("Novel", "")}},
      {{p("a"), h(2, "Scene"), p("b")}, {import_document("Novel", "a\n\n## Scene\n\nb")}},
      {{p("lead"), h(1, "One"), p("x"), h(1, "Two")},
       {import_document("Novel 1", "lead"), import_document("One", "x"), import_document("Two", "")}},
      {{h(1, "**A**"), p("1"), h(1, "*B*"), p("2"), h(1, "C"), p("3")},
       {import_document("A", "1"), import_document("B", "2"), import_document("C", "3")}},
  };
  for (const Case& c : cases) EXPECT_EQ(split_blocks_into_documents(c.blocks, "Novel"), c.nodes);
}

TEST(ImportTree, CountAndErrorTexts) {
  ImportNode folder{"F", "", {import_document("a", ""), import_document("b", "")}, ImportNodeKind::folder};
  // The folder counts as well as its children: 1 + 2 = 3.
  EXPECT_EQ(count_import_nodes({folder}), 3u);
  EXPECT_EQ(count_import_nodes({folder, import_document("c", "")}), 4u);
  EXPECT_EQ(ImportError::unsupported().text(), "unsupported or unrecognised file format");
  EXPECT_EQ(ImportError::parse("epub: no readable spine items").text(), "parse error: epub: no readable spine items");
  EXPECT_EQ(ImportError::assemble("x").text(), "assemble error: x");
  EXPECT_EQ(ImportError::io(std::make_error_code(std::errc::no_such_file_or_directory)).text(),
            "I/O error: No such file or directory");
}

TEST(HtmlBlocks, Table) {
  struct Case {
    const char* html;
    std::vector<ImportBlock> blocks;
  } cases[] = {
      {"<p><b>Hello</b> <i>world</i></p>", {p("**Hello** *world*")}},
      {"<p>  many   spaces\n and\tlines  </p>", {p("many spaces and lines")}},
      {"<ol><li>A</li><li>B</li></ol><ul><li>C</li></ul>", {p("1. A"), p("2. B"), p("- C")}},
      {"<ol><li>A<ol><li>x</li></ol></li><li>B</li></ol>", {p("1. A"), p("1. x"), p("2. B")}},
      {"<h2>Scene</h2>", {h(2, "Scene")}},
      {"<blockquote><p>inner</p></blockquote><blockquote>direct</blockquote>", {p("inner"), p("> direct")}},
      {"<html><head><title>T</title></head><body><p>x</p></body></html>", {p("x")}},
      // HTML writes its line breaks and rules without the slash: the words on either side of
      // the break stay apart.
      {"<p>a<br>b</p><p>c<br/>d</p><hr><p>e</p>", {p("a\nb"), p("c\nd"), p("---"), p("e")}},
      {"<p>Tom &amp; Jerry&#8217;s <b>&lt;bold&gt;</b></p>", {p("Tom & Jerry\u2019s **\\<bold>**")}},
      // A bare ampersand and HTML named entities keep the rest of the chapter.
      {"<p>Fish & chips</p><p>caf&eacute;&nbsp;&nbsp;bar</p><p>end</p>", {p("Fish & chips"), p("caf\u00E9 bar"), p("end")}},
      {"<p>lower <P>upper</P></p>", {p("lower upper")}},
      {"<p>a</p><hr/><p>b<p>c</i></b></div>", {p("a"), p("---"), p("b"), p("c")}},
      {"<p>ok</p><p>broken <a href='x", {p("ok"), p("broken")}},
      // Scripts and style sheets are code, not the writer's text, whatever markup they hold.
      {"<p>Before</p><script>var s = '<p>no</p>'; if (a<b) go();</script><style>p{}</style><p>After</p>",
       {p("Before"), p("After")}},
      {"<p>One</p><SCRIPT type='text/javascript'>x = 1 < 2;</SCRIPT><p>Two <script/>three</p>",
       {p("One"), p("Two three")}},
  };
  for (const Case& c : cases) EXPECT_EQ(xhtml_to_markdown(c.html), c.blocks) << c.html;
  EXPECT_EQ(blocks_to_markdown({h(2, "Scene"), p("x")}), "## Scene\n\nx");
}

// A page's words that Markdown would read as marks stay words, in paragraphs, list items and
// quotes alike; a heading's words name its document as written.
TEST(HtmlBlocks, TextThatReadsAsMarkdownStaysText) {
  // A backslash goes in only where Markdown would see a mark. List, heading and quote signs matter
  // at the start of a block or after a line break, so "- y" in mid-line stays bare, and "3."
  // becomes "3\." with the dot escaped. An underscore inside a word and a "<" before a space are
  // left alone.
  struct Case {
    const char* html;
    std::vector<ImportBlock> blocks;
  } cases[] = {
      {"<p># Not a heading</p><p> - dash</p><p>3. three</p><p>+ plus</p>",
       {p("\\# Not a heading"), p("\\- dash"), p("3\\. three"), p("\\+ plus")}},
      {"<p>a *b* _c_ snake_case [d] `e` ~f~ &lt;!-- the writer's --&gt; 1 &lt; 2</p>",
       {p("a \\*b\\* \\_c\\_ snake_case \\[d\\] \\`e\\` \\~f\\~ \\<!-- the writer's --> 1 < 2")}},
      {"<ul><li>- inner</li></ul><ol><li>1. again</li></ol><blockquote>&gt; quoted</blockquote>",
       {p("- \\- inner"), p("1. 1\\. again"), p("> \\> quoted")}},
      {"<p><b>1. bold</b> and <i>- x</i></p><p>x <span>- y</span></p>", {p("**1. bold** and *- x*"), p("x - y")}},
      {"<h2>- dash *star*</h2>", {h(2, "- dash \\*star\\*")}},
      {"<p>One<br/>- two<br>\n  # three<br/>3. four</p><li>a<br/>+ b</li>",
       {p("One\n\\- two\n \\# three\n3\\. four"), p("- a\n\\+ b")}},
  };
  for (const Case& c : cases) EXPECT_EQ(xhtml_to_markdown(c.html), c.blocks) << c.html;
  // The reader escapes the literal stars and "<" in the first heading, and the split takes those
  // backslashes out again for the title. Real bold marks, as round "Bold", are dropped instead, so
  // the two must be told apart.
  EXPECT_EQ(split_blocks_into_documents(xhtml_to_markdown("<h1>Tom_s *Tale* &lt;b&gt;</h1><p>x</p><h1><b>Bold</b></h1>"), "N"),
            (std::vector<ImportNode>{import_document("Tom_s *Tale* <b>", "x"), import_document("Bold", "")}));
}

}  // namespace
}  // namespace velmora::import_service
