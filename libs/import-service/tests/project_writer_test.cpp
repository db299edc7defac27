/*
 * Runs the project writer against real temporary folders and reads the results back from disk
 * through the stores that would load them later. The first tests pass hand-built nodes to
 * write_imported_project, with one UsedNames carried from call to call so that clashes show. The
 * ImportTask tests drive import_project from a source file to a finished project folder and cover
 * what is left behind when an import is refused or fails. The fixture writes a small HTML source
 * before each of them, and some tests point the source elsewhere.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "velmora/document-io/document.hpp"
#include "velmora/import-service/project_writer.hpp"
#include "velmora/project-model/layout.hpp"
#include "velmora/project-model/settings.hpp"
#include "velmora/util-io/file_system.hpp"
#include "velmora/util-io/testing/temp_dir.hpp"
#include "velmora/util-io/ulid.hpp"
#include "velmora/util-io/utf8.hpp"

namespace velmora::import_service {
namespace {

namespace fs = std::filesystem;
using util_io::testing::TempDir;
using util_io::testing::write_file;

TEST(WriteImportedProject, DocumentsFoldersNamesAndFrontMatter) {
  TempDir dir;
  // The set must outlive the three calls: it is how the document "part one" learns that the folder
  // "Part One" took the name. The match ignores case and counts folders and documents together, so
  // the document becomes "part one 2.md". Names count per folder, so "Part One/Part One.md" needs
  // no number.
  UsedNames used;
  ImportNode part{"Part One", "", {import_document("Part One", "inside"), import_document("What? Why: Now", "q")},
                  ImportNodeKind::folder};
  auto folder = write_imported_project(dir.path(), "", part, used);
  ASSERT_TRUE(folder) << folder.error().text();
  auto clash = write_imported_project(dir.path(), "", import_document("part one", "doc"), used);
  ASSERT_TRUE(clash);
  auto dots = write_imported_project(dir.path(), "", import_document("...", ""), used);
  ASSERT_TRUE(dots);

  EXPECT_EQ(folder->kind, project_model::NodeKind::folder);
  EXPECT_EQ(folder->path, "Part One");
  ASSERT_EQ(folder->children.size(), 2u);
  EXPECT_EQ(folder->children[0].path, "Part One/Part One.md");
  // The question mark and the colon each become a space beside the one already there, hence two
  // spaces. The title in the front matter keeps both marks.
  EXPECT_EQ(folder->children[1].path, "Part One/What  Why  Now.md");
  EXPECT_EQ(clash->path, "part one 2.md");
  // A title of dots alone leaves nothing usable as a file name, so the fallback name is taken
  // while the title stays "...".
  EXPECT_EQ(dots->path, "Untitled.md");
  EXPECT_TRUE(util_io::is_well_formed_ulid(folder->ulid));
  EXPECT_FALSE(fs::exists(dir / "Part One/.folder.json"));

  auto doc = document_io::read_document(dir / "Part One/What  Why  Now.md");
  ASSERT_TRUE(doc);
  // The id in the file and the one in the returned node must agree, since the layout and the
  // document refer to each other by it.
  EXPECT_EQ(doc->meta.id, folder->children[1].ulid);
  EXPECT_EQ(doc->meta.title, "What? Why: Now");
  EXPECT_EQ(doc->body, "q\n");  // the store ends every body with a line feed
  EXPECT_FALSE(doc->meta.synopsis);
  EXPECT_TRUE(doc->meta.keywords.empty());
  EXPECT_EQ(document_io::read_document(dir / "Untitled.md")->meta.title, "...");
}

TEST(WriteImportedProject, LongTitlesGiveFileNamesTheFileSystemTakes) {
  // A paragraph styled as a heading by mistake makes a title of a whole paragraph.
  TempDir dir;
  UsedNames used;
  const std::string latin(300, 'a');
  std::string accented;
  for (int i = 0; i < 200; ++i) accented += "\u00E9";  // two bytes each: 400 bytes
  // The first two titles differ only in their last byte, far past the cut, so they collide once
  // shortened. The accented one makes a cut by bytes able to fall inside a character, which the
  // UTF-8 check below would catch.
  const std::string titles[] = {latin, latin + "b", accented};
  std::vector<std::string> paths;
  for (const std::string& title : titles) {
    auto written = write_imported_project(dir.path(), "", import_document(title, "words"), used);
    ASSERT_TRUE(written) << written.error().text();
    paths.push_back(written->path);
    // Drops the three bytes of ".md".
    const std::string stem = written->path.substr(0, written->path.size() - 3);
    EXPECT_TRUE(written->path.ends_with(".md"));
    EXPECT_LE(written->path.size(), 255u);
    EXPECT_TRUE(util_io::is_valid_utf8(written->path)) << written->path;
    // A clash adds a space and a number to the stem. The titles hold no space, so cutting at the
    // first one leaves just the part taken from the title; with no space, find gives npos and the
    // whole stem is compared.
    EXPECT_TRUE(title.starts_with(stem.substr(0, stem.find(' ')))) << written->path;
    auto doc = document_io::read_document(dir / written->path);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->meta.title, title);
    EXPECT_EQ(doc->body, "words\n");
  }
  EXPECT_NE(paths[0], paths[1]);  // the same after the cut, still two files
}

struct ImportTask : ::testing::Test {
  TempDir dir;
  // Built from dir, so it must stay declared after it: members are initialised in the order of
  // declaration.
  fs::path source = dir / "Novel.html";
  void SetUp() override { write_file(source, "<h1>One</h1><p>first</p><h1>Two</h1><p>second</p>"); }
};

TEST_F(ImportTask, CreatesLaysOutAndIndexesTheProject) {
  // Neither "deep" nor "new" exists yet; the import has to make the missing parents as well.
  fs::path dest = dir / "deep/new/Novel.velmora";
  auto root = import_project(source, dest, "My Novel", std::string("es"));
  ASSERT_TRUE(root) << root.error();
  EXPECT_EQ(*root, dest.string());
  auto settings = project_model::load_settings(dest);
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->name, "My Novel");
  EXPECT_EQ(settings->default_language, "es");
  auto layout = project_model::load_layout(dest);
  ASSERT_TRUE(layout);
  ASSERT_EQ(layout->nodes.size(), 2u);
  EXPECT_EQ(layout->nodes[0].path, "One.md");
  EXPECT_EQ(layout->nodes[1].path, "Two.md");
  EXPECT_EQ(layout->labels, project_model::default_labels());
  EXPECT_TRUE(fs::exists(dest / ".velmora/index.sqlite"));
  EXPECT_TRUE(fs::exists(dest / "Trash"));
  EXPECT_EQ(document_io::read_document(dest / "Two.md")->body, "second\n");

  auto unset = import_project(source, dir / "NoLang", "x", std::string(""));
  ASSERT_TRUE(unset);
  EXPECT_EQ(project_model::load_settings(dir / "NoLang")->default_language, "en");  // the store's default
}

TEST_F(ImportTask, RefusesADestinationThatHoldsFiles) {
  fs::path dest = dir / "Existing";
  write_file(dest / "notes.md", "keep me");
  auto refused = import_project(source, dest, "x", std::nullopt);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Destination folder is not empty: " + dest.string());
  EXPECT_EQ(util_io::testing::read_file(dest / "notes.md"), "keep me");
  // The refusal comes before anything is written, so the folder holds no trace of a project.
  EXPECT_FALSE(fs::exists(dest / "settings.json"));

  // A folder that exists but is empty is accepted as a destination.
  fs::create_directories(dir / "Empty");
  EXPECT_TRUE(import_project(source, dir / "Empty", "x", std::nullopt));
}

TEST_F(ImportTask, AFailedImportRemovesWhatItCreated) {
  // Folders nested past the longest path the system takes: the write fails after the project
  // exists.
  source = dir / "Deep.scriv";
  std::string binder = "<ScrivenerProject><Binder>";
  // Thirty names of 180 bytes make 5400 bytes of path, while each single name stays well under
  // 255, so only the full path can be too long.
  for (int i = 0; i < 30; ++i) {
    binder += "<BinderItem UUID=\"f" + std::to_string(i) + "\" Type=\"Folder\"><Title>" + std::string(180, 'a') +
              "</Title><Children>";
  }
  binder += "<BinderItem UUID=\"t\" Type=\"Text\"><Title>ok</Title></BinderItem>";
  for (int i = 0; i < 30; ++i) binder += "</Children></BinderItem>";
  write_file(source / "Deep.scrivx", binder + "</Binder></ScrivenerProject>");
  fs::path dest = dir / "made/Novel";
  auto failed = import_project(source, dest, "x", std::nullopt);
  ASSERT_FALSE(failed);
  // Both prefixes are accepted because the test does not fix which step meets the limit first.
  EXPECT_TRUE(failed.error().starts_with("assemble error: ") || failed.error().starts_with("I/O error: ")) << failed.error();
  // The parent "made" came from the import too, so it has to go along with the project inside it.
  EXPECT_FALSE(fs::exists(dir / "made"));

  fs::create_directories(dir / "Empty");
  EXPECT_FALSE(import_project(source, dir / "Empty", "x", std::nullopt));
  // A folder that was there before the import is emptied again but not removed.
  EXPECT_TRUE(fs::exists(dir / "Empty"));
  EXPECT_TRUE(fs::is_empty(dir / "Empty"));
}

// The new project's folder entries reach the disk as its files do: each folder the import made,
// and the one that holds the outermost, is flushed once the last entry is in it, and only once.
TEST_F(ImportTask, FlushesEveryFolderItMadeOnce) {
  // Records which folders are flushed while the real calls still run. fsync_dir gets only a
  // descriptor, so open_dir notes the path behind each one.
  struct Flushes : util_io::PosixFileSystem {
    std::map<int, fs::path> open;
    std::vector<std::string> flushed;
    std::expected<int, std::error_code> open_dir(const fs::path& path) override {
      auto fd = PosixFileSystem::open_dir(path);
      // The system hands out closed descriptor numbers again, so a later open must overwrite the
      // older path.
      if (fd) open[*fd] = path;
      return fd;
    }
    std::error_code fsync_dir(int fd) override {
      flushed.push_back(open[fd].lexically_normal().string());
      return PosixFileSystem::fsync_dir(fd);
    }
  } flushes;
  source = dir / "Book.scriv";
  write_file(source / "Book.scrivx",
             "<ScrivenerProject><Binder><BinderItem UUID=\"p\" Type=\"Folder\"><Title>Part</Title><Children>"
             "<BinderItem UUID=\"a\" Type=\"Text\"><Title>a</Title></BinderItem>"
             "<BinderItem UUID=\"s\" Type=\"Folder\"><Title>Sub</Title><Children>"
             "<BinderItem UUID=\"b\" Type=\"Text\"><Title>b</Title></BinderItem></Children></BinderItem>"
             "</Children></BinderItem></Binder></ScrivenerProject>");
  const fs::path dest = dir / "made/Novel";
  ASSERT_TRUE(import_project(source, dest, "x", std::nullopt, flushes));
  std::vector<std::string> expected;
  for (const fs::path& p : {dir.path(), dir / "made", dest, dest / "Part", dest / "Part/Sub"}) {
    expected.push_back(p.lexically_normal().string());
  }
  // The order of the flushes is left open, but sorted lists keep duplicates, so a folder flushed
  // twice fails the comparison.
  std::sort(flushes.flushed.begin(), flushes.flushed.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(flushes.flushed, expected);
}

TEST_F(ImportTask, AnUnsupportedSourceWritesNothing) {
  write_file(dir / "notes.rtf", "{\\rtf1 x}");
  // The format is settled before the destination is made, so "Out" never appears.
  auto failed = import_project(dir / "notes.rtf", dir / "Out", "x", std::nullopt);
  EXPECT_EQ(failed.error(), "unsupported or unrecognised file format");
  EXPECT_FALSE(fs::exists(dir / "Out"));
}

}  // namespace
}  // namespace velmora::import_service
