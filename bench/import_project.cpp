// A 150,000-word manuscript (60 chapters of 2,500 words, paragraphs of 100 words, some bold and
// italic) written as a DOCX file and as an EPUB book, each imported into a new project and opened
// (the index built on the way), beside `pandoc -t markdown` of the same file.
#include <archive.h>
#include <archive_entry.h>

#include <fmt/format.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "bench_support.hpp"
#include "velmora/import-service/project_writer.hpp"
#include "velmora/project-manager/lifecycle.hpp"

namespace fs = std::filesystem;
using namespace velmora;
namespace bs = velmora::bench_support;

namespace {

// 60 * 25 * 100 gives the 150,000 words; the headings and the one bold or italic word in each
// paragraph come on top.
constexpr int kChapters = 60;
constexpr int kParagraphs = 25;
constexpr int kWords = 100;

const char* const kVocabulary[] = {"the", "keeper", "lamp", "went", "out", "at", "dusk", "and", "she",
                                   "waited", "by", "sea", "for", "boat", "morning", "came", "slowly"};

std::string paragraph_words(int seed) {
  std::string out;
  for (int w = 0; w < kWords; ++w) {
    if (w) out += ' ';
    // 17 is the length of kVocabulary and must change with it. As 7 and 17 share no factor, any 17
    // words in a row use the whole vocabulary once. Seed 100, the first paragraph of chapter 1,
    // starts at 3100 % 17 = 6 and goes on with 13 and 3: "dusk boat went".
    out += kVocabulary[(seed * 31 + w * 7) % 17];
  }
  return out;
}

// Packs the entries in the order of the list, which write_epub counts on.
void write_zip(const fs::path& path, const std::vector<std::pair<std::string, std::string>>& entries) {
  archive* a = archive_write_new();
  archive_write_set_format_zip(a);
  archive_write_open_filename(a, path.c_str());
  for (const auto& [name, data] : entries) {
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, name.c_str());
    archive_entry_set_filetype(e, AE_IFREG);
    archive_entry_set_perm(e, 0644);
    // The size belongs to the entry's header, so it has to be set before the header is written and
    // the data follows.
    archive_entry_set_size(e, static_cast<la_int64_t>(data.size()));
    archive_write_header(a, e);
    archive_write_data(a, data.data(), data.size());
    archive_entry_free(e);
  }
  // Closing writes the zip's central directory, without which readers can't find the entries.
  archive_write_close(a);
  archive_write_free(a);
}

// Packs just the three parts the book needs. No style definitions are among them, so a chapter
// heading can be told only by its style id, Heading1.
void write_docx(const fs::path& path) {
  std::string body;
  for (int c = 1; c <= kChapters; ++c) {
    body += fmt::format("<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/></w:pPr><w:r><w:t>Chapter {}</w:t></w:r></w:p>", c);
    for (int p = 0; p < kParagraphs; ++p) {
      // Without xml:space="preserve" a reader may drop the leading space and join "Bold" to the
      // next word. The vocabulary has no characters that XML would need escaped, so the text goes
      // in as it is.
      body += "<w:p><w:r><w:rPr><w:b/></w:rPr><w:t>Bold</w:t></w:r><w:r><w:t xml:space=\"preserve\"> " +
              paragraph_words(c * 100 + p) + "</w:t></w:r></w:p>";
    }
  }
  std::string document =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><w:document "
      "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>" + body + "</w:body></w:document>";
  // A reader goes from _rels/.rels to word/document.xml and takes its type from the content types,
  // so the path must be the same in all three places.
  write_zip(path, {{"[Content_Types].xml",
                    "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                    "<Default Extension=\"xml\" ContentType=\"application/xml\"/><Override PartName=\"/word/document.xml\" "
                    "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>"},
                   {"_rels/.rels",
                    "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
                    "Target=\"word/document.xml\"/></Relationships>"},
                   {"word/document.xml", document}});
}

