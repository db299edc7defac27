// Importing one document into the story bible on a real project: the entry's file, node, index
// row and pictures, the refusals of the parent folder and the order of the failures.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "binder_fixture.hpp"
#include "velmora/command-api/json_bridge.hpp"
#include "velmora/command-api/story_bible_ops.hpp"
#include "velmora/document-io/document.hpp"

namespace velmora::command_api {
namespace {

using testing::BinderProject;
namespace fs = std::filesystem;
namespace bm = binder_model;

const fs::path fixtures = fs::path(VELMORA_SOURCE_DIR) / "libs/import-service/tests/fixtures";

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<fs::path> assets(const BinderProject& project) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(project.abs("StoryBible/assets"), ec)) out.push_back(entry.path());
  return out;
}

constexpr const char* kPngHtml = "<h1>Port</h1><p>A harbour.</p><img src=\"data:image/png;base64,iVBORw0KGgo=\">";

TEST(ImportDocument, OdtWithPictureBecomesAnEntry) {
  BinderProject project;
  const std::string bible = project.add(bm::NodeKind::folder, "StoryBible");
  const std::string places = project.add(bm::NodeKind::folder, "Places", bible);

  ImportDocumentArgs args{slurp(fixtures / "lighthouse-single.odt"), "/home/me/Lighthouse.odt", "location",
                          std::nullopt, "StoryBible/Places"};
  auto reply = import_document(args, project.binder, project.search);
  ASSERT_TRUE(reply) << reply.error().message;
  EXPECT_EQ(reply->entry.disk_path, "StoryBible/Places/Lighthouse.md");
  EXPECT_EQ(reply->counts, (import_service::BlockCounts{1, 7, 2, 1}));
  EXPECT_EQ(reply->dropped, (std::vector<std::string>{"table"}));

  const auto stored = assets(project);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(slurp(stored[0]), slurp(fixtures / "lamp.png"));
  EXPECT_EQ(stored[0].extension(), ".png");

  auto doc = document_io::read_document(project.abs(reply->entry.disk_path));
  ASSERT_TRUE(doc) << doc.error().message();
  EXPECT_EQ(doc->meta.id, reply->entry.ulid);
  EXPECT_EQ(doc->meta.title, "Lighthouse");
  ASSERT_TRUE(doc->meta.extra.contains("type"));
  EXPECT_EQ(std::get<std::string>(doc->meta.extra.at("type").data), "location");
  const std::string link = "![](StoryBible/assets/" + stored[0].filename().string() + ")";
  EXPECT_NE(doc->body.find(link), std::string::npos) << doc->body;
  EXPECT_EQ(doc->body.find("placeholder:"), std::string::npos);

  const bm::BinderNode node = project.node(reply->entry.ulid);
  EXPECT_EQ(node.parent_ulid, places);
  EXPECT_NE(project.layout_text().find(reply->entry.ulid), std::string::npos);
  auto row = project.row(reply->entry.ulid);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->disk_path, "StoryBible/Places/Lighthouse.md");
  EXPECT_EQ(row->scope, "bible");
  EXPECT_EQ(row->parent_ulid, places);

  EXPECT_EQ(to_json(*reply).dump(),
            R"({"ulid":")" + reply->entry.ulid +
                R"(","diskPath":"StoryBible/Places/Lighthouse.md","report":{"headings":1,"paragraphs":7,"lists":2,"images":1,"dropped":["table"]}})");
}

