// The single-document readers: pandoc-written ODT and DOCX files, small packages written here
// for single rules, HTML through gumbo, RTF pictures, and the dispatch by extension.
#include <gtest/gtest.h>

#include <archive.h>
#include <archive_entry.h>
#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "velmora/import-service/doc_convert.hpp"
#include "velmora/import-service/rtf.hpp"

namespace velmora::import_service {
namespace {

// Built from the source directory given at compile time, so the tests find their fixtures whatever
// the working directory is.
const std::filesystem::path fixtures = std::filesystem::path(VELMORA_SOURCE_DIR) / "libs/import-service/tests/fixtures";

// Binary mode keeps archive and picture bytes unchanged. A file that does not open gives an empty
// string and no error, so a missing fixture shows up later, as a failed conversion or an unequal
// picture.
std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A ZIP archive in memory (stored entries, in order).
std::string zip_bytes(const std::vector<std::pair<std::string, std::string>>& entries) {
  // libarchive writes into a buffer of fixed size and fails once it is full, so the room is
  // reckoned beforehand: 1 MiB to start with, then for each entry its name, its data and 256 bytes
  // for the records around them.
  std::size_t room = 1 << 20;
  for (const auto& [name, data] : entries) room += name.size() + data.size() + 256;
  std::string out(room, '\0');
  std::size_t used = 0;
  archive* a = archive_write_new();
  archive_write_set_format_zip(a);
  // The writer keeps the pointer to the buffer and the address of the used count, so neither may
  // move or be resized until the archive is closed.
  archive_write_open_memory(a, out.data(), out.size(), &used);
  for (const auto& [name, data] : entries) {
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, name.c_str());
    archive_entry_set_filetype(e, AE_IFREG);
    archive_entry_set_perm(e, 0644);
    // The size must be set before the header is written, because the header records it.
    archive_entry_set_size(e, static_cast<la_int64_t>(data.size()));
    archive_write_header(a, e);
    archive_write_data(a, data.data(), data.size());
    archive_entry_free(e);
  }
  // Closing writes the central directory, which still adds to the used count. Cutting the buffer
  // to that count any earlier would leave an archive without its end.
  archive_write_close(a);
  archive_write_free(a);
  out.resize(used);
  return out;
}

// Order and repeats are kept, so a test can check how often a kind was dropped and in which order.
std::vector<std::string> names(const std::vector<DroppedKind>& dropped) {
  std::vector<std::string> out;
  for (DroppedKind k : dropped) out.emplace_back(dropped_kind_name(k));
  return out;
}

TEST(SingleDocumentFixtures, PandocOdt) {
  const std::string png = slurp(fixtures / "lamp.png");
  auto doc = convert_single_document(slurp(fixtures / "lighthouse-single.odt"), "lighthouse-single.odt");
  ASSERT_TRUE(doc) << doc.error();
  // The note's body follows its paragraph and its number does not fuse with "lit"; pandoc writes no
  // tracked changes into ODT.
  EXPECT_EQ(doc->markdown,
            "# The Lighthouse\n\n"
            "A keeper named *Orla* keeps the **lamp** lit. See [the map](https://example.org/map\\(1\\)).\n\n"
            "A footnote body.\n\n"
            "![](placeholder:0\u27E7)\n\n"
            "- first item\n- second item\n\n"
            "1. one\n2. two\n\n"
            "She said gone here and ~~struck~~.\n");
  ASSERT_EQ(doc->images.size(), 1u);
  EXPECT_EQ(doc->images[0].token, "placeholder:0\u27E7");
  EXPECT_EQ(doc->images[0].data, png);
  EXPECT_EQ(doc->images[0].ext, "png");
  // Headings, paragraphs, lists, images. The seven paragraphs are the keeper's, the footnote's
  // body, the four list items and the last line; the paragraph that held just the picture counts
  // as an image.
  EXPECT_EQ(doc->counts, (BlockCounts{1, 7, 2, 1}));
  // The table leaves one entry here and nothing in the Markdown, its cell text included.
  EXPECT_EQ(names(doc->dropped), (std::vector<std::string>{"table"}));
}

TEST(SingleDocumentFixtures, PandocDocx) {
  const std::string png = slurp(fixtures / "lamp.png");
  // The name is given with an upper-case extension, which must pick the same reader as .docx.
  auto doc = convert_single_document(slurp(fixtures / "lighthouse-single.docx"), "Lighthouse.DOCX");
  ASSERT_TRUE(doc) << doc.error();
  // Lists are one flat bulleted list; the tracked deletion and insertion are both left out.
  EXPECT_EQ(doc->markdown,
            "# The Lighthouse\n\n"
            "A keeper named *Orla* keeps the **lamp** lit. See [the map](https://example.org/map\\(1\\)).\n\n"
            "![](placeholder:0\u27E7)\n\n"
            "- first item\n- second item\n- one\n- two\n\n"
            "She said   and ~~struck~~.\n");
  ASSERT_EQ(doc->images.size(), 1u);
  EXPECT_EQ(doc->images[0].data, png);
  EXPECT_EQ(doc->images[0].ext, "png");
  // Two body paragraphs and four list items make six. The ODT of this document has seven, because
  // there the footnote's body is read as a paragraph, and it has two lists where this one is flat.
  EXPECT_EQ(doc->counts, (BlockCounts{1, 6, 1, 1}));
  // One entry for each thing left out, not one for each kind: the deletion and the insertion are
  // reported separately. Their removal is also what leaves three spaces in a row after "She said".
  EXPECT_EQ(names(doc->dropped),
            (std::vector<std::string>{"footnote", "table", "tracked change", "tracked change"}));
}

// The same document saved again by LibreOffice (soffice --convert-to odt): its own automatic
// style names and picture name give the same Markdown.
TEST(SingleDocumentFixtures, LibreOfficeOdt) {
  // Both files go in under the same name, so a difference in the result can come from their bytes
  // alone.
  auto pandoc = convert_single_document(slurp(fixtures / "lighthouse-single.odt"), "a.odt");
  auto office = convert_single_document(slurp(fixtures / "lighthouse-single-lo.odt"), "a.odt");
  ASSERT_TRUE(pandoc && office) << (office ? "" : office.error());
  EXPECT_EQ(office->markdown, pandoc->markdown);
  ASSERT_EQ(office->images.size(), 1u);
  EXPECT_EQ(office->images[0].data, slurp(fixtures / "lamp.png"));
  EXPECT_EQ(names(office->dropped), (std::vector<std::string>{"table"}));
}

// LibreOffice's DOCX (from lighthouse-tracked.fodt): both sides of the tracked change and the
// footnote reference are left out and reported; the footnote's body is never read.
TEST(SingleDocumentFixtures, LibreOfficeDocxWithTrackedChanges) {
  auto doc = convert_single_document(slurp(fixtures / "lighthouse-tracked.docx"), "lighthouse-tracked.docx");
  ASSERT_TRUE(doc) << doc.error();
  EXPECT_EQ(doc->markdown,
            "# Arrival\n\nThe keeper lit the **lamp** at dusk.\n\nIt was a *night*.\n\n## The lamp room\n\n"
            "Brass and glass.\n\n# Departure\n\nShe left at dawn.\n");
  // One replacement in the text gives two entries, one for the words taken out and one for the
  // words put in.
  EXPECT_EQ(names(doc->dropped), (std::vector<std::string>{"footnote", "tracked change", "tracked change"}));
  EXPECT_EQ(doc->counts, (BlockCounts{3, 4, 0, 0}));
}

// Wraps styles and body into the smallest content.xml the reader takes. The namespace URIs are one
// or two letters, so these tests pass just when the reader does not insist on the real
// OpenDocument URIs; the dc prefix that one case uses is not declared at all.
std::string odt(std::string_view styles, std::string_view body,
                std::vector<std::pair<std::string, std::string>> extra = {}) {
  std::string content = std::string(R"(<?xml version="1.0" encoding="UTF-8"?>)"
                                    R"(<office:document-content xmlns:office="o" xmlns:style="s" xmlns:text="t" )"
                                    R"(xmlns:fo="f" xmlns:xlink="x" xmlns:draw="d" xmlns:table="tb">)"
                                    "<office:automatic-styles>") +
                        std::string(styles) + "</office:automatic-styles><office:body><office:text>" +
                        std::string(body) + "</office:text></office:body></office:document-content>";
  // The vector is taken by value, so putting content.xml in front leaves the caller's list
  // unchanged.
  extra.insert(extra.begin(), {"content.xml", content});
  return zip_bytes(extra);
}

// Folds both outcomes into one string, so a table of cases can expect Markdown or an "ERROR " text
// in the same column.
std::string odt_markdown(std::string_view styles, std::string_view body) {
  auto doc = odt_to_markdown(odt(styles, body));
  if (!doc) return "ERROR " + doc.error().message();
  return emit_markdown(doc->blocks);
}

TEST(OdtReader, Rules) {
  const std::string styles =
      R"(<style:style style:name="B" style:family="text"><style:text-properties fo:font-weight="bold"/></style:style>)"
      R"(<style:style style:name="I" style:family="text"><style:text-properties fo:font-style="italic"/></style:style>)"
      R"(<style:style style:name="W" style:family="text"><style:text-properties fo:font-weight="700"/></style:style>)"
      R"(<style:style style:name="S" style:family="text"><style:text-properties style:text-line-through-style="solid"/></style:style>)"
      R"(<style:style style:name="P1" style:family="paragraph"><style:text-properties fo:font-weight="bold"/></style:style>)"
      R"(<text:list-style style:name="L1"><text:list-level-style-bullet text:level="1"/>)"
      R"(<text:list-level-style-number text:level="2"/></text:list-style>)"
      R"(<text:list-style style:name="N"><text:list-level-style-number text:level="1"/></text:list-style>)";
  // An outline level of 9 becomes 6, and a heading without a level is a plain paragraph. A space
  // element with the count 3 gives three spaces, one with no count or an unreadable one gives a
  // single space. An inner list that names no style takes level 2 of the list around it, hence "1.
  // inner" under a bullet. Cell text does not count as content, so a document that holds just a
  // table is an error.
  struct Case {
    const char* body;
    const char* markdown;
  } cases[] = {
      {R"(<text:p><text:span text:style-name="I">it <text:span text:style-name="B">bold</text:span></text:span></text:p>)",
       "*it ***bold**\n"},  // the inner format replaces the outer one
      {R"(<text:p><text:span text:style-name="W">heavy</text:span> <text:span text:style-name="S">gone</text:span></text:p>)",
       "heavy ~~gone~~\n"},
      {R"(<text:p text:style-name="P1"><text:span text:style-name="Nope">plain</text:span></text:p>)", "plain\n"},
      {R"(<text:p>see <text:a xlink:href="https://x.org">the site</text:a> now</text:p>)",
       "see [the site](https://x.org) now\n"},
      {R"(<text:p><text:a>no target</text:a></text:p>)", "no target\n"},
      {R"(<text:h text:outline-level="3">Three</text:h><text:h text:outline-level="9">Nine</text:h><text:h>None</text:h>)",
       "### Three\n\n###### Nine\n\nNone\n"},
      // Spaces and tabs written as elements separate words as the characters would.
      {R"(<text:p>a<text:s text:c="3"/>b<text:tab/>c<text:line-break/>d<text:s/>e<text:s text:c="x"/>f</text:p>)",
       "a   b\tc\nd e f\n"},
      // Text deleted with changes tracked is kept apart from the body, and stays deleted.
      {R"(<text:tracked-changes><text:changed-region text:id="c1"><text:deletion><office:change-info>)"
       R"(<dc:creator>Ed</dc:creator></office:change-info><text:p>removed words</text:p></text:deletion>)"
       R"(</text:changed-region></text:tracked-changes><text:p>kept<text:change text:change-id="c1"/> text</text:p>)",
       "kept text\n"},
      // A note's body follows its paragraph; its number is not glued to the word it marks.
      {R"(<text:p>harbour<text:note text:note-class="footnote"><text:note-citation>1</text:note-citation>)"
       R"(<text:note-body><text:p>A note.</text:p></text:note-body></text:note> stays</text:p>)",
       "harbour stays\n\nA note.\n"},
      {R"(<text:list text:style-name="L1"><text:list-item><text:p>top</text:p>)"
       R"(<text:list><text:list-item><text:p>inner</text:p></text:list-item></text:list></text:list-item></text:list>)",
       "- top\n\n  1. inner\n"},
      {R"(<text:list text:style-name="N"><text:list-item><text:p>one</text:p></text:list-item>)"
       R"(<text:list-item><text:p>two</text:p></text:list-item></text:list>)",
       "1. one\n2. two\n"},
      {R"(<text:p>before</text:p><table:table><table:table-row><table:table-cell><text:p>cell</text:p>)"
       R"(</table:table-cell></table:table-row></table:table><text:p>after</text:p>)",
       "before\n\nafter\n"},
      {R"(<table:table><table:table-row><table:table-cell><text:p>only</text:p></table:table-cell></table:table-row></table:table>)",
       "ERROR the document contains no content that could be imported"},
      {R"(<text:p>unclosed)", "ERROR not a valid odt file: styles xml: "},
  };
  for (const Case& c : cases) {
    const std::string got = odt_markdown(styles, c.body);
    // What follows the prefix is the XML parser's own wording, so just the start is compared. The
    // message names the styles although the fault lies in the body: that pass reads on past the
    // automatic styles.
    if (std::string_view(c.markdown).starts_with("ERROR not a valid")) {
      EXPECT_TRUE(got.starts_with(c.markdown)) << got;
    } else {
      EXPECT_EQ(got, c.markdown) << c.body;
    }
  }
}

TEST(OdtReader, PackageImagesAndErrors) {
  auto doc = odt_to_markdown(odt("",
                                 R"(<text:p>x<draw:frame><draw:image xlink:href="./Pictures/A.PNG"/></draw:frame>y)"
                                 R"(<draw:frame><draw:image xlink:href="Pictures/missing.png"/></draw:frame></text:p>)",
                                 {{"Pictures/A.PNG", "png-bytes"}}));
  ASSERT_TRUE(doc) << doc.error().message();
  // The image comes before the text still in the run buffer.
  EXPECT_EQ(emit_markdown(doc->blocks), "![](placeholder:0\u27E7)\n\nxy\n");
  ASSERT_EQ(doc->images.size(), 1u);
  // The link "./Pictures/A.PNG" must find the entry "Pictures/A.PNG", so the leading "./" is
  // dropped, and the extension comes out in lower case. The entry's bytes are passed on as they
  // are, without a check that they are a PNG.
  EXPECT_EQ(doc->images[0], (ExtractedImage{"placeholder:0\u27E7", "png-bytes", "png"}));
  // The picture missing from the package is neither counted nor given a token, and the text on
  // both sides of it stays one paragraph.
  EXPECT_EQ(doc->counts, (BlockCounts{0, 1, 0, 1}));

  auto not_zip = odt_to_markdown("plain bytes");
  ASSERT_FALSE(not_zip);
  // The rest of this message is libarchive's text, so the test holds on to the prefix alone.
  EXPECT_TRUE(not_zip.error().message().starts_with("not a valid odt file: ")) << not_zip.error().message();
  // This archive opens without trouble and lacks the one entry the reader needs, which gives a
  // message of its own.
  auto no_content = odt_to_markdown(zip_bytes({{"mimetype", "x"}}));
  ASSERT_FALSE(no_content);
  EXPECT_EQ(no_content.error().message(), "not a valid odt file: missing content.xml");
  // Bytes that are not UTF-8 are reported as an io error and not as an invalid file. A plain text
  // file with such a byte is converted all the same, see the dispatch test.
  auto bad_utf8 = odt_to_markdown(zip_bytes({{"content.xml", "<a>\xff</a>"}}));
  ASSERT_FALSE(bad_utf8);
  EXPECT_TRUE(bad_utf8.error().message().starts_with("io error: ")) << bad_utf8.error().message();
}

// Lists nested far deeper than any writer's (a hostile file) keep their words: what lies past
// the bound is read into the deepest item kept, and nothing recurses that deep.
TEST(OdtReader, DeepListNestingIsBounded) {
  // Each level adds two elements, a list and an item, so the XML is 200000 elements deep. A
  // reader, emitter or destructor that recursed once for each level could run out of stack here.
  constexpr int kLevels = 100000;
  std::string body = "<text:p>top</text:p>";
  for (int i = 0; i < kLevels; ++i) body += "<text:list><text:list-item>";
  body += "<text:p>deep</text:p>";
  for (int i = 0; i < kLevels; ++i) body += "</text:list-item></text:list>";
  body += "<text:p>after</text:p>";
  auto doc = odt_to_markdown(odt("", body));
  ASSERT_TRUE(doc) << doc.error().message();
  const std::string markdown = emit_markdown(doc->blocks);
  EXPECT_TRUE(markdown.starts_with("top\n\n- ")) << markdown.substr(0, 40);
  EXPECT_NE(markdown.find("- deep\n"), std::string::npos);
  // The paragraph behind the lists must stand at the top level again: the closing tags of the
  // levels past the bound have to be matched too, or "after" would land inside a list item.
  EXPECT_TRUE(markdown.ends_with("\n\nafter\n"));
  // One list marker takes two characters, so 100000 kept levels would already need 200000 bytes
  // for the markers. Staying below that shows that the depth was cut.
  EXPECT_LT(markdown.size(), 200000u);
}

// Does for DOCX what odt() does for ODT: the body goes into word/document.xml under made-up
// namespace URIs, with further entries behind it.
std::string docx(std::string_view body, std::string_view rels = "",
                 std::vector<std::pair<std::string, std::string>> extra = {}) {
  std::string document = std::string(R"(<?xml version="1.0"?><w:document xmlns:w="w" xmlns:r="r" xmlns:a="a"><w:body>)") +
                         std::string(body) + "</w:body></w:document>";
  extra.insert(extra.begin(), {"word/document.xml", document});
  // Without relationships the part is left out altogether and not written empty, so the callers
  // that pass none also cover a package that lacks it.
  if (!rels.empty()) {
    extra.push_back({"word/_rels/document.xml.rels",
                     std::string(R"(<?xml version="1.0"?><Relationships xmlns="rel">)") + std::string(rels) +
                         "</Relationships>"});
  }
  return zip_bytes(extra);
}

TEST(DocxReader, Rules) {
  // A target is read as XML, so &amp; reaches the link as a plain &. Relative targets start from
  // word/, which makes media/image1.png the entry word/media/image1.png.
  const std::string rels = R"(<Relationship Id="rL" Target="https://x.org/a?b=1&amp;c=2" TargetMode="External"/>)"
                           R"(<Relationship Id="rI" Target="media/image1.png"/>)"
                           R"(<Relationship Id="rU" Target="../outside.png"/>)";
  // An on/off property without a value is on, and "0" turns it off. A heading style wins over list
  // numbering; "heading 9" becomes level 6 and is kept though empty, while "Headingx" is plain
  // text. A paragraph between list items splits the list in two. A link with an unknown id keeps
  // its words. In the table case four w:tbl elements, one nested and one self-closing, give two
  // entries. A tab stop defined in the paragraph's properties is not a tab in its text.
  struct Case {
    const char* body;
    const char* markdown;
    std::vector<std::string> dropped;
  } cases[] = {
      {R"(<w:p><w:r><w:rPr><w:b w:val="0"/></w:rPr><w:t>off</w:t></w:r><w:r><w:rPr><w:b w:val="true"/><w:i/></w:rPr><w:t>on</w:t></w:r></w:p>)",
       "off***on***\n", {}},
      {R"(<w:p><w:pPr><w:pStyle w:val="Heading2"/><w:numPr/></w:pPr><w:r><w:t>Two</w:t></w:r></w:p>)"
       R"(<w:p><w:pPr><w:pStyle w:val="heading 9"/></w:pPr></w:p><w:p><w:pPr><w:pStyle w:val="Headingx"/></w:pPr><w:r><w:t>plain</w:t></w:r></w:p>)",
       "## Two\n\n###### \n\nplain\n", {}},
      {R"(<w:p><w:pPr><w:numPr><w:ilvl w:val="0"/></w:numPr></w:pPr><w:r><w:t>a</w:t></w:r></w:p>)"
       R"(<w:p><w:pPr><w:numPr/></w:pPr><w:r><w:t>b</w:t></w:r></w:p><w:p><w:r><w:t>mid</w:t></w:r></w:p>)"
       R"(<w:p><w:pPr><w:numPr/></w:pPr><w:r><w:t>c</w:t></w:r></w:p><w:p></w:p>)",
       "- a\n- b\n\nmid\n\n- c\n", {}},
      {R"(<w:p><w:r><w:t xml:space="preserve">see </w:t></w:r><w:hyperlink r:id="rL"><w:r><w:t>site</w:t></w:r></w:hyperlink>)"
       R"(<w:hyperlink r:id="nope"><w:r><w:t> kept</w:t></w:r></w:hyperlink></w:p>)",
       "see [site](https://x.org/a?b=1&c=2) kept\n", {}},
      {R"(<w:p><w:r><w:t>keep</w:t></w:r><w:ins><w:r><w:t>new</w:t></w:r></w:ins><w:del><w:r><w:delText>old</w:delText></w:r></w:del></w:p>)",
       "keep\n", {"tracked change", "tracked change"}},
      {R"(<w:tbl><w:tr><w:tc><w:tbl><w:tr><w:tc><w:p><w:r><w:t>x</w:t></w:r></w:p></w:tc></w:tr></w:tbl></w:tc></w:tr></w:tbl>)"
       R"(<w:tbl/><w:tbl></w:tbl><w:p><w:r><w:t>after</w:t><w:footnoteReference w:id="1"/><w:endnoteReference w:id="2"/></w:r></w:p>)",
       "after\n", {"table", "table", "footnote", "footnote"}},
      {R"(<w:p><w:pPr><w:tabs><w:tab w:val="left"/></w:tabs></w:pPr><w:r><w:t>a</w:t><w:tab/><w:t>b</w:t><w:br/><w:t>c</w:t></w:r></w:p>)",
       "a\tb\nc\n", {}},
      {R"(<w:p><w:r><w:t>pic</w:t><w:drawing><a:blip r:embed="rI"/></w:drawing></w:r><w:r><w:drawing><a:blip r:embed="rU"/></w:drawing></w:r></w:p>)",
       "![](placeholder:0\u27E7)\n\npic\n", {}},
      // A non-breaking hyphen is the writer's hyphen, a carriage return a line break.
      {R"(<w:p><w:r><w:t>mother</w:t><w:noBreakHyphen/><w:t>in</w:t><w:noBreakHyphen/><w:t>law</w:t><w:cr/><w:t>next</w:t>)"
       R"(<w:softHyphen/><w:t>line</w:t></w:r></w:p>)",
       "mother\u2011in\u2011law\nnextline\n", {}},
      // A tracked move is a tracked deletion and insertion: the text is not read twice. The
      // formatting a change replaced is not the text's.
      {R"(<w:p><w:r><w:t>kept</w:t></w:r><w:moveFrom w:id="1"><w:r><w:t>moved</w:t></w:r></w:moveFrom></w:p>)"
       R"(<w:p><w:moveTo w:id="2"><w:r><w:t>moved</w:t></w:r></w:moveTo></w:p>)",
       "kept\n", {"tracked change", "tracked change"}},
      {R"(<w:p><w:pPr><w:pPrChange w:id="3"><w:pPr><w:pStyle w:val="Heading1"/><w:numPr/></w:pPr></w:pPrChange></w:pPr>)"
       R"(<w:r><w:rPr><w:b/><w:rPrChange w:id="4"><w:rPr><w:i/></w:rPr></w:rPrChange><w:strike/></w:rPr><w:t>now</w:t></w:r></w:p>)",
       "**~~now~~**\n", {}},
  };
  for (const Case& c : cases) {
    // outside.png does exist in the package, so the picture case shows that "../outside.png" gives
    // no picture even where the root holds an entry of that name.
    auto doc = docx_to_markdown(docx(c.body, rels, {{"word/media/image1.png", "PNG"}, {"outside.png", "X"}}));
    ASSERT_TRUE(doc) << doc.error().message() << " " << c.body;
    EXPECT_EQ(emit_markdown(doc->blocks), c.markdown) << c.body;
    // A fresh list is compared for each case, the empty one included: the picture that was not
    // taken and the unknown link leave no entry.
    EXPECT_EQ(names(doc->dropped), c.dropped) << c.body;
  }
  // Index 7 is the picture case, so a row put in above it must move this number. The Markdown
  // shows just the token; the bytes and the extension are checked here.
  auto pic = docx_to_markdown(docx(cases[7].body, rels, {{"word/media/image1.png", "PNG"}}));
  ASSERT_TRUE(pic);
  ASSERT_EQ(pic->images.size(), 1u);
  EXPECT_EQ(pic->images[0].ext, "png");
  EXPECT_EQ(pic->images[0].data, "PNG");
}

TEST(DocxReader, Errors) {
  // The messages are compared as prefixes, because the XML parser's wording follows some of them.
  // The unclosed paragraph sits inside a table, so content that is dropped must still be
  // well-formed. An empty paragraph beside a table is no content, and that case also shows that a
  // package without relationships is read.
  struct Case {
    std::string bytes;
    std::string message;
  } cases[] = {
      {zip_bytes({{"word/styles.xml", "<x/>"}}), "not a valid docx file: missing word/document.xml"},
      {docx("<w:p><w:r><w:t>x</w:t></w:r></w:p><w:tbl><w:p></w:tbl>"), "not a valid docx file: xml: "},
      {docx("<w:p></w:p><w:tbl><w:tr/></w:tbl>"), "the document contains no content that could be imported"},
      {zip_bytes({{"word/document.xml", "\xfe\xff"}}), "io error: "},
  };
  for (const Case& c : cases) {
    auto doc = docx_to_markdown(c.bytes);
    ASSERT_FALSE(doc) << c.message;
    EXPECT_TRUE(doc.error().message().starts_with(c.message)) << doc.error().message();
  }
}

// The dropped names are written just when the conversion succeeds; after an error the caller's
// vector is as it was before.
std::string html_markdown(std::string_view html, std::vector<std::string>* dropped = nullptr) {
  auto doc = html_to_document(html);
  if (!doc) return "ERROR " + doc.error().message();
  if (dropped != nullptr) *dropped = names(doc->dropped);
  return emit_markdown(doc->blocks);
}

TEST(HtmlReader, Blocks) {
  // An unknown element is reported and its content kept, so h7 becomes a paragraph. The small
  // table gives four entries for three written tags, because HTML parsing adds a tbody. A span
  // around a single inline keeps its formatting ("**kept**"), while one with more inside is
  // flattened to plain text ("bold plain"). A link without a target stays a link with an empty
  // one, unlike in ODT. Script and style text never counts as content.
  struct Case {
    const char* html;
    const char* markdown;
    std::vector<std::string> dropped;
  } cases[] = {
      {"  just text  ", "just text\n", {}},
      {"<p>   </p><p></p>", "   \n", {}},
      {"<html><head><title>Not here</title><style>p{}</style></head><body><h1>Title</h1><h7>seven</h7></body></html>",
       "# Title\n\nseven\n", {"unsupported construct"}},
      {"<span>in span</span><u>under</u>", "in span\n\nunder\n", {"unsupported construct"}},
      {"<p><a>no href</a> <span><b>bold</b> plain</span> <span><b>kept</b></span></p>",
       "[no href]() bold plain **kept**\n", {}},
      {"<ul><li>item<ul><li>inner</li></ul></li><li><p>para</p></li></ul>", "- item\n\n  - inner\n- para\n", {}},
      {"<ol><li>one</li><li>two<br>line</li></ol>", "1. one\n2. two\n   line\n", {}},
      {"<blockquote><p>q1</p><p>q2</p></blockquote><hr><div><section>deep</section></div>",
       "> q1\n>\n> q2\n\n---\n\ndeep\n", {}},
      {"<table><tr><td>cell</td></tr></table>", "cell\n",
       {"unsupported construct", "unsupported construct", "unsupported construct", "unsupported construct"}},
      {"<p><i>it</i> <em>em</em> <s>s</s> <del>d</del> <strike>k</strike> <strong>st</strong></p>",
       "*it* *em* ~~s~~ ~~d~~ ~~k~~ **st**\n", {}},
      {"<body><script>var x;</script></body>", "ERROR the document contains no content that could be imported", {}},
      {"<p>caf&eacute; &amp; 1 &lt; 2</p>", "caf\u00e9 & 1 < 2\n", {}},
      // Pretty-printed HTML: the indentation is not Markdown's.
      {"<body>\n  <h1>\n    Title\n  </h1>\n  <p>\n    Some <b>bold</b>\n    text.\n  </p>\n"
       "  <ul>\n    <li>\n      one\n    </li>\n    <li>two</li>\n  </ul>\n</body>",
       "# Title\n\nSome **bold**\ntext.\n\n- one\n- two\n", {}},
      // Blocks read as inlines (inside a list item, a link or a bold run) stay apart as lines.
      {"<ul><li>Intro<div>line one</div><div>line two</div>tail</li><li>\n  <div>a</div>\n  <div>b</div>\n</li></ul>"
       "<b><p>one</p><p>two</p></b>"
       "<a href=\"u\"><div>card</div><div>text</div></a><p>in<span>line</span></p>",
       "- Intro\n  line one\n  line two\n  tail\n- a\n  b\n\n**one\ntwo**\n\n[card\ntext](u)\n\ninline\n", {}},
      // A reference too large for the parser's counter still gives UTF-8 text.
      {"<p>x &#11111111111111111111d y</p>", "x \uFFFDd y\n", {}},
  };
  for (const Case& c : cases) {
    // Declared inside the loop, because html_markdown leaves it untouched on an error and names
    // from the case before would remain.
    std::vector<std::string> dropped;
    EXPECT_EQ(html_markdown(c.html, &dropped), c.markdown) << c.html;
    EXPECT_EQ(dropped, c.dropped) << c.html;
  }
}

TEST(HtmlReader, Images) {
  // "iVBORw0KGgo=" is the PNG signature's first eight bytes.
  auto doc = html_to_document(
      "<p>a <img src=\"data:image/png;base64,iVBORw0KGgo=\" alt=\"sig\"> b</p>"
      "<img src=\"data:image/jpeg;base64,/9j/\">"
      "<img src=\"data:image/png;base64,@@not base64@@\">"
      "<img alt=\"no src\">"
      "<img src=\"data:text/plain,hello\">"
      "<img src=\"pics/x.png\" alt=\"rel\">"
      "<img src=\"data:image/svg+xml;base64,PHN2Zy8+\">");
  ASSERT_TRUE(doc) << doc.error().message();
  EXPECT_EQ(emit_markdown(doc->blocks),
            "a\u0020\n\n![sig](placeholder:0\u27E7)\n\n b\n\n"
            "![](placeholder:1\u27E7)\n\n![](data:text/plain,hello)\n\n![rel](pics/x.png)\n\n"
            "![](placeholder:2\u27E7)\n");
  // Three of the seven pictures are decoded. The broken base64 and the one without a source vanish
  // and use up no token number, so the JPEG is 1 and the SVG is 2.
  ASSERT_EQ(doc->images.size(), 3u);
  EXPECT_EQ(doc->images[0], (ExtractedImage{"placeholder:0\u27E7", "\x89PNG\r\n\x1a\n", "png"}));
  EXPECT_EQ(doc->images[1].ext, "jpg");
  // Four base64 characters carry three bytes.
  EXPECT_EQ(doc->images[1].data, "\xff\xd8\xff");
  EXPECT_EQ(doc->images[2].ext, "svg");
  // Five images are counted: the three decoded ones and the two that keep their address, the text
  // data URL and the relative path. The two paragraphs are the halves that the first picture
  // leaves, "a" and "b".
  EXPECT_EQ(doc->counts, (BlockCounts{0, 2, 0, 5}));
  // The two pictures that vanished are not reported as dropped.
  EXPECT_TRUE(doc->dropped.empty());

  // Mail programs and some exporters wrap the payload in lines; a browser shows the picture.
  auto wrapped = html_to_document("<img src=\"data:image/png;base64,iVBO\n  Rw0K\r\n\tGgo=\">");
  ASSERT_TRUE(wrapped) << wrapped.error().message();
  ASSERT_EQ(wrapped->images.size(), 1u);
  // White space inside the payload is skipped before decoding, so the wrapped form gives the same
  // eight bytes as the form on one line.
  EXPECT_EQ(wrapped->images[0].data, "\x89PNG\r\n\x1a\n");
}

// A picture is stored under the name its kind is shown by: a drawing named .png shows nothing.
TEST(HtmlReader, AnEmbeddedPictureIsStoredUnderItsOwnKind) {
  // The extension follows the media type in front of the first semicolon, whatever its case, and
  // the parameters behind it do not matter. A type that is not known falls back to png.
  struct Case {
    const char* meta;
    const char* ext;
  } cases[] = {
      {"image/svg+xml;base64", "svg"},
      {"image/svg+xml;charset=utf-8;base64", "svg"},
      {"image/jpeg;name=photo.jpg;base64", "jpg"},
      {"IMAGE/GIF;base64", "gif"},
      {"image/webp;base64", "webp"},
      {"image/png;base64", "png"},
      {"image/x-unknown;base64", "png"},
  };
  for (const Case& c : cases) {
    // The payload is the same for all cases, so the extension can come from the media type alone
    // and not from the bytes.
    auto doc = html_to_document(std::string("<img src=\"data:") + c.meta + ",PHN2Zy8+\">");
    ASSERT_TRUE(doc) << doc.error().message();
    ASSERT_EQ(doc->images.size(), 1u) << c.meta;
    EXPECT_EQ(doc->images[0].ext, c.ext) << c.meta;
  }
}

TEST(HtmlReader, FlattenedPicturesAreNotCarriedOver) {
  // The span holds two inlines, so it flattens to plain text and its picture (the alt) is gone.
  auto doc = convert_single_document(
      "<p><span>see <img src=\"data:image/png;base64,iVBORw0KGgo=\" alt=\"map\"></span></p>"
      "<p><img src=\"data:image/gif;base64,R0lG\"></p>",
      "a.html");
  ASSERT_TRUE(doc) << doc.error();
  EXPECT_EQ(doc->markdown, "see map\n\n![](placeholder:1\u27E7)\n");
  // The flattened picture had already taken number 0. It is left out of the images, as no text
  // refers to it, and the GIF keeps number 1: tokens are not renumbered, since the Markdown
  // already holds them.
  ASSERT_EQ(doc->images.size(), 1u);
  EXPECT_EQ(doc->images[0].token, "placeholder:1\u27E7");
  EXPECT_EQ(doc->images[0].ext, "gif");
}

TEST(HtmlReader, DeepNestingIsBounded) {
  std::string html = "<p>top</p>";
  for (int i = 0; i < 1000; ++i) html += "<blockquote>";
  html += "deep";
  auto doc = html_to_document(html);
  ASSERT_TRUE(doc) << doc.error().message();
  // Past the bound the content is dropped and reported, and the quotes left empty print nothing.
  // This differs from the ODT lists above, whose deepest words are kept.
  EXPECT_FALSE(doc->dropped.empty());
  EXPECT_EQ(emit_markdown(doc->blocks), "top\n");
}

// A broken page that never closes its elements: the parser must not keep a copy of every open
// element for each error it finds (gigabytes for a page of a hundred kilobytes).
TEST(HtmlReader, UnclosedElementsStayWithinMemory) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers reserve more address space than the limit";
#else
  std::string html = "<p>top</p>";
  for (int i = 0; i < 20000; ++i) html += "<div>";
  html += "deep";
  // EXPECT_EXIT runs this in a child process, so the limit on address space ends with the child
  // and does not touch the other tests.
  const auto read_within_limit = [&] {
    rlimit limit{};
    // 768 MiB for the whole address space, the program's own mappings included. The hard limit is
    // lowered as well, so an unprivileged child cannot raise it again.
    limit.rlim_cur = limit.rlim_max = std::size_t{768} << 20;
    setrlimit(RLIMIT_AS, &limit);
    // Leaves at once, without destructors or exit handlers, so the exit code speaks for the
    // parsing alone. Running out of memory ends the child in another way and fails the test.
    std::_Exit(html_to_document(html) ? 0 : 1);
  };
  EXPECT_EXIT(read_within_limit(), ::testing::ExitedWithCode(0), "");
#endif
}