// A reader follows a chain: container.xml names content.opf, whose spine lists ids that its
// manifest turns into chapter files. The paragraphs use the same seeds as write_docx, so both
// books carry the same running text.
void write_epub(const fs::path& path) {
  std::vector<std::pair<std::string, std::string>> entries = {
      {"mimetype", "application/epub+zip"},
      {"META-INF/container.xml",
       "<?xml version=\"1.0\"?><container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">"
       "<rootfiles><rootfile full-path=\"OEBPS/content.opf\" media-type=\"application/oebps-package+xml\"/></rootfiles></container>"}};
  std::string manifest, spine;
  for (int c = 1; c <= kChapters; ++c) {
    // The href is relative to the folder of content.opf, so text/ch1.xhtml stands for the entry
    // OEBPS/text/ch1.xhtml. The id must match the idref in the spine.
    manifest += fmt::format("<item id=\"c{0}\" href=\"text/ch{0}.xhtml\" media-type=\"application/xhtml+xml\"/>", c);
    spine += fmt::format("<itemref idref=\"c{}\"/>", c);
    std::string body = fmt::format("<h1>Chapter {}</h1>", c);
    // The no-break space is written as a number because XML itself doesn't define the name nbsp.
    for (int p = 0; p < kParagraphs; ++p) body += "<p><i>Italic</i>&#160;" + paragraph_words(c * 100 + p) + "</p>";
    entries.emplace_back(fmt::format("OEBPS/text/ch{}.xhtml", c),
                         "<?xml version=\"1.0\" encoding=\"utf-8\"?><html xmlns=\"http://www.w3.org/1999/xhtml\"><head>"
                         "<title>c</title></head><body>" + body + "</body></html>");
  }
  // Comes after the loop because manifest and spine are complete only then.
  entries.emplace_back("OEBPS/content.opf",
                       "<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\" "
                       "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><metadata><dc:title>Generated</dc:title></metadata>"
                       "<manifest>" + manifest + "</manifest><spine>" + spine + "</spine></package>");
  write_zip(path, entries);
}

// The import and the open, as import_project_cmd does them without the managed states.
double import_and_open(const fs::path& source, const fs::path& dest) {
  auto start = bs::Clock::now();
  auto root = import_service::import_project(source, dest, "Bench", std::nullopt);
  if (!root) {
    std::fprintf(stderr, "import failed: %s\n", root.error().c_str());
    std::exit(1);
  }
  auto opened = project_manager::open_project(dest, std::nullopt);
  if (!opened) {
    std::fprintf(stderr, "open failed: %s\n", opened.error().message().c_str());
    std::exit(1);
  }
  // The time is taken while the opened project is still in scope, so it covers the import and the
  // open but not the closing.
  return bs::seconds_since(start);
}

}  // namespace

int main() {
  bs::silence_logs();
  bs::ScratchFolder scratch("import");
  const fs::path docx = scratch.path() / "manuscript.docx";
  const fs::path epub = scratch.path() / "manuscript.epub";
  write_docx(docx);
  write_epub(epub);
  for (const auto& [label, source] : {std::pair{"docx", docx}, std::pair{"epub", epub}}) {
    // Each format gets a destination of its own, so the second import doesn't meet the first one's
    // project.
    double seconds = import_and_open(source, scratch.path() / (std::string(label) + "-project"));
    std::string note;
    // Pandoc is optional: if it can't be run or exits with an error, only the ratio is lost and
    // the import time is still reported.
    if (auto pandoc = bs::run_process({"pandoc", "-t", "markdown", source.string()}); pandoc && pandoc->exit_code == 0) {
      // The ratio is import time over pandoc time, so 1.5 s against 3 s shows as 0.50x, and a
      // value below 1 means the import and open were faster.
      note = fmt::format("pandoc -t markdown {:.3f} s, ratio {:.2f}x", pandoc->seconds, seconds / pandoc->seconds);
    } else {
      note = "pandoc not installed: no ratio";
    }
    bs::report(fmt::format("import_{}_150k_words_opened", label), seconds, "s", bs::Target{3.0}, note);
  }
  return 0;
}
