// The import commands through the application's dispatcher: detection, every error row, and a
// DOCX imported and opened with its chapters in the binder.
#include <gtest/gtest.h>

#include "test_app.hpp"
#include "velmora/util-io/testing/temp_dir.hpp"

namespace velmora::app {
namespace {

namespace fs = std::filesystem;
using testing::TestApp;
using util_io::testing::write_file;

// The documents are read from the import library's own test folder, so a change to a fixture there
// also changes the names, counts and titles expected here.
const fs::path fixtures = fs::path(VELMORA_SOURCE_DIR) / "libs/import-service/tests/fixtures";

// Builds the whole error value, so a comparison with it checks both keys at once and fails if a
// reply carries anything more.
Json error(std::string kind, std::string message) { return Json{{"kind", kind}, {"message", message}}; }

TEST(ImportCommands, DetectAnswersFormatNameAndCount) {
  TestApp t;
  Reply docx = t.call("import_detect_cmd", {{"sourcePath", (fixtures / "lighthouse.docx").string()}});
  ASSERT_TRUE(docx.ok) << docx.value.dump();
  // Comparing the dumped text pins the order of the keys as well as their values. The DOCX is
  // offered under its file name without the extension, while the EPUB below gets a name that
  // differs from its file name.
  EXPECT_EQ(docx.value.dump(), R"({"format":"docx","suggestedName":"lighthouse","nodeCount":3})");
  Reply epub = t.call("import_detect_cmd", {{"sourcePath", (fixtures / "lighthouse.epub").string()}});
  ASSERT_TRUE(epub.ok) << epub.value.dump();
  EXPECT_EQ(epub.value.dump(), R"({"format":"epub","suggestedName":"The Lighthouse","nodeCount":3})");
}

TEST(ImportCommands, ErrorRows) {
  TestApp t;
  write_file(t.dir / "notes.rtf", "{\\rtf1 x}");
  write_file(t.dir / "empty.epub", "not a zip");
  Reply detect = t.call("import_detect_cmd", {{"sourcePath", (t.dir / "notes.rtf").string()}});
  // Detection and import word the refusal of the same RTF file differently, so each text is
  // checked separately.
  EXPECT_EQ(detect.value, error("invalid_input", "unsupported file format"));
  Reply import = t.call("import_project_cmd", {{"sourcePath", (t.dir / "notes.rtf").string()},
                                               {"destPath", (t.dir / "Out").string()}, {"name", "x"}, {"language", nullptr}});
  EXPECT_EQ(import.value, error("invalid_input", "unsupported or unrecognised file format"));
  // A refused import must not leave a destination folder behind.
  EXPECT_FALSE(fs::exists(t.dir / "Out"));
  Reply bad = t.call("import_detect_cmd", {{"sourcePath", (t.dir / "empty.epub").string()}});
  // Stops here on success, because the next lines read the value as an error object.
  ASSERT_FALSE(bad.ok);
  EXPECT_EQ(bad.value["kind"], "invalid_input");
  // Just the prefix is fixed; the detail after it may vary.
  EXPECT_TRUE(bad.value["message"].get<std::string>().starts_with("parse error: ")) << bad.value.dump();

  // One file is enough to make the destination count as not empty.
  write_file(t.dir / "Full" / "keep.md", "mine");
  Reply full = t.call("import_project_cmd", {{"sourcePath", (fixtures / "lighthouse.docx").string()},
                                             {"destPath", (t.dir / "Full").string()}, {"name", "x"}, {"language", "en"}});
  EXPECT_EQ(full.value, error("invalid_input", "Destination folder is not empty: " + (t.dir / "Full").string()));
}

TEST(ImportCommands, ImportADocxAndSeeItsChaptersInTheBinder) {
  TestApp t;
  fs::path dest = t.dir / "Projects" / "Lighthouse";
  Reply r = t.call("import_project_cmd", {{"sourcePath", (fixtures / "lighthouse.docx").string()},
                                          {"destPath", dest.string()}, {"name", "The Lighthouse"}, {"language", "es"}});
  ASSERT_TRUE(r.ok) << r.value.dump();
  EXPECT_EQ(r.value, (Json{{"root", dest.string()}, {"name", "The Lighthouse"}}));
  // No open command is sent before this call, so the listing works because the import itself
  // opened the project.
  Reply list = t.call("list_binder");
  ASSERT_TRUE(list.ok) << list.value.dump();
  std::vector<std::string> titles;
  for (const Json& node : list.value) titles.push_back(node["title"].get<std::string>());
  // The order matters as well as the titles, and the three entries agree with the nodeCount of 3
  // that detection gives for the same DOCX.
  EXPECT_EQ(titles, (std::vector<std::string>{"The Lighthouse", "Arrival", "Departure"})) << list.value.dump();
  // The open moved the index into the per-machine cache.
  EXPECT_FALSE(fs::exists(dest / ".velmora" / "index.sqlite"));
}

}  // namespace
}  // namespace velmora::app