TEST(ImportDocument, FoldersAreMadeAndNamesKeptFree) {
  BinderProject project;
  ImportDocumentArgs args{"Plain notes.", "Notes/world.notes.md", "note", std::nullopt, std::nullopt};
  auto first = import_document(args, project.binder, project.search);
  ASSERT_TRUE(first) << first.error().message;
  EXPECT_EQ(first->entry.disk_path, "StoryBible/world.notes.md");
  EXPECT_FALSE(fs::exists(project.abs("StoryBible/assets")));  // no pictures, no assets folder
  auto second = import_document(args, project.binder, project.search);
  ASSERT_TRUE(second) << second.error().message;
  EXPECT_EQ(second->entry.disk_path, "StoryBible/world.notes-2.md");
  // The body goes to the document writer as it is; the file format ends it with a newline.
  EXPECT_EQ(document_io::read_document(project.abs(second->entry.disk_path))->body, "Plain notes.\n");

  args.parent_path = "\\StoryBible\\Places\\Ports\\";
  args.title = "Harbour";
  auto deep = import_document(args, project.binder, project.search);
  ASSERT_TRUE(deep) << deep.error().message;
  EXPECT_EQ(deep->entry.disk_path, "StoryBible/Places/Ports/Harbour.md");
  const bm::BinderNode node = project.node(deep->entry.ulid);
  ASSERT_TRUE(node.parent_ulid);
  EXPECT_EQ(project.node(*node.parent_ulid).title, "Ports");
  auto row = project.row(deep->entry.ulid);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->parent_ulid, node.parent_ulid);
}

TEST(ImportDocument, FailuresInOrder) {
  struct Case {
    std::string bytes, filename;
    std::optional<std::string> parent;
    ErrorKind kind;
    std::string message;
    std::size_t assets_left;  // pictures written before the failure stay
  } cases[] = {
      {"x", "book.epub", std::nullopt, ErrorKind::invalid_input, "unsupported file format: .epub", 0},
      {"   ", "a.txt", std::nullopt, ErrorKind::invalid_input,
       "the document contains no content that could be imported", 0},
      {kPngHtml, "a.html", "StoryBible/../../x", ErrorKind::invalid_input,
       "Cannot create a bible entry outside StoryBible/", 1},
      {kPngHtml, "a.html", "Manuscript", ErrorKind::invalid_input, "Cannot create a bible entry outside StoryBible/", 1},
      {kPngHtml, "a.html", "/etc", ErrorKind::invalid_input, "Cannot create a bible entry outside StoryBible/", 1},
  };
  for (const Case& c : cases) {
    BinderProject project;
    auto reply = import_document(ImportDocumentArgs{c.bytes, c.filename, "note", std::nullopt, c.parent},
                                 project.binder, project.search);
    ASSERT_FALSE(reply) << c.filename;
    EXPECT_EQ(reply.error().kind, c.kind);
    EXPECT_EQ(reply.error().message, c.message);
    EXPECT_EQ(assets(project).size(), c.assets_left) << c.message;
    EXPECT_FALSE(fs::exists(project.abs("x")));
  }

  BinderProject closed;
  closed.binder.project.lock_ignoring_poison()->reset();
  auto none = import_document(ImportDocumentArgs{"text", "a.txt", "note", {}, {}}, closed.binder, closed.search);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().kind, ErrorKind::invalid_input);
  EXPECT_EQ(none.error().message, "no project open");

  BinderProject poisoned;
  poisoned.binder.project.poison_for_test();
  auto poison = import_document(ImportDocumentArgs{"text", "a.txt", "note", {}, {}}, poisoned.binder, poisoned.search);
  ASSERT_FALSE(poison);
  EXPECT_EQ(poison.error().kind, ErrorKind::internal);
  EXPECT_EQ(poison.error().message, "internal state lock poisoned");
}

TEST(CreateEntryInner, IndexFailureIsOnlyLogged) {
  BinderProject project(false);  // no index open
  auto entry = create_entry_inner(project.binder, project.search, "character", "Orla", std::nullopt, {}, "Keeper.\n");
  ASSERT_TRUE(entry) << entry.error().message;
  EXPECT_EQ(entry->disk_path, "StoryBible/Orla.md");
  EXPECT_TRUE(fs::exists(project.abs("StoryBible/Orla.md")));
}

}  // namespace
}  // namespace velmora::command_api
