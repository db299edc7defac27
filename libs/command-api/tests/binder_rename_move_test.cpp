/*
 * Renames and moves binder nodes and checks that four places stay in step: the tree, the file on
 * disk, project.json and the index row. An operation either changes what it has to in all of them
 * or is refused and leaves them as they were, which is why the refusal tests compare lists, files
 * and layout text afterwards. A path counts as taken when a file lies there or when another node
 * holds it, even if that node's file is gone. Renames and moves fail on a clash, while creating
 * and trashing pick a free name.
 */
#include <gtest/gtest.h>

#include "binder_fixture.hpp"
#include "velmora/command-api/json_bridge.hpp"
#include "velmora/command-api/binder_operations.hpp"
#include "velmora/util-io/testing/log_capture.hpp"

namespace velmora::command_api {
namespace {

using testing::BinderProject;
using testing::read_file;
using testing::write_file;
using util_io::LogLevel;
using util_io::testing::LogCapture;
namespace bm = binder_model;
namespace fs = std::filesystem;

// Three ways a file name is decided: an image takes the new title but keeps its extension, a node
// with a disk name of its own keeps that name, and a plain node's file follows its title.
TEST(RenameNode, files_follow_titles_images_keep_their_extension_and_disk_names_stay) {
  BinderProject project;
  const std::string image = project.add(bm::NodeKind::image, "map", std::nullopt, std::string("map.png"));
  // The title and the file name differ from the start, which is what makes the disk name visible
  // in the result.
  const std::string named = project.add(bm::NodeKind::document, "Chapter One", std::nullopt, std::string("ch01"));
  const std::string plain = project.add(bm::NodeKind::document, "Draft");

  auto renamed_image = rename_binder_node(project.binder, project.search, image, "World Map");
  ASSERT_TRUE(renamed_image);
  EXPECT_EQ(renamed_image->disk_path, "World Map.png");
  EXPECT_EQ(read_file(project.abs("World Map.png")), "PNG");
  EXPECT_FALSE(fs::exists(project.abs("map.png")));

  // Taken after the image's rename, which did change a path, so the comparison below covers only
  // the rename of the node with the fixed name.
  const std::string layout_before = project.layout_text();
  auto renamed_named = rename_binder_node(project.binder, project.search, named, "Chapter 1");
  ASSERT_TRUE(renamed_named);
  EXPECT_EQ(renamed_named->disk_path, "ch01.md");
  EXPECT_EQ(renamed_named->title, "Chapter 1");
  EXPECT_EQ(project.layout_text(), layout_before);  // nothing project.json holds changed
  // The row must change even though project.json did not, because the index holds the title and
  // search would go on answering with the old one.
  EXPECT_EQ(project.row(named)->title, "Chapter 1");

  auto renamed = rename_binder_node(project.binder, project.search, plain, "Final");
  ASSERT_TRUE(renamed);
  EXPECT_TRUE(fs::exists(project.abs("Final.md")));
  // The front matter keeps its title: a rename is a binder change.
  EXPECT_EQ(document_io::read_document(project.abs("Final.md"))->meta.title, "Draft");
  const auto row = project.row(plain);
  EXPECT_EQ(row->disk_path, "Final.md");
  EXPECT_EQ(row->title, "Final");

  // Renaming to the current title must not run into the node's own file and report it as already
  // existing.
  auto same = rename_binder_node(project.binder, project.search, plain, "Final");
  ASSERT_TRUE(same);
  EXPECT_EQ(same->disk_path, "Final.md");
}

// The clash shows only once the new path is known, so the title in the tree has to be put back
// together with everything else.
TEST(RenameNode, never_replaces_an_existing_file_and_rolls_the_tree_back) {
  BinderProject project;
  const std::string mine = project.add(bm::NodeKind::document, "Mine");
  // The file belongs to no node, so only a look at the disk can find this clash.
  write_file(project.abs("Theirs.md"), "their words");
  auto clash = rename_binder_node(project.binder, project.search, mine, "Theirs");
  ASSERT_FALSE(clash);
  EXPECT_EQ(clash.error(), CommandError::invalid_input("Already exists: Theirs.md"));
  EXPECT_EQ(read_file(project.abs("Theirs.md")), "their words");
  EXPECT_TRUE(fs::exists(project.abs("Mine.md")));
  EXPECT_EQ(project.node(mine).title, "Mine");
  EXPECT_EQ(project.row(mine)->disk_path, "Mine.md");

  // Not even when the node's own file is missing: it would adopt the other file.
  const std::string ghost = project.add(bm::NodeKind::document, "Ghost", std::nullopt, std::nullopt, false);
  // With no file of its own to move, a rename could pass unnoticed and leave Ghost pointing at
  // Theirs.md, so the target is checked in this case as well.
  EXPECT_FALSE(rename_binder_node(project.binder, project.search, ghost, "Theirs"));
  EXPECT_EQ(project.node(ghost).title, "Ghost");
}

// A node whose file went missing (deleted outside while the project is open) still holds its
// path: a second node there would share one file with it, and deleting the first for good
// would take the second one's words.
TEST(NodePaths, a_node_whose_file_is_missing_keeps_its_path_from_other_nodes) {
  BinderProject project;
  const std::string a = project.add(bm::NodeKind::folder, "A");
  // Two nodes without files, one at the top level and one in A, so both a rename and a move have a
  // held path to run into.
  const std::string ghost = project.add(bm::NodeKind::document, "Chapter", std::nullopt, std::nullopt, false);
  const std::string ghost_in_a = project.add(bm::NodeKind::document, "Scene", a, std::nullopt, false);

  auto created = create_binder_node(project.binder, CreateNodeArgs{std::nullopt, "document", "Chapter", std::nullopt});
  ASSERT_TRUE(created);
  // Creating avoids the clash instead of failing, and the number goes into the title as well as
  // the file name.
  EXPECT_EQ(created->title, "Chapter 2");
  EXPECT_EQ(created->disk_path, "Chapter 2.md");

  const std::string draft = project.add(bm::NodeKind::document, "Draft");
  // Known words replace the content the fixture wrote, so the end of the test can tell that this
  // very file survived.
  write_file(project.abs("Draft.md"), "draft words");
  auto renamed = rename_binder_node(project.binder, project.search, draft, "Chapter");
  ASSERT_FALSE(renamed);
  EXPECT_EQ(renamed.error(), CommandError::invalid_input("Already exists: Chapter.md"));
  const std::string scene = project.add(bm::NodeKind::document, "Scene");
  write_file(project.abs("Scene.md"), "scene words");
  // The move keeps the name Scene.md, which inside A is the path of the node whose file is
  // missing.
  auto moved = move_binder_node(project.binder, project.search, scene, a, 0);
  ASSERT_FALSE(moved);
  EXPECT_EQ(moved.error(), CommandError::invalid_input("Already exists: A/Scene.md"));

  // In the trash too, where a clash gets a free name.
  const std::string old_ghost = project.add(bm::NodeKind::document, "Old", std::nullopt, std::nullopt, false);
  ASSERT_TRUE(move_to_trash(project.binder, project.search, old_ghost));
  const std::string old = project.add(bm::NodeKind::document, "Old", a);
  auto trashed = move_to_trash(project.binder, project.search, old);
  ASSERT_TRUE(trashed);
  // Trash/Old.md does not exist on disk; it is held only by the first trashed node, and that is
  // enough to make this one Old 2.
  EXPECT_EQ(trashed->new_disk_path, "Trash/Old 2.md");

  // Deleting the three nodes for good is the real test: had any path been shared, the delete would
  // now take the other node's file with it.
  ASSERT_TRUE(delete_node_permanently(project.binder, project.search, ghost));
  ASSERT_TRUE(delete_node_permanently(project.binder, project.search, ghost_in_a));
  ASSERT_TRUE(delete_node_permanently(project.binder, project.search, old_ghost));
  EXPECT_TRUE(fs::exists(project.abs("Trash/Old 2.md")));
  EXPECT_EQ(read_file(project.abs("Draft.md")), "draft words");
  EXPECT_EQ(read_file(project.abs("Scene.md")), "scene words");
  EXPECT_TRUE(fs::exists(project.abs("Chapter 2.md")));
}

// An empty title, one made of dots alone and the name of the trash folder can't be used as names.
// The title is checked after all three, so a refusal can't leave a partial change.
TEST(RenameNode, refusals) {
  BinderProject project;
  const std::string doc = project.add(bm::NodeKind::document, "Doc");
  for (const char* bad : {"", "...", "Trash"}) {
    auto refused = rename_binder_node(project.binder, project.search, doc, bad);
    ASSERT_FALSE(refused) << bad;
    EXPECT_EQ(refused.error().kind, ErrorKind::invalid_input);
  }
  EXPECT_EQ(project.node(doc).title, "Doc");
  auto unknown = rename_binder_node(project.binder, project.search, "01NOPE", "X");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(), CommandError::not_found("Node not found: 01NOPE"));
}

// Traces three moves. The top level starts as A, B, C and A holds A1, A2. Moving C to position 0
// of A gives C, A1, A2 with orders 0 to 2 and leaves A, B at the top.
TEST(MoveNode, positions_renumber_both_lists_and_the_file_and_row_follow) {
  BinderProject project;
  const std::string a = project.add(bm::NodeKind::folder, "A");
  const std::string a1 = project.add(bm::NodeKind::document, "A1", a);
  const std::string a2 = project.add(bm::NodeKind::document, "A2", a);
  const std::string b = project.add(bm::NodeKind::document, "B");
  const std::string c = project.add(bm::NodeKind::document, "C");

  auto moved = move_binder_node(project.binder, project.search, c, a, 0);
  ASSERT_TRUE(moved);
  // The parts of the record a client needs to update open files: the id with the path before and
  // after.
  EXPECT_EQ(to_json(*moved).dump(), R"({"ulid":")" + c + R"(","old_disk_path":"C.md","new_disk_path":"A/C.md"})");
  EXPECT_EQ(project.children(a), (bm::ChildList{c, a1, a2}));
  EXPECT_EQ(project.node(c).order, 0u);
  EXPECT_EQ(project.node(a2).order, 2u);
  EXPECT_TRUE(fs::exists(project.abs("A/C.md")));
  EXPECT_EQ(project.row(c)->disk_path, "A/C.md");
  EXPECT_EQ(project.layout().nodes[0].children[0].ulid, c);

  // Position 99 lies past the end and is cut to the length of the list, so A1 goes last at order
  // 2. The list it left closes up: A2 drops from 2 to 1.
  auto appended = move_binder_node(project.binder, project.search, a1, std::nullopt, 99);
  ASSERT_TRUE(appended);
  EXPECT_EQ(project.children(), (bm::ChildList{a, b, a1}));
  EXPECT_EQ(project.node(a1).order, 2u);
  EXPECT_EQ(project.node(a2).order, 1u);
  EXPECT_FALSE(project.node(a1).parent_ulid.has_value());

  const std::string layout = project.layout_text();
  // B already stands at position 1, so this move changes nothing: the same path twice, and the
  // same layout text.
  auto stay = move_binder_node(project.binder, project.search, b, std::nullopt, 1);
  ASSERT_TRUE(stay);
  EXPECT_EQ(stay->old_disk_path, stay->new_disk_path);
  EXPECT_EQ(project.layout_text(), layout);
}

// Each case runs against the same project, so a refusal that left something behind would also
// upset the cases after it.
TEST(MoveNode, refusals_change_nothing) {
  BinderProject project;
  const std::string bible = project.add(bm::NodeKind::folder, "StoryBible");
  const std::string a = project.add(bm::NodeKind::folder, "A");
  const std::string sub = project.add(bm::NodeKind::folder, "Sub", a);
  const std::string doc = project.add(bm::NodeKind::document, "Doc");
  const std::string canvas = project.add(bm::NodeKind::canvas, "Plot");
  // No node owns this file; it is there to make the move of Doc into A fail on disk.
  write_file(project.abs("A/Doc.md"), "another Doc");

  // One move to try and the exact error it must give; the position is 0 in all of them. An empty
  // parent means the top level.
  struct Case {
    std::string what, ulid;
    std::optional<std::string> parent;
    CommandError error;
  };
  const Case cases[] = {
      {"into its own subfolder", a, sub,
       CommandError::invalid_input("Cannot move a node into itself or its own descendant")},
      {"into itself", a, a, CommandError::invalid_input("Cannot move a node into itself or its own descendant")},
      {"into the story bible", doc, bible,
       CommandError::invalid_input("Cannot move a node between the manuscript binder and the story bible")},
      {"into a canvas", doc, canvas, CommandError::invalid_input("cannot move a node inside a canvas or image node")},
      {"onto an existing file", doc, a, CommandError::invalid_input("Already exists: A/Doc.md")},
      {"unknown node", "01NOPE", std::nullopt, CommandError::not_found("Node not found: 01NOPE")},
  };
  // The state before the first case, which each refusal is compared with.
  const auto top = project.children();
  const auto in_a = project.children(a);
  const std::string layout = project.layout_text();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto moved = move_binder_node(project.binder, project.search, c.ulid, c.parent, 0);
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error(), c.error);
    EXPECT_EQ(project.children(), top);
    EXPECT_EQ(project.children(a), in_a);
    EXPECT_EQ(project.layout_text(), layout);
  }
  EXPECT_EQ(read_file(project.abs("A/Doc.md")), "another Doc");
  EXPECT_TRUE(fs::exists(project.abs("Doc.md")));
  EXPECT_FALSE(project.node(doc).parent_ulid.has_value());
  // Doc was the third node added at the top level, so its order must still be 2.
  EXPECT_EQ(project.node(doc).order, 2u);
}

