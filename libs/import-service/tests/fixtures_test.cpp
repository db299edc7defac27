// The readers on files written by other programs (pandoc), with the exact Markdown they give.
#include <gtest/gtest.h>

#include "velmora/import-service/import_source.hpp"

namespace velmora::import_service {
namespace {

const std::filesystem::path fixtures = std::filesystem::path(VELMORA_SOURCE_DIR) / "libs/import-service/tests/fixtures";

std::string dump(const std::vector<ImportNode>& nodes, int depth = 0) {
  std::string out;
  for (const ImportNode& n : nodes) {
    out += std::string(static_cast<std::size_t>(depth) * 2, ' ') + (n.kind == ImportNodeKind::folder ? "[" : "<") +
           n.title + (n.kind == ImportNodeKind::folder ? "]" : ">") + "\n";
    if (!n.body.empty()) out += n.body + "\n";
    out += dump(n.children, depth + 1);
  }
  return out;
}

TEST(Fixtures, PandocDocx) {
  auto project = import_source(fixtures / "lighthouse.docx");
  ASSERT_TRUE(project) << project.error().text();
  EXPECT_EQ(project->name, "lighthouse");
  EXPECT_EQ(dump(project->nodes),
            "<The Lighthouse>\n<Arrival>\nThe keeper\u2019s **lamp** went *out* at dusk.\n\n## Night\n\nShe waited \u2014 and *then* ***ran***.\n<Departure>\nMorning came & the boat left.\n");
}

TEST(Fixtures, PandocEpub) {
  auto project = import_source(fixtures / "lighthouse.epub");
  ASSERT_TRUE(project) << project.error().text();
  EXPECT_EQ(project->name, "The Lighthouse");
  EXPECT_EQ(dump(project->nodes),
            "<The Lighthouse>\n<Arrival>\nThe keeper\u2019s **lamp** went *out* at dusk.\n\n## Night\n\nShe waited \u2014 and *then* ***ran***.\n<Departure>\nMorning came & the boat left.\n");
}

// Written by Calibre 6.13 (ebook-convert lighthouse.html lighthouse-calibre.epub --cover lamp.png
// --title "The Lighthouse" --authors "Ed Keeper" --language en) from a page with two "Chapter"
// headings, a subheading, entities and a class-styled paragraph. Calibre splits the page at its
// chapters and at the subheading, puts its cover page first in the spine and writes class
// attributes everywhere. The cover page, a picture only, makes no document; each split part is
// one, named by its first heading. The aside's italics come from its class in stylesheet.css;
// the headings' bold classes add nothing to a heading.
TEST(Fixtures, CalibreEpub) {
  auto project = import_source(fixtures / "lighthouse-calibre.epub");
  ASSERT_TRUE(project) << project.error().text();
  EXPECT_EQ(project->name, "The Lighthouse");
  EXPECT_EQ(dump(project->nodes),
            "<Chapter 1: Arrival>\nThe keeper\u2019s **lamp** went *out* at dusk \u2014 Fish & chips.\n"
            "<Night>\nShe waited \u2014 and *then* ***ran***.\n\n*A styled aside.*\n"
            "<Chapter 2: Departure>\nMorning came & the boat left.\n\n- one\n\n- two\n");
}

// Written by Calibre 6.13 from a DOCX that LibreOffice made of keeper-css.fodt (soffice --headless
// --convert-to docx; ebook-convert keeper-css.docx keeper-css.epub --title "The Keeper" --authors
// "Ed Keeper" --language en --no-default-epub-cover): italic, bold and bold italic runs, a
// paragraph style in italics and a run set upright inside it. Calibre gives the runs as <i>, <b>
// and <span class="text_">, the italic paragraph as <p class="block_1">, and splits the italics
// round the upright run.
TEST(Fixtures, CalibreEpubFromDocxWithClassStyles) {
  auto project = import_source(fixtures / "keeper-css.epub");
  ASSERT_TRUE(project) << project.error().text();
  EXPECT_EQ(project->name, "The Keeper");
  EXPECT_EQ(dump(project->nodes),
            "<Chapter 1>\nThe keeper saw the *lamp* go **out** and ***ran***.\n\n*Dear keeper, the sea is calm.*\n\n"
            "*Come home, wrote* Mara *at the end.*\n\nMorning came.\n");
}

// Written by LibreOffice from lighthouse-tracked.fodt (soffice --headless --convert-to docx):
// a tracked deletion and insertion and a footnote. The insertion's text reads as part of the
// text, the deleted text and the footnote's body do not.
TEST(Fixtures, LibreOfficeDocxWithTrackedChangesAndFootnote) {
  auto project = import_source(fixtures / "lighthouse-tracked.docx");
  ASSERT_TRUE(project) << project.error().text();
  EXPECT_EQ(project->name, "lighthouse-tracked");
  EXPECT_EQ(dump(project->nodes),
            "<Arrival>\nThe keeper lit the **lamp** at dusk.\n\nIt was a calm *night*.\n\n## The lamp room\n\n"
            "Brass and glass.\n<Departure>\nShe left at dawn.\n");
}

// Entities, a bare ampersand and broken nesting keep every chapter whole.
TEST(Fixtures, BrokenHtml) {
  auto project = import_source(fixtures / "broken.html");
  ASSERT_TRUE(project) << project.error().text();
  EXPECT_EQ(dump(project->nodes),
            "<Caf\u00E9 & Bar>\nFish & chips \u2014 **bold** ***both*** *italic* end.\n\nUnclosed paragraph with \u2026 and "
            "\u201Cquotes\u201D\n\nIn a div still\n<Second>\n- one\n\n- two\n\n---\n\nAfter the rule\nnext line\n");
}

}  // namespace
}  // namespace velmora::import_service
