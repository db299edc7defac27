// The story bible's commands through the dispatcher: an ODT with a picture becomes a story-bible
// entry that the editor reads with its picture; a new entry, folder and duplicate as the editor
// and the binder then see them; the argument errors, and the refused parent folder.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "test_app.hpp"
#include "velmora/util-io/testing/temp_dir.hpp"

namespace velmora::app {
namespace {

namespace fs = std::filesystem;
using testing::TestApp;

// The fixtures are read from the source tree of the import service, so the tests need that tree at
// the path compiled in.
const fs::path fixtures = fs::path(VELMORA_SOURCE_DIR) / "libs/import-service/tests/fixtures";

// Reads in binary mode so that pictures and archives compare byte for byte. A file that cannot be
// opened gives an empty string, not an error.
std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Commands take file contents as a JSON array of numbers. The loop variable is unsigned char
// because a plain char may be signed: byte 0xE9 must become 233, not -23.
Json byte_array(const std::string& bytes) {
  Json out = Json::array();
  for (unsigned char c : bytes) out.push_back(static_cast<int>(c));
  return out;
}

// An application with a new project already open. The base is built first, then root from its
// temporary folder, and only then can the constructor send the command. It uses EXPECT because
// gtest's ASSERT macros return from the function, which a constructor does not allow.
struct OpenApp : TestApp {
  fs::path root = dir.path() / "Novel.velmora";
  OpenApp() {
    Reply created = call("create_project_cmd", Json{{"path", root.string()}, {"name", "Novel"}, {"language", nullptr}});
    EXPECT_TRUE(created.ok) << created.value.dump();
  }
};

TEST(StoryBibleCommands, AnOdtWithAPictureOpensInTheEditor) {
  OpenApp t;
  Reply r = t.call("import_document_cmd",
                   Json{{"args",
                         {{"bytes", byte_array(slurp(fixtures / "lighthouse-single.odt"))},
                          {"filename", "Lighthouse.odt"},
                          {"entryType", "location"},
                          {"title", "The Lighthouse"},
                          {"parentPath", "StoryBible/Places"}}}});
  ASSERT_TRUE(r.ok) << r.value.dump();
  EXPECT_EQ(r.value["diskPath"], "StoryBible/Places/The Lighthouse.md");
  // The table is named under dropped, while the rest of the text still arrives; dump() also fixes
  // the order of the fields.
  EXPECT_EQ(r.value["report"].dump(), R"({"headings":1,"paragraphs":7,"lists":2,"images":1,"dropped":["table"]})");

  Reply read = t.call("read_document_cmd", Json{{"path", r.value["diskPath"]}});
  ASSERT_TRUE(read.ok) << read.value.dump();
  EXPECT_EQ(read.value["ulid"], r.value["ulid"]);
  EXPECT_EQ(read.value["title"], "The Lighthouse");
  const std::string body = read.value["body"].get<std::string>();
  const std::size_t at = body.find("![](StoryBible/assets/");
  ASSERT_NE(at, std::string::npos) << body;
  // Skips the four characters of the opening "![](" and stops before the closing bracket. With at
  // = 10 and a 23-character path the bracket is at 37, and 37 - 10 - 4 gives 23.
  const std::string asset = body.substr(at + 4, body.find(')', at) - at - 4);
  // The link in the body is relative to the project root, and the stored picture must equal the
  // original byte for byte.
  EXPECT_EQ(slurp(t.root / asset), slurp(fixtures / "lamp.png"));

  Reply list = t.call("list_binder");
  ASSERT_TRUE(list.ok) << list.value.dump();
  bool listed = false;
  for (const Json& node : list.value) listed = listed || node["ulid"] == r.value["ulid"];
  EXPECT_TRUE(listed) << list.value.dump();
}

TEST(StoryBibleCommands, NewEntryFolderAndDuplicate) {
  OpenApp t;
  Reply folder = t.call("create_bible_folder_cmd", Json{{"args", {{"title", "People"}, {"parentPath", nullptr}}}});
  ASSERT_TRUE(folder.ok) << folder.value.dump();
  EXPECT_EQ(folder.value["disk_path"], "StoryBible/People");
  EXPECT_EQ(folder.value["scope"], "bible");
  // The folder's own data lives in this file inside it, so a bare directory would not be enough.
  EXPECT_TRUE(fs::is_regular_file(t.root / "StoryBible/People/.folder.json"));

  Reply entry = t.call("create_story_entry_cmd",
                       Json{{"args", {{"entryType", "note"}, {"title", "Orla"}, {"parentPath", "StoryBible/People"}}}});
  ASSERT_TRUE(entry.ok) << entry.value.dump();
  EXPECT_EQ(entry.value["relPath"], "StoryBible/People/Orla.md");
  Reply read = t.call("read_document_cmd", Json{{"path", entry.value["relPath"]}});
  ASSERT_TRUE(read.ok) << read.value.dump();
  EXPECT_EQ(read.value["ulid"], entry.value["ulid"]);
  // The entry type passed on creation is kept as "type" among the document's extra front matter.
  EXPECT_EQ(read.value["extra"].dump(), R"({"type":"note"})");

  Reply copy = t.call("duplicate_bible_node_cmd",
                      Json{{"srcUlid", entry.value["ulid"]}, {"targetParentPath", "StoryBible/People"}, {"locale", "es"}});
  ASSERT_TRUE(copy.ok) << copy.value.dump();
  // The locale picks the word added to the title, here Copia for Spanish, and the file name
  // follows the title.
  Reply copied = t.call("read_document_cmd", Json{{"path", "StoryBible/People/Orla Copia.md"}});
  ASSERT_TRUE(copied.ok) << copied.value.dump();
  // The duplicate command answers with the new ulid alone, not with an object as the create
  // commands do.
  EXPECT_EQ(copied.value["ulid"], copy.value);
  EXPECT_EQ(copied.value["extra"].dump(), R"({"type":"note"})");

  Reply list = t.call("list_binder");
  ASSERT_TRUE(list.ok) << list.value.dump();
  std::set<std::string> paths;
  for (const Json& node : list.value) paths.insert(node["disk_path"].get<std::string>());
  for (const char* path : {"StoryBible", "StoryBible/People", "StoryBible/People/Orla.md", "StoryBible/People/Orla Copia.md"}) {
    EXPECT_TRUE(paths.contains(path)) << path << " in " << list.value.dump();
  }

  // A manuscript document is made only to serve as a source from the wrong side: the bible's
  // duplicate command must refuse it.
  Reply manuscript = t.call("create_node", Json{{"args", {{"kind", "document"}, {"title", "Chapter"}}}});
  ASSERT_TRUE(manuscript.ok) << manuscript.value.dump();
  Reply across = t.call("duplicate_bible_node_cmd",
                        Json{{"srcUlid", manuscript.value["ulid"]}, {"targetParentPath", nullptr}, {"locale", "en"}});
  EXPECT_EQ(across.value,
            (Json{{"kind", "invalid_input"}, {"message", "Cannot paste a node across the manuscript/story-bible boundary"}}));
  Reply untitled = t.call("create_story_entry_cmd", Json{{"args", {{"entryType", "note"}}}});
  EXPECT_FALSE(untitled.ok);
  // The argument error has to name the missing field; its exact wording is left open.
  EXPECT_NE(untitled.value.dump().find("title"), std::string::npos) << untitled.value.dump();
}

TEST(StoryBibleCommands, Refusals) {
  OpenApp t;
  // The parent path starts with StoryBible/ but climbs two levels, so a check on the prefix alone
  // would accept it.
  Reply outside = t.call("import_document_cmd",
                         Json{{"args",
                               {{"bytes", byte_array("notes")},
                                {"filename", "a.txt"},
                                {"entryType", "note"},
                                {"parentPath", "StoryBible/../../x"}}}});
  EXPECT_EQ(outside.value, (Json{{"kind", "invalid_input"}, {"message", "Cannot create a bible entry outside StoryBible/"}}));

  // 65 fits in a byte and 256 is the first value that does not, so the call must fail and not wrap
  // it to 0.
  Reply bad_byte = t.call("import_document_cmd",
                          Json{{"args", {{"bytes", Json::array({65, 256})}, {"filename", "a.txt"}, {"entryType", "note"}}}});
  EXPECT_FALSE(bad_byte.ok);
  // The empty bytes array is present and well formed, so the error must be about the missing
  // entryType.
  Reply missing = t.call("import_document_cmd", Json{{"args", {{"bytes", Json::array()}, {"filename", "a.txt"}}}});
  EXPECT_FALSE(missing.ok);
  EXPECT_NE(missing.value.dump().find("entryType"), std::string::npos) << missing.value.dump();
}

}  // namespace
}  // namespace velmora::app