TEST(RtfPictures, ReadInsteadOfSkipped) {
  // A PNG inside an ignorable destination, its metafile fallback in an ordinary group.
  auto rtf = rtf_to_markdown_with_pictures(
      R"({\rtf1 Before {\*\shppict{\pict{\*\picprop{\sp{\sn wzDescription}{\sv Abc}}}\pngblip\picw2 )"
      R"({\*\blipuid 0123456789abcdef}89504E47 0d0a}}{\nonshppict{\pict\wmetafile8 0102}} after\par )"
      R"({\b bold {\pict\jpegblip ffd8ff}}\par tail{\pict\pngblip 0a0)");
  ASSERT_EQ(rtf.pictures.size(), 2u);
  // Spaces between the hex digits are skipped, and the nested property and id groups add nothing
  // to the picture, although the id is made of hex digits too.
  EXPECT_EQ(rtf.pictures[0], (ExtractedImage{"placeholder:0\u27E7", "\x89PNG\r\n", "png"}));
  EXPECT_EQ(rtf.pictures[1], (ExtractedImage{"placeholder:1\u27E7", "\xff\xd8\xff", "jpg"}));
  EXPECT_EQ(rtf.unsupported_pictures, 2u);  // the metafile and the unfinished last picture
  // A picture that is not taken leaves no mark in the text, and one inside a bold run stays within
  // the run's asterisks.
  EXPECT_EQ(rtf.markdown, "Before ![](placeholder:0\u27E7) after\n\n**bold ![](placeholder:1\u27E7)**\n\ntail");

  // \bin takes raw bytes (braces and 8-bit bytes included) up to an unbalanced closing brace.
  std::string bin = "{\\rtf1{\\pict\\pngblip\\bin6 \x89{P}\xff\n}x{\\pict\\jpegblip\\bin9 ab}cd}";
  auto raw = rtf_to_markdown_with_pictures(bin);
  ASSERT_EQ(raw.pictures.size(), 2u);
  EXPECT_EQ(raw.pictures[0].data, "\x89{P}\xff\n");
  EXPECT_EQ(raw.pictures[1].data, "ab");
  EXPECT_EQ(raw.markdown, "![](placeholder:0\u27E7)x![](placeholder:1\u27E7)cd");

  // The project import's converter still skips pictures.
  EXPECT_EQ(rtf_to_markdown(R"({\rtf1 x{\pict\pngblip 89504e47}y})"), "xy");
}

