/*
 * Feeds small hand-made DOCX, EPUB, Scrivener and HTML sources to the readers and compares the
 * ImportNode trees they return with trees spelled out in the tests. The helpers build the XML, and
 * the zip fixture packs it into an archive where a format needs one. The tables of DOCX text cases
 * skip the archive and pass XML through docx_paragraphs and then docx_sections_to_nodes. Sources
 * on disk go through detect_import_format and import_source, or straight to read_docx_source for
 * some errors. Failures are compared by their exact text, so a changed message has to be changed
 * here too.
 */
#include <gtest/gtest.h>

#include "velmora/import-service/docx.hpp"
#include "velmora/import-service/epub.hpp"
#include "velmora/import-service/import_source.hpp"
#include "velmora/import-service/scrivener.hpp"
#include "velmora/util-io/testing/temp_dir.hpp"
#include "zip_fixture.hpp"

namespace velmora::import_service {
namespace {

using util_io::testing::TempDir;
using util_io::testing::write_file;

// The body goes in as it stands, so callers must pass well-formed XML with its text already
// escaped, as in "Tom &amp; Jerry".
std::string docx_xml(std::string_view body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
         "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>" +
         std::string(body) + "</w:body></w:document>";
}
// An empty style leaves out the whole w:pPr element, which makes a plain body paragraph; empty
// runs make an empty paragraph.
std::string para(std::string_view style, std::string_view runs) {
  std::string ppr = style.empty() ? "" : "<w:pPr><w:pStyle w:val=\"" + std::string(style) + "\"/></w:pPr>";
  return "<w:p>" + ppr + std::string(runs) + "</w:p>";
}
// Takes the run's properties as raw XML, such as "<w:b/>". The xml:space attribute marks spaces at
// the ends as text, which cases like "Chapter " followed by "One" depend on.
std::string run(std::string_view text, std::string_view rpr = "") {
  return "<w:r>" + (rpr.empty() ? std::string() : "<w:rPr>" + std::string(rpr) + "</w:rPr>") +
         "<w:t xml:space=\"preserve\">" + std::string(text) + "</w:t></w:r>";
}

// Uses EXPECT since the fatal ASSERT macros need a function that returns void. On a parse error it
// reports the message and returns an empty list, so the caller's comparison fails too instead of
// reading a missing value. "Novel" is the name given to text that no heading names.
std::vector<ImportNode> docx_nodes(std::string_view body) {
  auto paragraphs = docx_paragraphs(docx_xml(body));
  EXPECT_TRUE(paragraphs) << (paragraphs ? "" : paragraphs.error().text());
  return paragraphs ? docx_sections_to_nodes(*paragraphs, "Novel") : std::vector<ImportNode>{};
}

// Title and level-one headings each start a document and give it its name; a lower heading stays
// in the body, as in "## Sub". Paragraphs are joined by a blank line, and an empty paragraph still
// counts, so "only", an empty one and "text" end up four line feeds apart. Text ahead of the first
// heading becomes a document of its own: "Novel 1" when a heading follows, plain "Novel" when it
// is all there is. An empty body still gives one empty document.
TEST(DocxReader, ParagraphsAndSplit) {
  // Style names match with or without the space and whatever the case of the first letter, so
  // "heading 1" equals "Heading1". A level past six is held at six, the deepest Markdown has:
  // "Heading10" gives six marks. "Überschrift1" and a bare "heading" carry no level that is
  // understood and stay body text.
  struct Case {
    // Marks are put around each run as it stands, so the space of "Hello " stays inside its bold
    // marks; a value of "false" switches bold off, and a bold run of nothing but spaces adds no
    // marks. A tab and a line break become characters, while deleted text, field instructions and
    // soft hyphens leave nothing behind.
    std::string body;
    // Text in a table cell is read as an ordinary paragraph. The text of a box comes out as a
    // paragraph ahead of the one that holds it, whose two halves then join into "Before *after*".
    std::vector<ImportNode> nodes;
  } cases[] = {
      {para("Title", run("My Book")) + para("", run("first")) + para("Heading1", run("Ch")) +
           para("", run("plain")) + para("Heading2", run("Sub")) + para("", run("last")),
       {import_document("My Book", "first"), import_document("Ch", "plain\n\n## Sub\n\nlast")}},
      {para("", run("only")) + para("", "") + para("", run("text")), {import_document("Novel", "only\n\n\n\ntext")}},
      {para("", run("lead")) + para("heading 1", run("One")), {import_document("Novel 1", "lead"), import_document("One", "")}},
      {para("", run("Hello ", "<w:b/>") + run("x", "<w:b w:val=\"false\"/>") + run("both", "<w:b/><w:i/>") +
                    run("  ", "<w:b/>")),
       {import_document("Novel", "**Hello **x***both***")}},
      {para("Heading10", run("deep")) + para("Überschrift1", run("foreign")) + para("heading", run("no")),
       {import_document("Novel", "###### deep\n\nforeign\n\nno")}},
      {para("", "<w:r><w:t>a</w:t><w:tab/><w:t>b</w:t><w:br/><w:t>c</w:t></w:r>"
                "<w:del><w:r><w:delText>gone</w:delText></w:r></w:del>"
                "<w:r><w:instrText>PAGE</w:instrText></w:r>"),
       {import_document("Novel", "a\tb\nc")}},
      // A non-breaking hyphen is a character of the word; a carriage return breaks the line.
      {para("", "<w:r><w:t>well</w:t><w:noBreakHyphen/><w:t>known</w:t><w:softHyphen/><w:t>ly</w:t><w:cr/>"
                "<w:t>next</w:t></w:r>"),
       {import_document("Novel", "well\u2011knownly\nnext")}},
      // A heading set in bold or italic by hand names its document without the marks; emphasis
      // on part of it stays.
      {para("Heading1", run("Chapter ", "<w:b/>") + run("One", "<w:b/>")) + para("", run("x")) +
           para("Title", run("Two", "<w:i/>")) + para("Heading1", run("The ") + run("Long", "<w:i/>") + run(" Way")),
       {import_document("Chapter One", "x"), import_document("Two", ""), import_document("The *Long* Way", "")}},
      {"<w:tbl><w:tr><w:tc>" + para("", run("cell")) + "</w:tc></w:tr></w:tbl>", {import_document("Novel", "cell")}},
      {"", {import_document("Novel", "")}},
      {para("", run("Tom &amp; Jerry&#8217;s")), {import_document("Novel", "Tom & Jerry\u2019s")}},
      // A text box as Word writes it, inside a paragraph with its drawing and its older fallback:
      // the box's text once, and the paragraph's own words on both sides of it.
      {para("", run("Before ") +
                    "<w:r><mc:AlternateContent><mc:Choice Requires=\"wps\"><w:drawing><wps:txbx><w:txbxContent>" +
                    para("", run("box")) +
                    "</w:txbxContent></wps:txbx></w:drawing></mc:Choice><mc:Fallback><w:pict><v:textbox><w:txbxContent>" +
                    para("", run("box")) + "</w:txbxContent></v:textbox></w:pict></mc:Fallback></mc:AlternateContent></w:r>" +
                    run("after", "<w:i/>")),
       {import_document("Novel", "box\n\nBefore *after*")}},
  };
  // The body is printed on a mismatch because the cases have no names to tell them apart.
  for (const Case& c : cases) EXPECT_EQ(docx_nodes(c.body), c.nodes) << c.body;
}

// A manuscript's words that Markdown would read as marks stay words: no heading, list, code
// block, emphasis or hidden comment the document never had; titles keep the words as written.
TEST(DocxReader, TextThatReadsAsMarkdownStaysText) {
  // Escapes depend on the position. "#", "-" and ">" are escaped at the start of a line, and a
  // number there has its dot escaped: "1." becomes "1\.". Elsewhere they stay, as the "#" in "C#"
  // does. An underscore inside a word is left alone but one at its edge is not, and "<" is escaped
  // only where a tag or comment could begin, so "1 < 2" is unchanged.
  struct Case {
    // In the case with line breaks, "4. four" needs no escape: it is italic, so its line opens
    // with the asterisk and cannot start a list. The marks the reader adds itself are never
    // escaped, only the characters of the text, as in "**2\*3=6**".
    std::string body;
    // A level-one heading becomes a title, which is no Markdown, so "Tom_s *Tale* <b>" is kept
    // raw. A level-two heading goes into the body and is escaped like the rest. Leading tabs and
    // spaces are dropped, since a tab or four spaces would open a code block.
    std::vector<ImportNode> nodes;
  } cases[] = {
      {para("", run("# Not a heading")) + para("", run("- not a list")) + para("", run("1. not a list")) +
           para("", run("> not a quote")),
       {import_document("Novel", "\\# Not a heading\n\n\\- not a list\n\n1\\. not a list\n\n\\> not a quote")}},
      // A line break inside a paragraph: the later lines start as text too.
      {para("", run("One") + "<w:r><w:br/><w:t>- two</w:t><w:br/><w:t># three</w:t></w:r>" +
                    "<w:r><w:br/></w:r>" + run("4. four", "<w:i/>") + "<w:r><w:br/><w:t>&gt; five</w:t></w:r>"),
       {import_document("Novel", "One\n\\- two\n\\# three\n*4. four*\n\\> five")}},
      {para("", run("a *star*, snake_case, _under_ [link] `tick` ~x~ back\\slash")),
       {import_document("Novel", "a \\*star\\*, snake_case, \\_under\\_ \\[link\\] \\`tick\\` \\~x\\~ back\\\\slash")}},
      {para("", run("Note &lt;!-- kept --&gt; and &lt;b&gt;, but 1 &lt; 2")),
       {import_document("Novel", "Note \\<!-- kept --> and \\<b>, but 1 < 2")}},
      {para("", run("2*3=6", "<w:b/>") + run(" then")), {import_document("Novel", "**2\\*3=6** then")}},
      // A first-line indent typed with the tab key is no code block.
      {para("", "<w:r><w:tab/><w:t>It was night.</w:t></w:r>") + para("", run("    Deep")),
       {import_document("Novel", "It was night.\n\nDeep")}},
      {para("Heading1", run("Tom_s *Tale* &lt;b&gt;")) + para("Heading2", run("C# *one*")) + para("", run("x")),
       {import_document("Tom_s *Tale* <b>", "## C# \\*one\\*\n\nx")}},
  };
  for (const Case& c : cases) EXPECT_EQ(docx_nodes(c.body), c.nodes) << c.body;
}

TEST(DocxReader, ErrorsAndDetection) {
  TempDir dir;
  // The capitals check that the extension is compared without regard to case.
  auto docx = dir / "Book.DOCX";
  testing::write_zip(docx, {{"[Content_Types].xml", "<Types/>"},
                            {"word/document.xml", docx_xml(para("Heading1", run("A")) + para("Heading1", run("B")) +
                                                           para("Heading1", run("C")))}});
  EXPECT_EQ(detect_import_format(docx), ImportFormat::docx);
  auto project = import_source(docx);
  ASSERT_TRUE(project) << project.error().text();
  EXPECT_EQ(project->name, "Book");
  // Three level-one headings without any text between them still make three documents.
  EXPECT_EQ(count_import_nodes(project->nodes), 3u);

  // The name alone does not make a DOCX: an archive without the main part is not detected as one,
  // while reading it directly says which part is missing.
  auto no_main = dir / "empty.docx";
  testing::write_zip(no_main, {{"word/styles.xml", "<x/>"}});
  EXPECT_EQ(detect_import_format(no_main), std::nullopt);
  EXPECT_EQ(read_docx_source(no_main, "x").error().text(), "parse error: docx: missing word/document.xml");

  auto bad_xml = dir / "bad.docx";
  // The body is closed by the wrong tag, so the parser has to name both the tag it expected and
  // the one it found.
  testing::write_zip(bad_xml, {{"word/document.xml", "<w:document><w:body></w:document>"}});
  EXPECT_EQ(read_docx_source(bad_xml, "x").error().text(),
            "parse error: docx xml: mismatched end tag: expected </w:body>, found </w:document>");

  write_file(dir / "plain.docx", "not a zip at all");
  auto not_zip = read_docx_source(dir / "plain.docx", "x");
  ASSERT_FALSE(not_zip);
  EXPECT_EQ(not_zip.error().kind, ImportError::Kind::Parse);
  // A file that cannot be opened is an I/O error; one that opens but holds the wrong content, like
  // the plain text above, is a parse error.
  EXPECT_EQ(read_docx_source(dir / "missing.docx", "x").error().text(), "I/O error: No such file or directory");
  // std::filesystem takes a name that is only a leading dot and letters as a stem without an
  // extension, so ".docx" matches no format.
  write_file(dir / ".docx", "x");
  EXPECT_EQ(detect_import_format(dir / ".docx"), std::nullopt);
}

// The head carries the title "t", which must not turn up in any chapter's text or name. The body
// goes in unescaped, so a test can also pass markup that is not strict XML, such as a bare "&".
std::string chapter(std::string_view body) {
  return "<?xml version=\"1.0\"?><html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>t</title></head><body>" +
         std::string(body) + "</body></html>";
}

// Builds a book whose manifest is fixed at c1, c3 and c4, while the spine and the chapter files
// vary. The two are independent, so a test can name an id without a manifest entry, or a manifest
// entry without a file. Manifest paths are relative to the package file: "text/ch1.xhtml" means
// "OEBPS/text/ch1.xhtml" in the archive, and that full path is what callers must pass.
void write_epub(const std::filesystem::path& path, std::string_view title, std::string_view spine,
                std::vector<std::pair<std::string, std::string>> chapters) {
  std::vector<std::pair<std::string, std::string>> entries = {
      {"mimetype", "application/epub+zip"},
      {"META-INF/container.xml",
       "<?xml version=\"1.0\"?><container><rootfiles><rootfile full-path=\"OEBPS/content.opf\" "
       "media-type=\"application/oebps-package+xml\"/></rootfiles></container>"},
      {"OEBPS/content.opf",
       "<package><metadata><dc:title>" + std::string(title) + "</dc:title></metadata><manifest>"
       "<item id=\"c1\" href=\"text/ch1.xhtml\" media-type=\"application/xhtml+xml\"/>"
       "<item id=\"c3\" href=\"text/ch3.xhtml\" media-type=\"application/xhtml+xml\"/>"
       "<item id=\"c4\" href=\"text/ch%204.xhtml#start\"/></manifest><spine>" + std::string(spine) + "</spine></package>"}};
  for (auto& c : chapters) entries.push_back(std::move(c));
  testing::write_zip(path, entries);
}

TEST(EpubReader, SpineChaptersTitlesAndErrors) {
  TempDir dir;
  auto book = dir / "Book.EPUB";
  // "missing" has no manifest entry and is passed over without an error, yet it keeps its place in
  // the count: c3 stands third in the spine and is named "Chapter 3", though it is the second
  // chapter kept.
  write_epub(book, " The Long Way ",
             "<itemref idref=\"c1\"/><itemref idref=\"missing\"/><itemref idref=\"c3\"/><itemref idref=\"c4\"/>",
             {{"OEBPS/text/ch1.xhtml", chapter("<h2>Prologue</h2><p>It began &amp; <i>went on</i>&nbsp;here.</p><h2>Later</h2>")},
              {"OEBPS/text/ch3.xhtml", chapter("<p>No heading & no fear.</p>")},
              // The href is a URL: its escapes decoded and its fragment dropped, it names the file.
              {"OEBPS/text/ch 4.xhtml", chapter("<h1>Four</h1><p>Found.</p>")}});
  EXPECT_EQ(detect_import_format(book), ImportFormat::epub);
  auto project = import_source(book);
  ASSERT_TRUE(project) << project.error().text();
  EXPECT_EQ(project->name, "The Long Way");
  // The first heading names the chapter and leaves the body, even at level two; a later one stays
  // as "## Later". A non-breaking space becomes a plain one, and a bare "&" is read as text.
  std::vector<ImportNode> expected = {import_document("Prologue", "It began & *went on* here.\n\n## Later"),
                                      import_document("Chapter 3", "No heading & no fear."),
                                      import_document("Four", "Found.")};
  EXPECT_EQ(project->nodes, expected);

  auto blank = dir / "Blank.epub";
  // A title of spaces counts as none, so the project takes the file's name without its extension.
  // Bold over the whole heading is dropped from the chapter's name.
  write_epub(blank, "  ", "<itemref idref=\"c1\"/>", {{"OEBPS/text/ch1.xhtml", chapter("<h1><b>Only</b></h1>")}});
  auto blank_project = import_source(blank);
  ASSERT_TRUE(blank_project);
  EXPECT_EQ(blank_project->name, "Blank");
  EXPECT_EQ(blank_project->nodes, std::vector<ImportNode>{import_document("Only", "")});

  auto empty = dir / "Empty.epub";
  // c4 is in the manifest but its file is not in the archive. One such chapter is skipped; when
  // none is left the book is refused instead of giving an empty project.
  write_epub(empty, "x", "<itemref idref=\"c4\"/>", {});
  EXPECT_EQ(import_source(empty).error().text(), "parse error: epub: no readable spine items");
  // A cover page with a picture and no text is no chapter.
  auto cover_only = dir / "Cover.epub";
  write_epub(cover_only, "x", "<itemref idref=\"c1\"/>",
             {{"OEBPS/text/ch1.xhtml", chapter("<div><svg><image xlink:href=\"cover.png\"/></svg></div>")}});
  EXPECT_EQ(import_source(cover_only).error().text(), "parse error: epub: no readable spine items");

  // This error and the two after it follow the reader's path in order: the container file, the
  // package path inside it, then the package itself. Each source stops one step further along than
  // the one before.
  auto no_container = dir / "nc.epub";
  testing::write_zip(no_container, {{"mimetype", "application/epub+zip"}});
  EXPECT_EQ(import_source(no_container).error().text(), "parse error: epub: missing META-INF/container.xml");

  auto no_rootfile = dir / "nr.epub";
  testing::write_zip(no_rootfile, {{"META-INF/container.xml", "<container><rootfiles/></container>"}});
  EXPECT_EQ(import_source(no_rootfile).error().text(), "parse error: epub: no OPF rootfile in container.xml");

  auto no_opf = dir / "no.epub";
  testing::write_zip(no_opf, {{"META-INF/container.xml", "<container><rootfile full-path=\"content.opf\"/></container>"}});
  EXPECT_EQ(import_source(no_opf).error().text(), "parse error: epub: missing content.opf");

  // The package parser is lenient: it needs no manifest or spine element around the items, the
  // last of two items with the same id wins, an item marked linear="no" still counts, and a tag
  // cut off at the end is ignored.
  OpfPackage opf = parse_opf("<package><dc:title>A &amp; B</dc:title><item id=\"x\" href=\"1\"/><item id=\"x\" href=\"2\"/>"
                             "<itemref idref=\"x\" linear=\"no\"/><item id=\"broken");
  EXPECT_EQ(opf.title, "A & B");
  EXPECT_EQ(opf.manifest.at("x"), "2");
  EXPECT_EQ(opf.spine, std::vector<std::string>{"x"});
}

// Accented file names inside the book are stored as UTF-8, as the package's own pointers name
// them: the chapter is found whatever the locale the application runs in (the tests run in C).
TEST(EpubReader, ChaptersWithAccentedFileNames) {
  TempDir dir;
  auto book = dir / "Libro.epub";
  // These paths hold the accents and the space as they are, where the book above writes its space
  // as "%20"; both forms must lead to the file in the archive.
  testing::write_zip_utf8_names(
      book, {{"mimetype", "application/epub+zip"},
             {"META-INF/container.xml", "<container><rootfile full-path=\"OEBPS/contenido.opf\"/></container>"},
             {"OEBPS/contenido.opf", "<package><manifest><item id=\"c1\" href=\"Texto/Cap\u00EDtulo 1.xhtml\"/>"
                                     "<item id=\"c2\" href=\"Texto/ni\u00F1o.xhtml\"/></manifest>"
                                     "<spine><itemref idref=\"c1\"/><itemref idref=\"c2\"/></spine></package>"},
             {"OEBPS/Texto/Cap\u00EDtulo 1.xhtml", chapter("<h1>Uno</h1><p>El faro.</p>")},
             {"OEBPS/Texto/ni\u00F1o.xhtml", chapter("<h1>Dos</h1><p>La ni\u00F1a.</p>")}});
  auto project = import_source(book);
  ASSERT_TRUE(project) << project.error().text();
  EXPECT_EQ(project->nodes, (std::vector<ImportNode>{import_document("Uno", "El faro."),
                                                     import_document("Dos", "La ni\u00F1a.")}));
}

TEST(ScrivenerReader, BinderFoldersTrashAndRtf) {
  TempDir dir;
  auto bundle = dir / "Novel.scriv";
  // The binder packs many cases into one tree: ids given as UUID or ID, blank, repeated and
  // missing titles, an item without a type, items of other types and three kinds of trash. The
  // expected nodes below are read against it.
  write_file(bundle / "Novel.scrivx",
             R"(<?xml version="1.0" encoding="UTF-8"?><ScrivenerProject><Binder>
<BinderItem UUID="D" Type="DraftFolder"><Title>Manuscript</Title><Children>
  <BinderItem UUID="T1" Type="Text"><Title>One &amp; Only</Title></BinderItem>
  <BinderItem ID="7" Type="Text"><Title>  </Title><Children>
    <BinderItem UUID="T3" Type="Text"><Title>Child</Title><Title>Ignored</Title></BinderItem>
    <BinderItem UUID="T4"><Title>No type</Title></BinderItem>
  </Children></BinderItem>
  <BinderItem UUID="S" Type="Folder"><Title>Sub</Title><Children>
    <BinderItem UUID="T5" Type="Text"><Title>Deep</Title></BinderItem></Children></BinderItem>
</Children></BinderItem>
<BinderItem UUID="R" Type="ResearchFolder"><Title>Research</Title><Children>
  <BinderItem UUID="P" Type="PDF"><Title>Paper</Title></BinderItem></Children></BinderItem>
<BinderItem UUID="X" Type="TrashFolder"><Title>Trash</Title><Children>
  <BinderItem UUID="T9" Type="Text"><Title>Deleted</Title></BinderItem></Children></BinderItem>
<BinderItem UUID="Y" Type="Folder"><Title>trash</Title></BinderItem>
<BinderItem UUID="Z" Type="TrashFolder"><Title>Papelera</Title></BinderItem>
<BinderItem UUID="E" Type="Text"/>
</Binder></ScrivenerProject>)");
  // An item's text lies in Files/Data under its id. The font table is no text, and a paragraph
  // mark becomes a blank line.
  write_file(bundle / "Files/Data/T1/content.rtf", R"({\rtf1\ansi{\fonttbl{\f0 Times;}}{\b Bold} text\par second})");
  // cp1252 bytes in the RTF itself: the words are kept.
  write_file(bundle / "Files/Data/7/content.rtf", "{\\rtf1 caf\xe9 \x93quoted\x94}");
  // The same letter as above, this time written as an RTF escape in plain ASCII; both ways must
  // give the same character.
  write_file(bundle / "Files/Data/T3/content.rtf", R"({\rtf1 child\'e9})");

  // A text item with children has to become a folder, so its own text moves into a first document
  // with the same title. The blank title turns into "Untitled" for both. Only the first Title of
  // "Child" counts, and the item without a type is read as a text with an empty body.
  ImportNode untitled{"Untitled", "", {import_document("Untitled", "caf\u00E9 \u201Cquoted\u201D"),
                                       import_document("Child", "child\u00E9"), import_document("No type", "")},
                      ImportNodeKind::folder};
  // The PDF is dropped but its folder stays, empty. Trash goes by title, not by type: "Trash" and
  // "trash" are left out with what they hold, while "Papelera" is kept even though its type is
  // TrashFolder. The last item, closed at once and without a title, gives nothing.
  std::vector<ImportNode> expected = {
      ImportNode{"Manuscript", "", {import_document("One & Only", "**Bold** text\n\nsecond"), untitled,
                                    ImportNode{"Sub", "", {import_document("Deep", "")}, ImportNodeKind::folder}},
                 ImportNodeKind::folder},
      ImportNode{"Research", "", {}, ImportNodeKind::folder},
      ImportNode{"Papelera", "", {}, ImportNodeKind::folder}};
  // The bundle folder and the .scrivx file inside it are two ways to choose the same project and
  // must give the same result.
  for (const auto& source : {bundle, bundle / "Novel.scrivx"}) {
    EXPECT_EQ(detect_import_format(source), ImportFormat::scrivener);
    auto project = import_source(source);
    ASSERT_TRUE(project) << project.error().text();
    EXPECT_EQ(project->name, "Novel");
    EXPECT_EQ(project->nodes, expected);
  }

  auto plain = dir / "Plain";
  // A folder without the .scriv ending is still recognised by the .scrivx file inside, in any
  // case. Its one item is never closed, so it does not count and the binder is empty.
  write_file(plain / "book.SCRIVX", "<ScrivenerProject><Binder><BinderItem Type=\"Text\"><Title>x</Title>");
  EXPECT_EQ(detect_import_format(plain), ImportFormat::scrivener);
  EXPECT_EQ(import_source(plain).error().text(), "parse error: scrivener: empty binder");

  // A folder named .scriv passes detection by its name alone and fails only when read.
  auto no_binder = dir / "Empty.scriv";
  std::filesystem::create_directories(no_binder);
  EXPECT_EQ(import_source(no_binder).error().text(), "parse error: scrivener: no .scrivx in bundle");
  // A plain file with that ending is no bundle, so it is turned down as a format instead.
  write_file(dir / "file.scriv", "x");
  EXPECT_EQ(import_source(dir / "file.scriv").error().text(), "unsupported or unrecognised file format");
}

// An item's id names its folder inside Files/Data and nothing else: a binder from an outside
// bundle cannot have the import read a text from elsewhere on the disk into the new project.
TEST(ScrivenerReader, AnItemIdNeverReachesOutsideTheBundle) {
  TempDir dir;
  // This file and the next lie just where the ids below would lead. From Novel.scriv/Files/Data,
  // three steps up reach the temporary folder, so the first id would find this text and "../../.."
  // the one beside the bundles.
  write_file(dir / "Other.scriv/Files/Data/S/content.rtf", R"({\rtf1 private})");
  write_file(dir / "content.rtf", R"({\rtf1 beside})");
  // Joining an absolute path with std::filesystem discards the left side, so this id would reach
  // the other bundle without any "..".
  const std::string outside = (dir / "Other.scriv/Files/Data/S").string();
  auto bundle = dir / "Novel.scriv";
  write_file(bundle / "Novel.scrivx", "<ScrivenerProject><Binder>"
                                      "<BinderItem UUID=\"../../../Other.scriv/Files/Data/S\" Type=\"Text\"><Title>Up</Title></BinderItem>"
                                      "<BinderItem UUID=\"" + outside + "\" Type=\"Text\"><Title>Abs</Title></BinderItem>"
                                      "<BinderItem UUID=\"../../..\" Type=\"Text\"><Title>Dots</Title></BinderItem>"
                                      "<BinderItem UUID=\"T1\" Type=\"Text\"><Title>Own</Title></BinderItem>"
                                      "</Binder></ScrivenerProject>");
  write_file(bundle / "Files/Data/T1/content.rtf", R"({\rtf1 mine})");
  auto project = import_source(bundle);
  ASSERT_TRUE(project) << project.error().text();
  // The items keep their titles and places and only their text is left empty; "Own" shows that a
  // plain id is still followed.
  EXPECT_EQ(project->nodes, (std::vector<ImportNode>{import_document("Up", ""), import_document("Abs", ""),
                                                     import_document("Dots", ""), import_document("Own", "mine")}));
}

// A Scrivener folder can hold text of its own, typed into it like into any item: the text is
// the folder's first document, as for a text item with children.
TEST(ScrivenerReader, AFolderKeepsItsOwnText) {
  TempDir dir;
  auto bundle = dir / "Novel.scriv";
  write_file(bundle / "Novel.scrivx",
             "<ScrivenerProject><Binder><BinderItem UUID=\"P\" Type=\"Folder\"><Title>Part One</Title><Children>"
             "<BinderItem UUID=\"C\" Type=\"Text\"><Title>Chapter</Title></BinderItem></Children></BinderItem>"
             "<BinderItem UUID=\"D\" Type=\"DraftFolder\"><Title>Draft</Title></BinderItem>"
             "<BinderItem UUID=\"B\" Type=\"Folder\"><Title>Blank</Title></BinderItem>"
             "<BinderItem UUID=\"E\" Type=\"Folder\"><Title>Empty</Title></BinderItem></Binder></ScrivenerProject>");
  write_file(bundle / "Files/Data/P/content.rtf", R"({\rtf1 The year the sea rose.})");
  write_file(bundle / "Files/Data/C/content.rtf", R"({\rtf1 Words.})");
  write_file(bundle / "Files/Data/D/content.rtf", R"({\rtf1 Notes on the draft.})");
  // The file exists but holds only a font table and an empty paragraph, so "Blank" gets no
  // document, just like "Empty", which has no file at all.
  write_file(bundle / "Files/Data/B/content.rtf", R"({\rtf1{\fonttbl{\f0 Times;}}\par })");
  auto project = import_source(bundle);
  ASSERT_TRUE(project) << project.error().text();
  const auto folder = ImportNodeKind::folder;
  EXPECT_EQ(project->nodes,
            (std::vector<ImportNode>{
                ImportNode{"Part One", "", {import_document("Part One", "The year the sea rose."), import_document("Chapter", "Words.")}, folder},
                ImportNode{"Draft", "", {import_document("Draft", "Notes on the draft.")}, folder},
                ImportNode{"Blank", "", {}, folder}, ImportNode{"Empty", "", {}, folder}}));
}

TEST(ScrivenerReader, AVeryDeepBinderEndsTheWalkInsteadOfTheStack) {
  std::string deep = "<Binder><BinderItem UUID=\"top\" Type=\"Folder\"><Title>Top</Title></BinderItem>";
  // None of these 100000 items is closed. A walk that used a stack frame for each level could run
  // out of stack here, so the parser has to stop by itself and still return "Top", which was
  // complete before the nesting began.
  for (int i = 0; i < 100000; ++i) deep += "<BinderItem Type=\"Folder\">";
  auto items = parse_scrivener_binder(deep);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].title, "Top");
}

