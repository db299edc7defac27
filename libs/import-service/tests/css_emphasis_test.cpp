// Emphasis carried by CSS classes and inline styles: the sheet reader, the HTML walker using it,
// and the EPUB reader following a page's linked stylesheets inside the archive.
#include <gtest/gtest.h>

#include "velmora/import-service/css_emphasis.hpp"
#include "velmora/import-service/html_blocks.hpp"
#include "velmora/import-service/import_source.hpp"
#include "velmora/util-io/testing/temp_dir.hpp"
#include "zip_fixture.hpp"

namespace velmora::import_service {
namespace {

using util_io::testing::TempDir;
constexpr Emphasis U = Emphasis::unset;
constexpr Emphasis On = Emphasis::on;
constexpr Emphasis Off = Emphasis::off;

TEST(CssEmphasis, SheetRules) {
  struct Case {
    const char* css;
    const char* element;
    const char* classes;
    EmphasisStyle style;
  } cases[] = {
      {".calibre3 { font-style: italic }", "span", "calibre3", {On, U}},
      {".calibre3 { font-style: italic }", "span", "other calibre3", {On, U}},
      {".c { font-weight: bold; display: block }", "p", "c", {U, On}},
      {".c{font-style:oblique 10deg;font-weight:700}", "span", "c", {On, On}},
      {".c { font-weight: bolder } .d { font-weight: 650 }", "span", "d", {U, On}},
      {".c { font-style: normal; font-weight: 400 }", "span", "c", {Off, Off}},
      {".c { font-weight: 500 }", "span", "c", {U, Off}},
      {".c { FONT-STYLE: Italic !important }", "span", "c", {On, U}},
      {".c { font-style: italic ! important }", "span", "c", {On, U}},
      {".c { font-style: italic !bogus }", "span", "c", {U, U}},
      {".c { font-style: inherit; font-weight: lighter }", "span", "c", {U, U}},
      {".c { font-style: italic; font-style: normal }", "span", "c", {Off, U}},
      {".C { font-style: italic }", "span", "c", {U, U}},  // class names keep their case
      // Selector lists, element-qualified classes; anything else is not read.
      {".a, .b { font-weight: bold }", "span", "b", {U, On}},
      {"span.a { font-style: italic }", "span", "a", {On, U}},
      {"SPAN.a { font-style: italic }", "span", "a", {On, U}},
      {"span.a { font-style: italic }", "p", "a", {U, U}},
      {"div .a, p > .a, .a:first-child, .a.b, #a, .a[x] { font-style: italic }", "span", "a b", {U, U}},
      {"div .x, .a { font-style: italic }", "span", "a", {On, U}},
      {".1a, .-1a { font-style: italic }", "span", "1a -1a", {U, U}},
      {".a { .b { font-style: italic } }", "span", "a b", {U, U}},
      // Later rules win, an element-qualified one beats a bare class whatever the order.
      {".a { font-style: italic } .b { font-style: normal }", "span", "a b", {Off, U}},
      {".b { font-style: normal } .a { font-style: italic }", "span", "b a", {On, U}},
      {"span.a { font-style: italic } .b { font-style: normal }", "span", "b a", {On, U}},
      {".a { font-style: italic } .b { font-weight: bold }", "span", "a b", {On, On}},
      // @-rules, comments, markers and strings.
      {"@import url(x.css); @media print { .m { font-style: italic } } .m { font-weight: bold }", "span", "m",
       {U, On}},
      {"@page { margin: 5pt } @font-face { font-family: \"A{\" } .m { font-style: italic }", "span", "m", {On, U}},
      {"/* .c { font-weight: bold } */ .c { font-style: italic }", "span", "c", {On, U}},
      {"<!-- .c { font-style: italic } -->", "span", "c", {On, U}},
      {"/*<![CDATA[*/ .c { font-style: italic } /*]]>*/", "span", "c", {On, U}},
      {".a { content: \"}\"; font-style: italic } .b { font-weight: bold }", "span", "a b", {On, On}},
      // Broken sheets: what can be trusted is kept, nothing fails.
      {"}}} ;; .c { font-style: italic }", "span", "c", {On, U}},
      {".c { font-style: italic } .d { font-weight: bold", "span", "c d", {On, U}},
      {".c { font-style: italic } /* unclosed .d { font-weight: bold }", "span", "c d", {On, U}},
      {"color: red; .c { font-style: italic } .d { font-weight: bold }", "span", "c d", {U, On}},
      {".c { font-style italic; : ; font-weight: bold }", "span", "c", {U, On}},
      {"", "span", "c", {U, U}},
      {"\xFF\xFE{{{", "span", "c", {U, U}},
  };
  for (const Case& c : cases) {
    EmphasisSheet sheet;
    sheet.add(c.css);
    EXPECT_EQ(sheet.match(c.element, c.classes), c.style) << c.css << " on " << c.element << "." << c.classes;
  }
}

ImportBlock p(std::string text) { return ImportBlock{std::move(text), false, 1}; }
ImportBlock h(int level, std::string text) { return ImportBlock{std::move(text), true, level}; }

std::string page(std::string_view head, std::string_view body) {
  return "<?xml version=\"1.0\"?><html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>t</title>" +
         std::string(head) + "</head><body>" + std::string(body) + "</body></html>";
}

TEST(CssEmphasis, WalkerTakesClassesAndInlineStyles) {
  const std::string sheet =
      "<style type=\"text/css\">.it { font-style: italic } .bd { font-weight: bold } .both { font-style: italic; "
      "font-weight: bold } .up { font-style: normal } .plain { font-weight: normal }</style>";
  struct Case {
    std::string head;
    const char* body;
    std::vector<ImportBlock> blocks;
  } cases[] = {
      {sheet, "<p>the <span class=\"it\">lamp</span> went <span class=\"bd\">out</span></p>", {p("the *lamp* went **out**")}},
      {sheet, "<p>and <span class=\"both\">ran</span>.</p>", {p("and ***ran***.")}},
      {sheet, "<p>and <span class=\"it bd\">ran</span>.</p>", {p("and ***ran***.")}},
      {sheet, "<p class=\"it\">Dear keeper.</p><p>Plain.</p>", {p("*Dear keeper.*"), p("Plain.")}},
      // "normal" cancels what the paragraph gives, and emphasis tags inside it still count.
      {sheet, "<p class=\"it\">wrote <span class=\"up\">Mara</span> at the end.</p>", {p("*wrote* Mara *at the end.*")}},
      {sheet, "<p class=\"it\"><span class=\"up\">a <em>b</em></span></p>", {p("a *b*")}},
      {sheet, "<p><em>a <span class=\"up\">b</span> c</em></p>", {p("*a* b *c*")}},
      {sheet, "<p><strong>a <span class=\"plain\">b</span></strong></p>", {p("**a** b")}},
      {sheet, "<p class=\"bd\"><span class=\"plain\"><span class=\"it\">x</span></span></p>", {p("*x*")}},
      // Inline styles, alone and over a class.
      {"", "<p><span style=\"font-style: italic\">a</span> <span style=\"font-weight:700\">b</span></p>",
       {p("*a* **b**")}},
      {sheet, "<p class=\"it\"><span class=\"it\" style=\"font-style:normal\">a</span></p>", {p("a")}},
      // A heading's own class gives no emphasis (converters write the heading's bold there).
      {"<style>.h { font-weight: bold; font-style: italic }</style>", "<h2 class=\"h\">Night</h2>", {h(2, "Night")}},
      {sheet, "<h2>The <span class=\"it\">Night</span></h2>", {h(2, "The *Night*")}},
      // An end tag closes what was left open inside its element; void elements open nothing.
      {sheet, "<p><span class=\"it\">a</p><p>b</p>", {p("*a*"), p("b")}},
      {sheet, "<div class=\"it\"><div>a</div>b</div>c", {p("*a**b*c")}},
      // The sheet's own text never reaches a block; markers round it do not hide the rules.
      {"<style><!-- .it { font-style: italic } --></style>", "<p class=\"it\">a</p>", {p("*a*")}},
      {"<style>/*<![CDATA[*/ .it { font-style: italic } /*]]>*/</style>", "<p class=\"it\">a</p>", {p("*a*")}},
      {"<style type=\"text/x-other\">.it { font-style: italic }</style>", "<p class=\"it\">a</p>", {p("a")}},
      {"<style>.it { font-style: italic </style>", "<p class=\"it\">a</p>", {p("a")}},
      {"<style>.it { font-style: italic }</style><style>.it { font-style: normal }</style>", "<p class=\"it\">a</p>",
       {p("a")}},
      // Without a reader for them, linked sheets are not followed.
      {"<link rel=\"stylesheet\" href=\"s.css\"/>", "<p class=\"it\">a</p>", {p("a")}},
  };
  for (const Case& c : cases) {
    std::string html = page(c.head, c.body);
    EXPECT_EQ(xhtml_to_markdown(html), c.blocks) << html;
  }
}

// Old HTML leaves paragraphs and line breaks unclosed; a long page of them still keeps the styles
// of its end, and a new paragraph ends the style of one left open.
TEST(CssEmphasis, WalkerKeepsStylesThroughUnclosedHtml) {
  std::string body;
  for (int i = 0; i < 3000; ++i) body += "<p>line<br>";
  body += "<p class=\"it\">a<p>b<ul><li class=\"it\">c<li>d</ul>";
  std::vector<ImportBlock> blocks = xhtml_to_markdown(page("<style>.it { font-style: italic }</style>", body));
  ASSERT_EQ(blocks.size(), 3004u);
  EXPECT_EQ(blocks[2999], p("line"));
  EXPECT_EQ(std::vector<ImportBlock>(blocks.end() - 4, blocks.end()),
            (std::vector<ImportBlock>{p("*a*"), p("b"), p("- *c*"), p("- d")}));
}

TEST(CssEmphasis, WalkerAsksForLinkedSheetsInOrder) {
  std::vector<std::string> asked;
  LinkedStylesheet linked = [&](std::string_view href) -> std::optional<std::string> {
    asked.emplace_back(href);
    if (href == "a.css") return ".x { font-style: italic }";
    if (href == "b.css") return ".x { font-style: normal } .y { font-weight: bold }";
    return std::nullopt;
  };
  std::string html = page(
      "<link rel=\"stylesheet\" type=\"text/css\" href=\"a.css\"/><link rel=\"alternate stylesheet\" href=\"alt.css\"/>"
      "<link rel=\"icon\" href=\"i.png\"/><link rel=\"Stylesheet\" href=\"none.css\"/>"
      "<link rel=\"stylesheet\" href=\"b.css\">",
      "<p class=\"x\">a</p><p class=\"y\">b</p>");
  EXPECT_EQ(xhtml_to_markdown(html, linked), (std::vector<ImportBlock>{p("a"), p("**b**")}));
  EXPECT_EQ(asked, (std::vector<std::string>{"a.css", "none.css", "b.css"}));
}

// A book whose pages sit in OEBPS/text/ and link stylesheets by relative paths.
TEST(CssEmphasis, EpubPagesFollowTheirStylesheetsInsideTheArchive) {
  const std::string italic = ".it { font-style: italic } .bd { font-weight: bold }";
  struct Case {
    const char* links;  // the page's link elements
    const char* body;
    const char* markdown;
  } cases[] = {
      {"<link rel=\"stylesheet\" type=\"text/css\" href=\"../styles/book.css\"/>",
       "<p>the <span class=\"it\">lamp</span>, <span class=\"bd\">out</span>, <span class=\"it bd\">ran</span></p>",
       "the *lamp*, **out**, ***ran***"},
      {"<link rel=\"stylesheet\" href=\"./../styles/./book.css#top\"/>", "<p class=\"it\">a</p>", "*a*"},
      {"<link rel=\"stylesheet\" href=\"local.css\"/>", "<p class=\"it\">a</p>", "*a*"},
      // Climbing above the archive's root, absolute paths and URLs are refused: the entries named
      // "outside.css" and "../outside.css" (both in the archive) are never read.
      {"<link rel=\"stylesheet\" href=\"../../../outside.css\"/>", "<p class=\"out\">a</p>", "a"},
      {"<link rel=\"stylesheet\" href=\"/outside.css\"/><link rel=\"stylesheet\" href=\"http://example.com/outside.css\"/>"
       "<link rel=\"stylesheet\" href=\"file:outside.css\"/>",
       "<p class=\"out\">a</p>", "a"},
      // Up to the root is still inside the book.
      {"<link rel=\"stylesheet\" href=\"../../outside.css\"/>", "<p class=\"top\">b</p>", "*b*"},
      // Broken, odd, absent and non-UTF-8 sheets are passed over; the page still reads.
      {"<link rel=\"stylesheet\" href=\"../styles/broken.css\"/><link rel=\"stylesheet\" href=\"../styles/odd.css\"/>"
       "<link rel=\"stylesheet\" href=\"../styles/book.css\"/>",
       "<p class=\"it\">a</p><p class=\"bd\">b</p>", "*a*\n\n**b**"},
      {"<link rel=\"stylesheet\" href=\"../styles/binary.css\"/><link rel=\"stylesheet\" href=\"missing.css\"/>"
       "<link rel=\"stylesheet\" href=\"../styles\"/><link rel=\"stylesheet\"/>",
       "<p class=\"it\">a</p>", "a"},
  };
  TempDir dir;
  std::string manifest;
  std::string spine;
  std::vector<std::pair<std::string, std::string>> entries = {
      {"mimetype", "application/epub+zip"},
      {"META-INF/container.xml", "<container><rootfiles><rootfile full-path=\"OEBPS/content.opf\"/></rootfiles></container>"},
      {"OEBPS/styles/book.css", italic},
      {"OEBPS/text/local.css", italic},
      {"OEBPS/styles/broken.css", "@media screen { .it { font-weight: bold } .bd { font-style: italic"},
      {"OEBPS/styles/odd.css", "<html>not a sheet</html> .it {{ font-weight: bold }} \"unclosed"},
      {"OEBPS/styles/binary.css", "\xFF\xFE.it { font-style: italic }"},
      {"outside.css", ".out { font-style: italic } .top { font-style: italic }"},
      {"../outside.css", ".out { font-style: italic }"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    std::string id = "p" + std::to_string(i);
    manifest += "<item id=\"" + id + "\" href=\"text/" + id + ".xhtml\"/>";
    spine += "<itemref idref=\"" + id + "\"/>";
    entries.emplace_back("OEBPS/text/" + id + ".xhtml", page(cases[i].links, cases[i].body));
  }
  entries.emplace_back("OEBPS/content.opf", "<package><manifest>" + manifest + "</manifest><spine>" + spine +
                                                "</spine></package>");
  auto book = dir / "Styled.epub";
  testing::write_zip(book, entries);
  auto project = import_source(book);
  ASSERT_TRUE(project) << project.error().text();
  ASSERT_EQ(project->nodes.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(project->nodes[i].body, cases[i].markdown) << cases[i].links;
  }
}

// A single HTML file uses its own style elements; a stylesheet beside it on disk is not read.
TEST(CssEmphasis, HtmlFileUsesItsStyleElementsOnly) {
  TempDir dir;
  util_io::testing::write_file(dir / "beside.css", ".b { font-weight: bold }");
  util_io::testing::write_file(
      dir / "Novel.html",
      page("<link rel=\"stylesheet\" href=\"beside.css\"/><style>.i { font-style: italic }</style>",
           "<h1>One</h1><p class=\"i\">a</p><p class=\"b\">b</p>"));
  auto project = import_source(dir / "Novel.html");
  ASSERT_TRUE(project) << project.error().text();
  EXPECT_EQ(project->nodes, std::vector<ImportNode>{import_document("One", "*a*\n\nb")});
}

}  // namespace
}  // namespace velmora::import_service
