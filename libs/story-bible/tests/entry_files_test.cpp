// The file rules of a new entry and of an imported document's pictures, on real folders.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <set>
#include <sstream>

#include "velmora/story-bible/entry_files.hpp"
#include "velmora/util-io/testing/temp_dir.hpp"

namespace velmora::story_bible {
namespace {

namespace fs = std::filesystem;

// Empty components are dropped, but a "." or ".." is refused wherever it stands, even in
// "StoryBible/Places/..", which would still end inside the folder.
TEST(EntryParentFolder, ResolvesAndRefuses) {
  struct Case {
    std::optional<std::string> parent;
    std::string result;  // the folder, or "REFUSED"
  } cases[] = {
      {std::nullopt, "StoryBible"},
      {"", "StoryBible"},
      {"  ", "StoryBible"},
      {"StoryBible", "StoryBible"},
      {"/StoryBible/Places/", "StoryBible/Places"},
      {"StoryBible\\Places\\Ports", "StoryBible/Places/Ports"},
      {"StoryBible//Places", "StoryBible/Places"},
      {"StoryBible/../../x", "REFUSED"},
      {"StoryBible/./Places", "REFUSED"},
      {"StoryBible/Places/..", "REFUSED"},
      {"..\\StoryBible", "REFUSED"},
      {"//etc/StoryBible", "REFUSED"},
      {"Manuscript", "REFUSED"},
      {"StoryBibleX/a", "REFUSED"},
      {"storybible", "REFUSED"},
  };
  for (const Case& c : cases) {
    auto got = entry_parent_folder(c.parent);
    // Only the expected refusal text is mapped to "REFUSED"; any other error would appear as
    // itself and fail the comparison.
    EXPECT_EQ(got ? *got : (got.error() == kOutsideBible ? "REFUSED" : got.error()), c.result) << c.parent.value_or("<none>");
  }
}

TEST(EntryFileName, TakesTheFirstFreeName) {
  std::set<std::string> taken;
  // Captures the set by reference, so each later change to taken alters the answers without a new
  // callback.
  auto is_taken = [&](const std::string& name) { return taken.contains(name); };
  // The colon and the question mark each become "-", while the space stays.
  EXPECT_EQ(entry_file_name("Orla: keeper?", is_taken), "Orla- keeper-.md");
  taken = {"Orla.md", "Orla-2.md"};
  EXPECT_EQ(entry_file_name("Orla", is_taken), "Orla-3.md");
  taken.clear();
  // Fills every numbered name that is tried, so together with "Orla.md" only the ULID name is
  // left.
  for (int n = 2; n <= 9999; ++n) taken.insert("Orla-" + std::to_string(n) + ".md");
  taken.insert("Orla.md");
  const std::string last = entry_file_name("Orla", is_taken);
  // A ULID has 26 characters and ".md" adds 3, which gives the 29 expected below as well.
  EXPECT_EQ(last.size(), 26u + 3u) << last;  // a new ULID
  // Neither ".." nor an empty title gives a storable name, so these reach the ULID although "Orla"
  // names are all that is taken.
  EXPECT_EQ(entry_file_name("..", is_taken).size(), 29u);
  EXPECT_EQ(entry_file_name("", is_taken).size(), 29u);
}

TEST(ImportTitle, StemOfTheFileName) {
  // Only the last dot of the last component counts: the dot in "dir.x/plain" belongs to the
  // folder, and the one in ".hidden" comes first and so starts no extension.
  for (auto [filename, title] : std::vector<std::pair<std::string, std::string>>{
           {"Notes/world.notes.md", "world.notes"},
           {"notes.final.docx", "notes.final"},
           {".hidden", ".hidden"},
           {"README", "README"},
           {"dir.x/plain", "plain"},
           {"a.", "a"}}) {
    EXPECT_EQ(import_title(filename), title) << filename;
  }
}

// Reads in binary mode so that picture bytes compare unchanged. A file that cannot be opened gives
// an empty string, which fails against the non-empty data used here.
std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(ImportAssets, WrittenUnderNewNamesAndTokensReplaced) {
  util_io::testing::TempDir dir;
  const fs::path root = dir.path();
  EXPECT_TRUE(write_import_assets(root, {})->empty());
  EXPECT_FALSE(fs::exists(root / "StoryBible"));  // no pictures, no assets folder

  // The first picture holds a zero byte, so its length of 6 is given explicitly; a plain literal
  // would end at that byte. The third has an extension that cannot be stored and must come out as
  // "bin".
  std::vector<import_service::ExtractedImage> images{
      {"placeholder:0\u27E7", std::string("\x89PNG\0a", 6), "png"},
      {"placeholder:1\u27E7", "jpeg", "jpg"},
      {"placeholder:2\u27E7", "odd", "../x"},
  };
  auto stored = write_import_assets(root, images);
  ASSERT_TRUE(stored) << stored.error();
  ASSERT_EQ(stored->size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    const StoredAsset& asset = (*stored)[i];
    EXPECT_EQ(asset.token, images[i].token);
    ASSERT_TRUE(asset.rel_path.starts_with("StoryBible/assets/")) << asset.rel_path;
    // Resolving the path against the root shows that it is relative to the project and leads to
    // the right picture's bytes.
    EXPECT_EQ(slurp(root / asset.rel_path), images[i].data);
  }
  EXPECT_TRUE((*stored)[0].rel_path.ends_with(".png"));
  EXPECT_TRUE((*stored)[2].rel_path.ends_with(".bin"));
  EXPECT_NE((*stored)[0].rel_path, (*stored)[1].rel_path);
  std::size_t files = 0;
  for (const auto& entry : fs::directory_iterator(root / "StoryBible/assets")) {
    (void)entry;
    ++files;  // no temporary left behind
  }
  EXPECT_EQ(files, 3u);

  // The first token stands in the text twice, so replacing only its first occurrence would fail.
  const std::string md = "![](placeholder:0\u27E7) ![](placeholder:1\u27E7) again ![](placeholder:0\u27E7)";
  EXPECT_EQ(replace_asset_tokens(md, *stored), "![](" + (*stored)[0].rel_path + ") ![](" + (*stored)[1].rel_path +
                                                   ") again ![](" + (*stored)[0].rel_path + ")");
}

TEST(ImportAssets, FailureCarriesTheSystemText) {
  util_io::testing::TempDir dir;
  const fs::path root = dir.path();
  // A regular file takes the folder's name, so creating the assets folder below it must fail
  // before any picture is written. The temporary stream closes at the end of this statement, so
  // the file is in place for the call.
  std::ofstream(root / "StoryBible") << "a file where the folder should be";
  auto stored = write_import_assets(root, {{"placeholder:0\u27E7", "x", "png"}});
  ASSERT_FALSE(stored);
  EXPECT_EQ(stored.error(), std::make_error_code(std::errc::not_a_directory).message());
}

}  // namespace
}  // namespace velmora::story_bible
