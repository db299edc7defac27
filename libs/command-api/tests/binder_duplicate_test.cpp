/*
 * Checks how nodes are copied, from choosing a free name to undoing a copy that fails halfway.
 * duplicate_node picks the name and applies the refusals, while duplicate_subtree is also called
 * directly with a fixed name, a scope and a target given as a path. After a copy the tests compare
 * four places that must agree: the tree, the files, the index rows and the comment stores. Sources
 * are built with BinderProject, so their ULIDs are known and can be checked against those of the
 * copies.
 */
#include <gtest/gtest.h>

#include <set>

#include <nlohmann/json.hpp>

#include "binder_fixture.hpp"
#include "velmora/command-api/binder_names.hpp"
#include "velmora/command-api/comments.hpp"
#include "velmora/command-api/duplicate.hpp"
#include "velmora/project-model/folder_meta.hpp"

namespace velmora::command_api {
namespace {

using testing::BinderProject;
using testing::read_file;
using testing::write_file;
namespace bm = binder_model;
namespace fs = std::filesystem;

TEST(UniqueCopyName, numbers_copies_in_the_interface_language) {
  BinderProject project;
  // This file stays for the whole test, so in every table row the plain document name is already
  // taken and a suffix is needed.
  write_file(project.abs("Chapter 1.md"), "x");
  struct Case {
    std::vector<std::string> existing;
    const char* locale;
    const char* expected;
  };
  // The bare suffix is tried first and numbering starts at 2: with "Copy" and "Copy 2" on disk the
  // answer is "Copy 3". "es-ES" and "es" both give "Copia", while the too short "e" and the
  // upper-case "ES" fall back to English.
  const Case cases[] = {
      {{}, "en", "Chapter 1 Copy"},
      {{"Chapter 1 Copy.md"}, "en", "Chapter 1 Copy 2"},
      {{"Chapter 1 Copy.md", "Chapter 1 Copy 2.md"}, "en", "Chapter 1 Copy 3"},
      {{}, "es-ES", "Chapter 1 Copia"},
      {{"Chapter 1 Copia.md"}, "es", "Chapter 1 Copia 2"},
      {{}, "e", "Chapter 1 Copy"},
      {{}, "ES", "Chapter 1 Copy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + " " + c.expected);
    // Files are made before the call and removed after it, because the name is chosen from what is
    // on disk and one row must not affect the next.
    for (const auto& name : c.existing) write_file(project.abs(name), "x");
    EXPECT_EQ(unique_copy_name(project.root(), "Chapter 1", bm::NodeKind::document, c.locale), c.expected);
    for (const auto& name : c.existing) fs::remove(project.abs(name));
  }
  // A free name comes back unchanged, without a suffix.
  EXPECT_EQ(unique_copy_name(project.root(), "Fresh", bm::NodeKind::document, "en"), "Fresh");
  // A folder named like the document does not take a document's name, and the reverse.
  EXPECT_EQ(unique_copy_name(project.root(), "Chapter 1", bm::NodeKind::folder, "en"), "Chapter 1");
}

TEST(DuplicateNode, copies_a_subtree_with_new_ids_rewritten_files_and_index_rows) {
  BinderProject project;
  const std::string a = project.add(bm::NodeKind::folder, "A");
  const std::string one = project.add(bm::NodeKind::document, "One", a);
  // The file name differs from the title, so the test can tell whether the copy keeps the disk
  // name or builds a new one from the title.
  const std::string two = project.add(bm::NodeKind::document, "Two", a, std::string("two-file"));
  const std::string sub = project.add(bm::NodeKind::folder, "Sub", a);
  const std::string map = project.add(bm::NodeKind::canvas, "Map", sub);
  const std::string pic = project.add(bm::NodeKind::image, "pic", sub, std::string("pic.png"));
  const std::string binned = project.add(bm::NodeKind::document, "Binned", a);
  // Only the flag in the tree changes. The file and the index row stay, so leaving this child out
  // has to depend on the flag.
  bm::find_node(project.tree(), binned)->trashed = true;

  // A document with rich front matter.
  document_io::DocumentMeta meta = document_io::read_document(project.abs("A/One.md"))->meta;
  // Fields beyond id and title are filled so that a copy which rebuilt the front matter from
  // scratch would show up as a difference. The extra "type" also has to reach the index row as its
  // entry type.
  meta.synopsis = "S";
  meta.status = "draft";
  meta.keywords = {"k"};
  meta.extra.emplace("type", document_io::YamlValue("scene"));
  ASSERT_TRUE(document_io::write_document(project.abs("A/One.md"), meta, "Body text.\n", ""));
  // Read back after the write, so the comparison uses what the file really holds and not the
  // values set above.
  const document_io::Document source = *document_io::read_document(project.abs("A/One.md"));

  // With no target parent the copy goes to the top level, at the end of the list. There "A" is
  // taken, which gives "A Copy".
  auto copied = duplicate_node(project.binder, project.search, a, std::nullopt, "en");
  ASSERT_TRUE(copied) << copied.error().message;
  const bm::BinderNode top = project.node(*copied);
  EXPECT_EQ(top.title, "A Copy");
  EXPECT_EQ(project.children().back(), *copied);

  const bm::ChildList kids = project.children(*copied);
  ASSERT_EQ(kids.size(), 3u);  // the trashed child is not copied
  std::set<std::string> ids{*copied};
  for (const auto& k : kids) ids.insert(k);
  const bm::ChildList sub_kids = project.children(kids[2]);
  ASSERT_EQ(sub_kids.size(), 2u);
  for (const auto& k : sub_kids) ids.insert(k);
  // One top folder, three children and two grandchildren make six distinct ids. A smaller set
  // would mean that two copied nodes share one.
  EXPECT_EQ(ids.size(), 6u);
  for (const std::string& old : {a, one, two, sub, map, pic}) EXPECT_FALSE(ids.contains(old));
  // Children keep the source order, so kids[1] is the copy of "Two". Inside the new folder nothing
  // collides, so only the top node is renamed.
  EXPECT_EQ(project.node(kids[1]).disk_name, "two-file");

  const document_io::Document copy = *document_io::read_document(project.abs("A Copy/One.md"));
  EXPECT_EQ(copy.meta.id, kids[0]);
  EXPECT_EQ(copy.meta.title, source.meta.title);
  EXPECT_EQ(copy.body, source.body);
  // Starting from the source and replacing just id and rev makes the comparison cover all other
  // fields, including ones added to the struct later if its equality includes them.
  document_io::DocumentMeta expected = source.meta;
  expected.id = copy.meta.id;
  expected.rev = copy.meta.rev;
  EXPECT_EQ(copy.meta, expected);
  EXPECT_TRUE(fs::exists(project.abs("A Copy/two-file.md")));

  // The fixture writes "timeline", which is not the kind a new canvas gets by default, so finding
  // it here shows that the source's header was carried over and only its canvasId changed.
  const auto canvas = nlohmann::json::parse(read_file(project.abs("A Copy/Sub/Map.flow.json")));
  EXPECT_EQ(canvas["header"]["canvasId"], sub_kids[0]);
  EXPECT_EQ(canvas["header"]["name"], "Map");
  EXPECT_EQ(canvas["header"]["kind"], "timeline");
  // The image is copied as a node with an index row but without its file, and folder metadata is
  // not written for a plain manuscript copy.
  EXPECT_FALSE(fs::exists(project.abs("A Copy/Sub/pic.png")));
  EXPECT_FALSE(fs::exists(project.abs("A Copy/.folder.json")));

  // Unlike creating a node, duplicating writes the index rows at once, with the new path and the
  // new parent.
  const auto row = project.row(kids[0]);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->disk_path, "A Copy/One.md");
  EXPECT_EQ(row->parent_ulid, *copied);
  EXPECT_EQ(row->entry_type, "scene");
  EXPECT_EQ(row->scope, "manuscript");
  EXPECT_EQ(project.row(sub_kids[1])->kind, "image");
  EXPECT_EQ(project.layout().nodes.back().ulid, *copied);

  // Copying a document into its own folder.
  auto again = duplicate_node(project.binder, project.search, one, a, "es");
  ASSERT_TRUE(again);
  EXPECT_EQ(project.node(*again).title, "One Copia");
  EXPECT_TRUE(fs::exists(project.abs("A/One Copia.md")));
}

// The copy's text carries the anchors of the source's comments: each needs its comment in the
// copy's own store, or it shows a sign with nothing behind it and cannot be removed.
TEST(DuplicateNode, the_copies_keep_the_comments_of_their_anchors) {
  BinderProject project;
  const std::string a = project.add(bm::NodeKind::folder, "A");
  const std::string one = project.add(bm::NodeKind::document, "One", a);
  project.add(bm::NodeKind::document, "Two", a);
  document_io::DocumentMeta meta = document_io::read_document(project.abs("A/One.md"))->meta;
  const std::string body = "She <!--c:K1-->left<!--/c:K1--> at <!--c:K2-->dawn<!--/c:K2-->.\n";
  ASSERT_TRUE(document_io::write_document(project.abs("A/One.md"), meta, body, ""));
  // K2 sets both flags and K1 neither, so a copy that reset them to false would fail on K2.
  const std::vector<Comment> comments{
      {"K1", one, "left", false, false, {{"Ana", "Why?", "t1"}, {"Bo", "Fear.", "t2"}}},
      {"K2", one, "dawn", true, true, {{"Ana", "Time?", "t3"}}},
  };
  ASSERT_TRUE(save_comment_store(project.root(), one, comments));
  // Kept as raw text to show at the end that copying did not rewrite the source's own store.
  const std::string stored = read_file(project_manager::comment_store_path(project.root(), one));

  // The body must match exactly, so the anchor keys K1 and K2 stay the same. The copied comments
  // therefore keep their ids and differ from the source only in node_ulid.
  auto expect_copied = [&](const std::string& copy_ulid, const std::string& copy_file) {
    EXPECT_EQ(document_io::read_document(project.abs(copy_file))->body, body);
    auto copied = load_comment_store(project.root(), copy_ulid);
    ASSERT_TRUE(copied);
    ASSERT_EQ(copied->comments.size(), 2u);
    for (std::size_t i = 0; i < comments.size(); ++i) {
      Comment expected = comments[i];
      expected.node_ulid = copy_ulid;
      EXPECT_EQ(copied->comments[i], expected);
    }
  };

  auto doc_copy = duplicate_node(project.binder, project.search, one, a, "en");
  ASSERT_TRUE(doc_copy) << doc_copy.error().message;
  expect_copied(*doc_copy, "A/One Copy.md");

  // This runs after the first copy, so folder A now holds One, Two and One Copy. That is why three
  // children are expected below.
  auto folder_copy = duplicate_node(project.binder, project.search, a, std::nullopt, "en");
  ASSERT_TRUE(folder_copy) << folder_copy.error().message;
  const bm::ChildList kids = project.children(*folder_copy);
  ASSERT_EQ(kids.size(), 3u);
  expect_copied(kids[0], "A Copy/One.md");
  // A document without comments gets no store.
  EXPECT_FALSE(fs::exists(project_manager::comment_store_path(project.root(), kids[1])));
  EXPECT_EQ(read_file(project_manager::comment_store_path(project.root(), one)), stored);
}

TEST(DuplicateNode, refusals) {
  BinderProject project;
  // Nodes below a top-level folder of this name belong to the story bible, which is what the next
  // two refusals depend on.
  const std::string bible = project.add(bm::NodeKind::folder, "StoryBible");
  const std::string ana = project.add(bm::NodeKind::document, "Ana", bible);
  const std::string doc = project.add(bm::NodeKind::document, "Doc");
  const std::string binned = project.add(bm::NodeKind::document, "Binned");
  bm::find_node(project.tree(), binned)->trashed = true;

  // An unknown id is invalid input here, while the trashed node further down answers not found.
  EXPECT_EQ(duplicate_node(project.binder, project.search, "01NOPE", std::nullopt, "en").error(),
            CommandError::invalid_input("source node 01NOPE not found"));
  EXPECT_EQ(duplicate_node(project.binder, project.search, ana, std::nullopt, "en").error(),
            CommandError::invalid_input("Use duplicate_bible_node_cmd for story-bible nodes"));
  // The source is a manuscript document and the target lies in the story bible. The refusal must
  // come before anything is written.
  EXPECT_EQ(duplicate_node(project.binder, project.search, doc, bible, "en").error(),
            CommandError::invalid_input("Cannot paste a node across the manuscript/story-bible boundary"));
  EXPECT_EQ(duplicate_node(project.binder, project.search, binned, std::nullopt, "en").error(),
            CommandError::not_found("node " + binned + " not found"));
  // A title read from the file that names no usable file: its copy would be the hidden ".md".
  const std::string dots = project.add(bm::NodeKind::document, "...", std::nullopt, std::string("dots"));
  EXPECT_EQ(duplicate_node(project.binder, project.search, dots, std::nullopt, "en").error(),
            CommandError::invalid_input("Cannot use \"...\" as a file name"));
  EXPECT_FALSE(fs::exists(project.abs(".md")));
  // StoryBible, Ana, Doc, Binned and the dotted document make five, so no refused call left a node
  // behind.
  EXPECT_EQ(project.tree().nodes.size(), 5u);
}

// The unreadable document is the last child, so One and Two have been handled before the failure
// and there is real work to undo.
TEST(DuplicateNode, a_failed_copy_removes_exactly_what_it_made) {
  BinderProject project;
  const std::string a = project.add(bm::NodeKind::folder, "A");
  const std::string one = project.add(bm::NodeKind::document, "One", a);
  project.add(bm::NodeKind::document, "Two", a);
  const std::string bad = project.add(bm::NodeKind::document, "Three", a);
  // The length is given explicitly: two bytes that are not valid UTF-8 plus nine characters of
  // text make 11. Reading the file as a document then fails with an io error.
  write_file(project.abs("A/Three.md"), std::string("\xff\xfe not text", 11));
  const std::size_t nodes = project.tree().nodes.size();
  const std::string layout = project.layout_text();
  // Gives One a store, so that the copy of One has comments which must be removed again.
  ASSERT_TRUE(save_comment_store(project.root(), one, {{"K", one, "q", false, false, {{"Ana", "x", "t"}}}}));

  auto copied = duplicate_node(project.binder, project.search, a, std::nullopt, "en");
  ASSERT_FALSE(copied);
  EXPECT_EQ(copied.error().kind, ErrorKind::io);
  // The message names the source file that could not be read, not the copy's path.
  EXPECT_NE(copied.error().message.find("(reading " + project.abs("A/Three.md").string() + ")"), std::string::npos);
  EXPECT_FALSE(fs::exists(project.abs("A Copy")));
  EXPECT_EQ(project.tree().nodes.size(), nodes);
  EXPECT_EQ(project.children().size(), 1u);
  EXPECT_EQ(project.layout_text(), layout);
  std::size_t rows = 0;
  project.with_db([&](db_index::IndexDb& db) { rows = db_index::all_nodes(db)->size(); });
  // The rows of A, One, Two and Three remain, and none for the copies.
  EXPECT_EQ(rows, 4u);
  // The comments copied for the documents before the failure go with them.
  std::size_t stores = 0;
  for (const auto& entry : fs::directory_iterator(project_manager::comments_dir(project.root()))) {
    EXPECT_EQ(entry.path().filename(), one + ".json");
    ++stores;
  }
  EXPECT_EQ(stores, 1u);
  (void)bad;
}

// duplicate_subtree uses the name it is given and does not look for a free one, so a name that is
// taken has to be refused.
TEST(DuplicateSubtree, never_writes_over_an_existing_file) {
  BinderProject project;
  const std::string doc = project.add(bm::NodeKind::document, "Doc");
  // Written straight to disk without a node, so the tree knows nothing of it and only a look at
  // the disk can find the clash.
  write_file(project.abs("Taken.md"), "their words");
  auto copied = duplicate_subtree(project.binder, project.search, doc, "Taken", DuplicateScope{},
                                  DuplicateTarget{});
  ASSERT_FALSE(copied);
  EXPECT_EQ(copied.error(), CommandError::invalid_input("Already exists: Taken.md"));
  EXPECT_EQ(read_file(project.abs("Taken.md")), "their words");
  EXPECT_EQ(project.tree().nodes.size(), 1u);
}

TEST(DuplicateSubtree, the_story_bible_form_resolves_its_folder_and_writes_folder_metadata) {
  BinderProject project;
  const std::string bible = project.add(bm::NodeKind::folder, "StoryBible");
  const std::string places = project.add(bm::NodeKind::folder, "Places", bible);
  project.add(bm::NodeKind::document, "Port", places);
  // The target has no parent ULID, only a folder path, which must resolve to the existing
  // StoryBible node instead of making a second one.
  auto copied = duplicate_subtree(project.binder, project.search, places, "Places Copy",
                                  DuplicateScope{"bible", true}, DuplicateTarget{{}, std::string("StoryBible")});
  ASSERT_TRUE(copied);
  EXPECT_EQ(project.node(*copied).parent_ulid, bible);
  auto meta = project_model::load_folder_meta(project.abs("StoryBible/Places Copy"));
  // Loading can succeed and still find no metadata, so both layers are checked before the value is
  // used.
  ASSERT_TRUE(meta && *meta);
  EXPECT_EQ((*meta)->ulid, *copied);
  EXPECT_EQ(project.row(*copied)->scope, "bible");

  bool created = false;
  // Backslashes and leading or trailing separators are accepted. StoryBible and Places already
  // exist and are reused, so only New is made, with Places as its parent.
  const auto deep = ensure_folder_path(project.tree(), "\\StoryBible/Places/New/", created);
  EXPECT_TRUE(created);
  ASSERT_TRUE(deep);
  EXPECT_EQ(project.node(*deep).parent_ulid, places);
  // Reset first, so that the check below shows the second call found the folder and did not create
  // it.
  created = false;
  EXPECT_EQ(ensure_folder_path(project.tree(), "StoryBible/Places/New", created), deep);
  EXPECT_FALSE(created);
  // A path of separators alone has no folder names in it and so gives no folder.
  EXPECT_EQ(ensure_folder_path(project.tree(), "//", created), std::nullopt);
}

}  // namespace
}  // namespace velmora::command_api
