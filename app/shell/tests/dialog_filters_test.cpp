/*
 * Tests the conversion of the interface's JSON file filters into named glob patterns for a file
 * dialog. The first test runs the patterns through fnmatch against real-looking names, so it
 * checks what they select as well as how they are spelled; the second covers malformed entries and
 * the fallback name.
 */
#include "velmora/shell/dialog_filters.hpp"

#include <fnmatch.h>
#include <gtest/gtest.h>

namespace velmora::shell {
namespace {

using app::Json;

// With flags 0 fnmatch is case-sensitive, so a match on "DOCX" can come only from the bracket
// pairs in the pattern. It returns 0 for a match.
bool matches(const FileFilter& f, const char* name) {
  for (const auto& p : f.patterns) {
    if (fnmatch(p.c_str(), name, 0) == 0) return true;
  }
  return false;
}

TEST(DialogFilters, TheInterfacesFiltersBecomeCaseBlindGlobs) {
  auto filters = dialog_filters(Json::parse(R"({"title": "Choose a file", "filters": [
      {"name": "Manuscripts", "extensions": ["docx", "epub", "html", "htm"]},
      {"name": "Documents", "extensions": ["md", "txt", "html", "odt", "docx", "rtf"]}]})"));
  // Asserted, since the lines below index both filters.
  ASSERT_EQ(filters.size(), 2u);
  EXPECT_EQ(filters[0].name, "Manuscripts");
  EXPECT_EQ(filters[0].patterns,
            (std::vector<std::string>{"*.[dD][oO][cC][xX]", "*.[eE][pP][uU][bB]", "*.[hH][tT][mM][lL]", "*.[hH][tT][mM]"}));
  struct Case {
    const char* name;
    bool manuscript;
    bool document;
  };
  // "docx" has no dot and "archive.docx.zip" ends in something else, so neither may match; the
  // pattern is tied to the end of the name.
  for (const Case& c : std::initializer_list<Case>{{"Lighthouse.docx", true, true},
                                                  {"LIGHTHOUSE.DOCX", true, true},
                                                  {"book.epub", true, false},
                                                  {"page.HTM", true, false},
                                                  {"notes.md", false, true},
                                                  {"Harbour.Odt", false, true},
                                                  {"old.rtf", false, true},
                                                  {"notes.txt", false, true},
                                                  {"docx", false, false},
                                                  {"archive.docx.zip", false, false},
                                                  {"photo.png", false, false}}) {
    EXPECT_EQ(matches(filters[0], c.name), c.manuscript) << c.name;
    EXPECT_EQ(matches(filters[1], c.name), c.document) << c.name;
  }
}

TEST(DialogFilters, MalformedEntriesAreLeftOutAndANamelessFilterIsNamedAfterItsExtensions) {
  EXPECT_TRUE(dialog_filters(Json::parse(R"({"title": "x"})")).empty());
  EXPECT_TRUE(dialog_filters(Json::parse(R"({"filters": "docx"})")).empty());
  // The first three entries vanish: a number, a filter without extensions, and one whose
  // extensions are all unusable. In the last, a leading "." or "*." is dropped before the pattern
  // is built, "x?" is discarded, and the name is joined from the three that remain.
  auto filters = dialog_filters(Json::parse(R"({"filters": [
      7, {"name": "none"}, {"name": "bad", "extensions": ["", "*", "a/b", "[ab]", 3]},
      {"extensions": [".velm", "*.zip", "tar.gz", "x?"]}]})"));
  ASSERT_EQ(filters.size(), 1u);
  EXPECT_EQ(filters[0].name, "*.velm, *.zip, *.tar.gz");
  EXPECT_EQ(filters[0].patterns, (std::vector<std::string>{"*.[vV][eE][lL][mM]", "*.[zZ][iI][pP]", "*.[tT][aA][rR].[gG][zZ]"}));
  // A digit has no case and stays outside brackets.
  EXPECT_EQ(extension_pattern("Mp3"), "*.[mM][pP]3");
}

}  // namespace
}  // namespace velmora::shell