TEST(ConvertSingleDocument, DispatchAndPlainText) {
  // A name without a dot counts as its own extension, so README is reported as ".readme", and
  // lower case reaches beyond ASCII. Markdown and text files pass through as they are, leading
  // blank lines included, except for a byte-order mark and bytes that are not UTF-8. The RTF
  // result has no newline at its end, while HTML gets one from the emitter.
  struct Case {
    std::string bytes;
    std::string filename;
    std::string result;  // markdown, or "ERROR " and the message
  } cases[] = {
      {"# Notes\n", "README", "ERROR unsupported file format: .readme"},
      {"x", "book.epub", "ERROR unsupported file format: .epub"},
      {"x", "NOTES.\u00C9T", "ERROR unsupported file format: .\u00e9t"},
      {" \n\t\n", "blank.txt", "ERROR the document contains no content that could be imported"},
      {"\n\n---\ntitle: kept\n---\nBody *as is*\n", "a.md", "\n\n---\ntitle: kept\n---\nBody *as is*\n"},
      {"bad \xff byte", "a.TXT", "bad \uFFFD byte"},
      // The byte-order mark an editor may write first is the encoding's, not text: left in, it
      // would stand before the first heading and unmake it.
      {"\xEF\xBB\xBF# Notes\n", "bom.md", "# Notes\n"},
      {"\xEF\xBB\xBF<h1>Notes</h1>", "bom.html", "# Notes\n"},
      {"\xEF\xBB\xBF", "bom.txt", "ERROR the document contains no content that could be imported"},
      {"<p>Hi</p>", "page.HTM", "Hi\n"},
      {"not a zip", "x.odt", "ERROR not a valid odt file: "},
      {"not a zip", "Chapter.DOCX", "ERROR not a valid docx file: "},
      {"{\\rtf1 }", "empty.rtf", "ERROR the document contains no content that could be imported"},
      {"{\\rtf1 caf\xe9\\par\\par two}", "x.rtf", "caf\u00e9\n\ntwo"},
  };
  for (const Case& c : cases) {
    auto doc = convert_single_document(c.bytes, c.filename);
    const std::string got = doc ? doc->markdown : "ERROR " + doc.error();
    // Only the prefix is fixed for files that are no archive; the words behind it are
    // libarchive's.
    if (c.result.starts_with("ERROR not a valid")) {
      EXPECT_TRUE(got.starts_with(c.result)) << got;
    } else {
      EXPECT_EQ(got, c.result) << c.filename;
    }
  }
  auto rtf = convert_single_document("{\\rtf1 one\\par  \\par two{\\pict\\pngblip 00}{\\pict\\emfblip 00}}", "a.rtf");
  ASSERT_TRUE(rtf);
  // "one" and "two" with its picture make two paragraphs; the one of blanks between them is not
  // counted. The PNG is the one image, and the EMF appears in the dropped list instead.
  EXPECT_EQ(rtf->counts, (BlockCounts{0, 2, 0, 1}));
  EXPECT_EQ(names(rtf->dropped), (std::vector<std::string>{"unsupported image"}));
  auto only_picture = convert_single_document("{\\rtf1{\\pict\\pngblip 00}}", "p.rtf");
  ASSERT_TRUE(only_picture);
  // A picture alone is content enough, unlike the empty RTF above, and the paragraph that holds it
  // is counted too.
  EXPECT_EQ(only_picture->counts, (BlockCounts{0, 1, 0, 1}));
  auto txt = convert_single_document("words", "a.txt");
  ASSERT_TRUE(txt);
  // Plain text is not read into blocks, so all its counts stay zero.
  EXPECT_EQ(txt->counts, BlockCounts{});
}

}  // namespace
}  // namespace velmora::import_service