// Saving the layout comes after the file has been moved, so a failed save has to undo a step that
// already succeeded on disk.
TEST(MoveNode, an_unparseable_project_json_is_left_alone_and_fails_the_move_with_the_structure_error) {
  BinderProject project;
  const std::string a = project.add(bm::NodeKind::folder, "A");
  const std::string doc = project.add(bm::NodeKind::document, "Doc");
  write_file(project_manager::layout_path(project.root()), "{ not json");
  LogCapture logs;
  auto moved = move_binder_node(project.binder, project.search, doc, a, 0);
  ASSERT_FALSE(moved);
  EXPECT_EQ(moved.error(), CommandError::io("could not save the project structure (project.json)"));
  EXPECT_EQ(project.layout_text(), "{ not json");
  // One warning means that the save was tried once, and that undoing the move did not try to write
  // the file again.
  EXPECT_EQ(logs.count(LogLevel::warn, "command_api::binder_tree"), 1u);
  // The file went back with the tree: the error means nothing changed.
  EXPECT_FALSE(fs::exists(project.abs("A/Doc.md")));
  EXPECT_TRUE(fs::exists(project.abs("Doc.md")));
  EXPECT_FALSE(project.node(doc).parent_ulid.has_value());
}

// The same error as for broken JSON: the caller learns that the structure was not saved, while the
// exact cause is not part of the message.
TEST(MoveNode, an_unreadable_project_json_fails_the_move_with_the_structure_error) {
  BinderProject project;
  const std::string a = project.add(bm::NodeKind::folder, "A");
  const std::string doc = project.add(bm::NodeKind::document, "Doc");
  fs::remove(project_manager::layout_path(project.root()));
  fs::create_directory(project_manager::layout_path(project.root()));
  auto moved = move_binder_node(project.binder, project.search, doc, a, 0);
  ASSERT_FALSE(moved);
  EXPECT_EQ(moved.error(), CommandError::io("could not save the project structure (project.json)"));
}

}  // namespace
}  // namespace velmora::command_api