TEST(Detection, ByExtensionOnly) {
  TempDir dir;
  write_file(dir / "Report.HTML", "<p>x</p>");
  write_file(dir / "notes.rtf", "{\\rtf1 x}");
  write_file(dir / "notes.md", "# x");
  EXPECT_EQ(detect_import_format(dir / "Report.HTML"), ImportFormat::html);
  // This file is never created: for HTML the name is enough, and nothing is opened.
  EXPECT_EQ(detect_import_format(dir / "a.htm"), ImportFormat::html);
  EXPECT_EQ(detect_import_format(dir / "notes.rtf"), std::nullopt);
  EXPECT_EQ(detect_import_format(dir / "notes.md"), std::nullopt);
  // The folder holds files but no .scrivx, so it is not taken for a project.
  EXPECT_EQ(detect_import_format(dir.path()), std::nullopt);
  EXPECT_EQ(import_source(dir / "notes.rtf").error().text(), "unsupported or unrecognised file format");
}

TEST(HtmlReader, SplitsAtLevelOneAndNeedsUtf8) {
  TempDir dir;
  // The inner dot checks that only the last extension is cut from the project's name, giving
  // "a.b".
  write_file(dir / "a.b.html",
             "<html><head><title>Head</title></head><body><h1>One</h1><p>1</p><h1>Two</h1><h2>Scene</h2>"
             "<p>2</p><h1>Three</h1></body></html>");
  auto project = import_source(dir / "a.b.html");
  ASSERT_TRUE(project);
  EXPECT_EQ(project->name, "a.b");
  // The title in the head is ignored and each level-one heading starts a document, even "Three"
  // with no text after it. The level-two heading stays inside "Two".
  std::vector<ImportNode> expected = {import_document("One", "1"), import_document("Two", "## Scene\n\n2"),
                                      import_document("Three", "")};
  EXPECT_EQ(project->nodes, expected);

  // A heading inside the head element is no content. Without one in the body, the whole text
  // becomes one document named after the file.
  write_file(dir / "head.html", "<html><head><h1>Only in head</h1></head><body><p>text</p></body></html>");
  EXPECT_EQ(import_source(dir / "head.html")->nodes, std::vector<ImportNode>{import_document("head", "text")});

  // A byte-order mark (as editors on other systems save UTF-8) is no text: no stray document.
  write_file(dir / "marked.html", "\xEF\xBB\xBF<html><body><h1>One</h1><p>1</p><h1>Two</h1></body></html>");
  EXPECT_EQ(import_source(dir / "marked.html")->nodes,
            (std::vector<ImportNode>{import_document("One", "1"), import_document("Two", "")}));

  // The byte 0xE9 announces a character of three bytes in UTF-8, but "<" follows, so the file is
  // refused. HTML is not read as cp1252 the way the RTF text above is.
  write_file(dir / "latin.html", "<p>caf\xe9</p>");
  EXPECT_EQ(import_source(dir / "latin.html").error().text(), "I/O error: Invalid or incomplete multibyte or wide character");
}

}  // namespace
}  // namespace velmora::import_service
