/*
 * Takes nodes through the trash: in, back out and deleted for good, with section types at the end.
 * Trashing moves the file under Trash/, unlinks the node from its parent and flags it, but keeps
 * it in the tree so that it can be restored. After a project is reopened, a trashed folder stands
 * alone in the tree, so several tests build that state by hand; restoring or deleting it then has
 * to work from the disk and the index rows. Across all of this, a file that belongs to something
 * else must not be overwritten or removed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "binder_fixture.hpp"
#include "velmora/command-api/json_bridge.hpp"
#include "velmora/command-api/binder_listing.hpp"
#include "velmora/command-api/binder_operations.hpp"
#include "velmora/command-api/search.hpp"

namespace velmora::command_api {
namespace {

using testing::BinderProject;
using testing::read_file;
using testing::write_file;
namespace bm = binder_model;
namespace fs = std::filesystem;

// Looks for the node in the listing a client gets, not in the tree, since a trashed node is still
// in the tree.
bool listed(BinderState& binder, const std::string& ulid) {
  auto nodes = list_binder_nodes(binder);
  EXPECT_TRUE(nodes);
  for (const auto& n : *nodes) {
    if (n.ulid == ulid) return true;
  }
  return false;
}

// Two of three siblings are trashed one after the other, so the last one has to move up from order
// 2 to 0.
TEST(TrashNode, moves_the_file_into_trash_renumbers_and_drops_it_from_layout_and_listing) {
  BinderProject project;
  const std::string a = project.add(bm::NodeKind::folder, "A");
  const std::string first = project.add(bm::NodeKind::document, "First", a);
  const std::string old = project.add(bm::NodeKind::document, "Old", a);
  const std::string last = project.add(bm::NodeKind::document, "Last", a);
  bm::find_node(project.tree(), first)->order = 0;

  auto trashed = move_to_trash(project.binder, project.search, first);
  ASSERT_TRUE(trashed);
  auto trashed_old = move_to_trash(project.binder, project.search, old);
  ASSERT_TRUE(trashed_old);
  EXPECT_EQ(trashed_old->old_disk_path, "A/Old.md");
  // The trash is flat: the file lands directly under Trash/, without the folder it came from.
  EXPECT_EQ(trashed_old->new_disk_path, "Trash/Old.md");
  EXPECT_TRUE(fs::exists(project.abs("Trash/Old.md")));
  EXPECT_FALSE(fs::exists(project.abs("A/Old.md")));
  EXPECT_EQ(project.children(a), (bm::ChildList{last}));
  EXPECT_EQ(project.node(last).order, 0u);
  EXPECT_TRUE(project.node(old).trashed);
  // The link to the parent is cut, so the node does not depend on that folder still being there
  // when it is restored.
  EXPECT_FALSE(project.node(old).parent_ulid.has_value());
  EXPECT_FALSE(listed(project.binder, old));
  EXPECT_EQ(project.layout().nodes[0].children.size(), 1u);
  EXPECT_EQ(project.row(old)->disk_path, "Trash/Old.md");
}

// Trashing must not fail over a name, so a clash is settled with a number. The two files hold
// different words, to show that neither replaced the other.
TEST(TrashNode, a_second_trashed_node_of_the_same_name_gets_a_free_name_in_the_trash) {
  BinderProject project;
  const std::string a = project.add(bm::NodeKind::folder, "A");
  const std::string one = project.add(bm::NodeKind::document, "Old");
  const std::string two = project.add(bm::NodeKind::document, "Old", a);
  write_file(project.abs("Old.md"), "first words");
  write_file(project.abs("A/Old.md"), "second words");
  const std::string image_one = project.add(bm::NodeKind::image, "map", std::nullopt, std::string("map.png"));
  const std::string image_two = project.add(bm::NodeKind::image, "map", a, std::string("map.png"));

  ASSERT_TRUE(move_to_trash(project.binder, project.search, one));
  auto second = move_to_trash(project.binder, project.search, two);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->new_disk_path, "Trash/Old 2.md");
  EXPECT_EQ(read_file(project.abs("Trash/Old.md")), "first words");
  EXPECT_EQ(read_file(project.abs("Trash/Old 2.md")), "second words");
  // The free name is kept as a disk name and the title stays as it was, so the user still sees Old
  // while the file is Old 2.md.
  EXPECT_EQ(project.node(two).disk_name, "Old 2");
  EXPECT_EQ(project.node(two).title, "Old");
  EXPECT_EQ(project.row(two)->disk_path, "Trash/Old 2.md");

  ASSERT_TRUE(move_to_trash(project.binder, project.search, image_one));
  auto image = move_to_trash(project.binder, project.search, image_two);
  ASSERT_TRUE(image);
  // The number goes before the extension, so the file still counts as a PNG.
  EXPECT_EQ(image->new_disk_path, "Trash/map 2.png");

  // Restoring the second to the top level, where nothing is called "Old 2.md".
  auto back = restore_from_trash(project.binder, project.search, two);
  ASSERT_TRUE(back);
  // The disk name given in the trash stays after the restore; the file does not go back to Old.md
  // even though that path is free.
  EXPECT_EQ(back->new_disk_path, "Old 2.md");
  EXPECT_EQ(read_file(project.abs("Old 2.md")), "second words");
}

// Only the folder itself is flagged and unlinked. Its child keeps its parent link and is not
// marked, so restoring the folder brings the whole branch back without touching each node.
TEST(TrashNode, a_folder_goes_with_its_files_and_its_children_keep_their_links) {
  BinderProject project;
  const std::string a = project.add(bm::NodeKind::folder, "A");
  const std::string child = project.add(bm::NodeKind::document, "Child", a);
  auto trashed = move_to_trash(project.binder, project.search, a);
  ASSERT_TRUE(trashed);
  EXPECT_TRUE(fs::exists(project.abs("Trash/A/Child.md")));
  EXPECT_EQ(project.node(child).parent_ulid, a);
  EXPECT_FALSE(project.node(child).trashed);
  // The child is unmarked but still must not appear in the layout, as it lies below a trashed
  // folder.
  EXPECT_TRUE(project.layout().nodes.empty());
}

// A restore does not return a node to its old folder, as that link was cut. It goes to the end of
// the story bible or of the top level, depending on where it was trashed from.
TEST(RestoreNode, bible_nodes_return_to_the_story_bible_and_others_to_the_top_level) {
  BinderProject project;
  const std::string bible = project.add(bm::NodeKind::folder, "StoryBible");
  const std::string ana = project.add(bm::NodeKind::document, "Ana", bible);
  const std::string ben = project.add(bm::NodeKind::document, "Ben", bible);
  const std::string a = project.add(bm::NodeKind::folder, "A");
  const std::string scene = project.add(bm::NodeKind::document, "Scene", a);

  ASSERT_TRUE(move_to_trash(project.binder, project.search, ana));
  // In the trash the path no longer shows where the node came from and the row's scope turns to
  // manuscript, so this flag alone remembers it.
  EXPECT_TRUE(project.node(ana).trashed_from_bible);
  EXPECT_EQ(project.row(ana)->scope, "manuscript");
  auto back = restore_from_trash(project.binder, project.search, ana);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->new_disk_path, "StoryBible/Ana.md");
  // Ana was first before and comes back last, behind Ben, at order 1.
  EXPECT_EQ(project.children(bible), (bm::ChildList{ben, ana}));
  EXPECT_EQ(project.node(ana).order, 1u);
  EXPECT_FALSE(project.node(ana).trashed_from_bible);
  EXPECT_EQ(project.row(ana)->scope, "bible");
  EXPECT_TRUE(fs::exists(project.abs("StoryBible/Ana.md")));

  ASSERT_TRUE(move_to_trash(project.binder, project.search, scene));
  auto scene_back = restore_from_trash(project.binder, project.search, scene);
  ASSERT_TRUE(scene_back);
  // Scene came from A but returns to the top level, after StoryBible and A, so its order is 2.
  EXPECT_EQ(scene_back->new_disk_path, "Scene.md");
  EXPECT_EQ(project.children(), (bm::ChildList{bible, a, scene}));
  EXPECT_EQ(project.node(scene).order, 2u);
}

// A node trashed in this session is out of its parent's list, while a rebuilt one still stands in
// the top-level list. Adding it on restore without taking the old entry out would list it twice.
TEST(RestoreNode, a_node_rebuilt_at_open_stands_in_exactly_one_list_after_restore) {
  BinderProject project;
  // As an open rebuilds a trashed node: at the top level, marked trashed.
  const std::string old = project.add(bm::NodeKind::document, "Old", std::nullopt, std::nullopt, false);
  // The file is put straight into the trash, since the fixture was told not to create one.
  write_file(project.abs("Trash/Old.md"), "kept");
  bm::find_node(project.tree(), old)->trashed = true;
  auto back = restore_from_trash(project.binder, project.search, old);
  ASSERT_TRUE(back);
  EXPECT_EQ(project.children(), (bm::ChildList{old}));
  EXPECT_EQ(read_file(project.abs("Old.md")), "kept");
}

// The tree knows nothing about the files inside the folder, so the restore has to read them from
// disk and make nodes for them, at each depth.
TEST(RestoreNode, a_folder_rebuilt_at_open_comes_back_with_what_is_inside_it) {
  BinderProject project;
  // As an open rebuilds a trashed folder: at the top level, marked trashed, nothing below it.
  const std::string a = project.add(bm::NodeKind::folder, "A", std::nullopt, std::nullopt, false);
  bm::find_node(project.tree(), a)->trashed = true;
  const std::string scene_id = util_io::new_ulid();
  fs::create_directories(project.abs("Trash/A/Sub"));
  // This document carries its own id, which the restore must take over so that whatever refers to
  // that id still finds it.
  ASSERT_TRUE(document_io::new_document(project.abs("Trash/A/Scene.md"), "Scene", scene_id));
  // A file of plain words without an id must get a node too, and its text must stay exactly as it
  // is.
  write_file(project.abs("Trash/A/Sub/Deep.md"), "deep words");

  auto back = restore_from_trash(project.binder, project.search, a);
  ASSERT_TRUE(back);
  EXPECT_EQ(read_file(project.abs("A/Sub/Deep.md")), "deep words");
  auto nodes = list_binder_nodes(project.binder);
  ASSERT_TRUE(nodes);
  std::vector<std::string> paths;
  for (const auto& n : *nodes) paths.push_back(n.disk_path);
  std::sort(paths.begin() + 1, paths.end());  // the folder first, then as the disk lists them
  EXPECT_EQ(paths, (std::vector<std::string>{"A", "A/Scene.md", "A/Sub", "A/Sub/Deep.md"}));
  EXPECT_EQ(project.node(scene_id).parent_ulid, a);
  const auto layout = project.layout();
  ASSERT_EQ(layout.nodes.size(), 1u);
  // Scene and Sub are the folder's direct children; Deep belongs to Sub.
  EXPECT_EQ(layout.nodes[0].children.size(), 2u);

  // Restored in the same session, the folder keeps its own children and gains no second copy.
  ASSERT_TRUE(move_to_trash(project.binder, project.search, a));
  ASSERT_TRUE(restore_from_trash(project.binder, project.search, a));
  auto again = list_binder_nodes(project.binder);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->size(), 4u);
}

// The node comes from A but is restored to the top level, so it is the new Old.md there that
// stands in its way. Unlike trashing, a restore does not look for a free name.
TEST(RestoreNode, never_replaces_a_live_file_and_rolls_back) {
  BinderProject project;
  const std::string a = project.add(bm::NodeKind::folder, "A");
  const std::string old = project.add(bm::NodeKind::document, "Old", a);
  write_file(project.abs("A/Old.md"), "trashed words");
  ASSERT_TRUE(move_to_trash(project.binder, project.search, old));
  write_file(project.abs("Old.md"), "new words");
  auto back = restore_from_trash(project.binder, project.search, old);
  ASSERT_FALSE(back);
  EXPECT_EQ(back.error(), CommandError::invalid_input("Already exists: Old.md"));
  EXPECT_EQ(read_file(project.abs("Old.md")), "new words");
  EXPECT_EQ(read_file(project.abs("Trash/Old.md")), "trashed words");
  // The node must still be trashed and missing from the top-level list, so the user can try again
  // once the name is free.
  EXPECT_TRUE(project.node(old).trashed);
  EXPECT_EQ(project.children(), (bm::ChildList{a}));
}

// A missing file does not block either step; the paths are still worked out and reported, as if
// the file had moved.
TEST(TrashNode, a_node_without_its_file_is_trashed_and_restored_in_the_tree_only) {
  BinderProject project;
  const std::string ghost = project.add(bm::NodeKind::document, "Ghost", std::nullopt, std::nullopt, false);
  auto trashed = move_to_trash(project.binder, project.search, ghost);
  ASSERT_TRUE(trashed);
  EXPECT_EQ(trashed->new_disk_path, "Trash/Ghost.md");
  // With nothing to move, not even the trash folder is created.
  EXPECT_FALSE(fs::exists(project.abs("Trash")));
  auto back = restore_from_trash(project.binder, project.search, ghost);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->new_disk_path, "Ghost.md");
  EXPECT_EQ(move_to_trash(project.binder, project.search, "01NOPE").error(),
            CommandError::not_found("Node not found: 01NOPE"));
}

// Deleting a folder has to reach each node below it, at any depth. A row left behind would keep a
// deleted document in the search results.
TEST(DeleteNodePermanent, removes_files_node_and_the_rows_of_untrashed_descendants) {
  BinderProject project;
  const std::string a = project.add(bm::NodeKind::folder, "A");
  const std::string child = project.add(bm::NodeKind::document, "Child", a);
  const std::string sub = project.add(bm::NodeKind::folder, "Sub", a);
  const std::string deep = project.add(bm::NodeKind::document, "Deep", sub);
  const std::string keep = project.add(bm::NodeKind::document, "Keep");

  ASSERT_TRUE(delete_node_permanently(project.binder, project.search, a));
  EXPECT_FALSE(fs::exists(project.abs("A")));
  // Four rows go: the folder, its document, its subfolder and the document inside that.
  for (const std::string& id : {a, child, sub, deep}) EXPECT_FALSE(project.row(id).has_value()) << id;
  EXPECT_TRUE(project.row(keep).has_value());
  EXPECT_EQ(project.children(), (bm::ChildList{keep}));
  EXPECT_EQ(project.layout().nodes.size(), 1u);

  // A trashed node too, from the trash.
  ASSERT_TRUE(move_to_trash(project.binder, project.search, keep));
  ASSERT_TRUE(delete_node_permanently(project.binder, project.search, keep));
  EXPECT_FALSE(fs::exists(project.abs("Trash/Keep.md")));
  EXPECT_FALSE(project.row(keep).has_value());
}

// The tree can't name the documents in the folder, and the old path in the row does not match the
// one in the trash. The ids written in the files are what connects them to their rows, so they
// must be read before the files are removed.
TEST(DeleteNodePermanent, a_trashed_folder_rebuilt_at_open_takes_the_rows_of_its_documents) {
  BinderProject project;
  // As an open rebuilds a trashed folder: alone in the tree. Its document's row still names
  // the path it had before the trash.
  const std::string a = project.add(bm::NodeKind::folder, "A", std::nullopt, std::nullopt, false);
  bm::find_node(project.tree(), a)->trashed = true;
  const std::string scene = util_io::new_ulid();
  fs::create_directories(project.abs("Trash/A"));
  ASSERT_TRUE(document_io::new_document(project.abs("Trash/A/Scene.md"), "Scene", scene));
  // A copied file claims the id of a live node, which keeps its row.
  const std::string live = project.add(bm::NodeKind::document, "Live");
  // The id in this file belongs to a node that is still in the tree, so the delete must not trust
  // ids from files alone.
  ASSERT_TRUE(document_io::new_document(project.abs("Trash/A/Copy.md"), "Copy", live));
  project.with_db([&](db_index::IndexDb& db) {
    db_index::NodeRecord row;
    row.ulid = scene;
    row.kind = "document";
    row.disk_path = "A/Scene.md";
    row.title = "Scene";
    ASSERT_TRUE(db_index::upsert_node(db, row));
    ASSERT_TRUE(db_index::update_fts_body(db, scene, "the lighthouse keeper"));
  });
  // Proves that the words can be found beforehand; otherwise the empty result at the end would say
  // nothing.
  ASSERT_EQ(query_search_index("lighthouse", std::nullopt, project.search)->size(), 1u);

  ASSERT_TRUE(delete_node_permanently(project.binder, project.search, a));
  EXPECT_FALSE(fs::exists(project.abs("Trash/A")));
  EXPECT_FALSE(project.row(scene));
  EXPECT_TRUE(project.row(live));
  EXPECT_TRUE(query_search_index("lighthouse", std::nullopt, project.search)->empty());
}

// A picture claims no id, so only its row's parent tells it lay in the folder: its title must not
// stay searchable and listed after the folder is gone for good.
TEST(DeleteNodePermanent, a_trashed_folder_rebuilt_at_open_takes_the_rows_of_its_pictures) {
  BinderProject project;
  const std::string a = project.add(bm::NodeKind::folder, "A", std::nullopt, std::nullopt, false);
  bm::find_node(project.tree(), a)->trashed = true;
  write_file(project.abs("Trash/A/Sub/harbour.png"), "PNG");
  // Neither id is in the tree. The picture hangs on Sub and Sub on A, so its row is reached only
  // by following the parent links two steps down.
  const std::string sub = util_io::new_ulid(), pic = util_io::new_ulid();
  const std::string live = project.add(bm::NodeKind::image, "quay", std::nullopt, std::string("quay.png"));
  project.with_db([&](db_index::IndexDb& db) {
    // The folder's own row gets its trash path, while the rows added below keep the paths from
    // before.
    ASSERT_TRUE(db.execute("UPDATE node SET disk_path = 'Trash/A' WHERE ulid = ?1", {a}));
    for (const auto& [ulid, kind, path, parent] :
         {std::tuple{sub, "folder", "A/Sub", a}, std::tuple{pic, "image", "A/Sub/harbour.png", sub}}) {
      db_index::NodeRecord row;
      row.ulid = ulid;
      row.kind = kind;
      row.disk_path = path;
      row.parent_ulid = parent;
      // The title is the file name without its extension, harbour, which is the word searched for
      // below.
      row.title = fs::path(path).stem().string();
      ASSERT_TRUE(db_index::upsert_node(db, row));
    }
    // A live node's row whose parent link still names the folder keeps its row.
    ASSERT_TRUE(db.execute("UPDATE node SET parent_ulid = ?1 WHERE ulid = ?2", {a, live}));
  });
  ASSERT_EQ(query_search_index("harbour", std::nullopt, project.search)->size(), 1u);

  ASSERT_TRUE(delete_node_permanently(project.binder, project.search, a));
  EXPECT_FALSE(fs::exists(project.abs("Trash/A")));
  EXPECT_FALSE(project.row(pic));
  EXPECT_FALSE(project.row(sub));
  EXPECT_TRUE(project.row(live));
  EXPECT_TRUE(query_search_index("harbour", std::nullopt, project.search)->empty());
}

// Covers a node that has left the tree while its row stayed behind. The caller still gets the
// error, but the row is removed first, so the stale search result goes away.
TEST(DeleteNodePermanent, an_unknown_node_is_not_found_but_its_row_is_purged) {
  BinderProject project;
  const std::string gone = project.add(bm::NodeKind::document, "Gone");
  // Takes away the tree entry only; the row and the file stay.
  ASSERT_TRUE(bm::remove_node_entry(project.tree(), gone));
  auto deleted = delete_node_permanently(project.binder, project.search, gone);
  ASSERT_FALSE(deleted);
  EXPECT_EQ(deleted.error(), CommandError::not_found("Node not found: " + gone));
  EXPECT_FALSE(project.row(gone).has_value());
  EXPECT_TRUE(fs::exists(project.abs("Gone.md")));  // the tree no longer knew its file
}

// Each node here has a name or place whose path leads somewhere it must not delete. The deletes
// succeed as far as the tree is concerned, and the files that must survive are read afterwards.
TEST(DeleteNodePermanent, never_removes_the_project_its_trash_its_data_or_anything_outside) {
  BinderProject project;
  write_file(project.abs("Keep.md"), "words");
  write_file(project.abs("Trash/Old.md"), "old words");
  write_file(project.abs(".velmora/comments/x.json"), "{}");
  const fs::path outside = project.root().parent_path() / "Outside";
  write_file(outside / "Notes.md", "outside words");
  // A link inside the project that leads to a folder next to it, so a path that looks local can
  // end outside.
  fs::create_directory_symlink(outside, project.abs("Linked"));

  const std::string no_name = project.add(bm::NodeKind::folder, "...", std::nullopt, std::nullopt, false);
  const std::string trash = project.add(bm::NodeKind::folder, "Trash", std::nullopt, std::nullopt, false);
  const std::string data = project.add(bm::NodeKind::folder, "x", std::nullopt, std::string(".velmora"), false);
  // An image uses its disk name as the whole file name, so this one points at the folder above the
  // project.
  const std::string up = project.add(bm::NodeKind::image, "up", std::nullopt, std::string(".."), false);
  const std::string linked = project.add(bm::NodeKind::folder, "Linked", std::nullopt, std::nullopt, false);
  // Its path is Linked/Notes.md, which through the link is the real Notes.md in Outside.
  const std::string through = project.add(bm::NodeKind::document, "Notes", linked, std::nullopt, false);
  // The node below the link is deleted while Linked is still in the tree; deleting the folder
  // first would take this node with it.
  for (const std::string& id : {through, no_name, trash, data, up}) {
    SCOPED_TRACE(id);
    EXPECT_TRUE(delete_node_permanently(project.binder, project.search, id));
  }
  EXPECT_EQ(read_file(project.abs("Keep.md")), "words");
  EXPECT_EQ(read_file(project.abs("Trash/Old.md")), "old words");
  EXPECT_TRUE(fs::exists(project.abs(".velmora/comments/x.json")));
  EXPECT_EQ(read_file(outside / "Notes.md"), "outside words");
  // The link itself is the node's own entry: removing it leaves its target alone.
  ASSERT_TRUE(delete_node_permanently(project.binder, project.search, linked));
  // The status is read without following the link, so this asks about the link itself and not
  // about the folder it leads to.
  EXPECT_FALSE(fs::exists(fs::symlink_status(project.abs("Linked"))));
  EXPECT_EQ(read_file(outside / "Notes.md"), "outside words");
}

// The type is kept both in project.json and in the row, so setting and clearing it have to reach
// both.
TEST(SetSectionType, is_stored_in_layout_and_row_and_null_clears_it) {
  BinderProject project;
  const std::string doc = project.add(bm::NodeKind::document, "Doc");
  ASSERT_TRUE(set_section_type(project.binder, project.search, doc, std::string("part-opener")));
  EXPECT_EQ(project.layout().nodes[0].section_type, "part-opener");
  EXPECT_EQ(project.row(doc)->section_type, "part-opener");
  EXPECT_NE(project.layout_text().find("\"section_type\""), std::string::npos);

  ASSERT_TRUE(set_section_type(project.binder, project.search, doc, std::nullopt));
  // Clearing removes the key from the file rather than storing a null, so the whole text is
  // searched for it.
  EXPECT_EQ(project.layout_text().find("\"section_type\""), std::string::npos);
  EXPECT_FALSE(project.row(doc)->section_type.has_value());
  auto listed_nodes = list_binder_nodes(project.binder);
  EXPECT_FALSE(to_json(listed_nodes->front()).contains("section_type"));

  EXPECT_EQ(set_section_type(project.binder, project.search, "01NOPE", std::nullopt).error(),
            CommandError::not_found("Node not found: 01NOPE"));
}

}  // namespace
}  // namespace velmora::command_api
