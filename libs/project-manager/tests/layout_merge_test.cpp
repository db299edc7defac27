// Repairing the layout against the folder: one fixture per rule of the merge.
#include <gtest/gtest.h>

#include "lifecycle_fixture.hpp"
#include "velmora/project-manager/layout_merge.hpp"
#include "velmora/util-io/testing/log_capture.hpp"

namespace velmora::project_manager {
namespace {

using namespace lifecycle_testing;
using util_io::LogLevel;
using util_io::testing::LogCapture;

// Checks merge_layout_with_disk by building a small folder, passing in a layout that may disagree
// with it, and comparing the merged nodes and the flags that tell which kind of change was made.
// Merge runs the call with a wait hook that counts instead of sleeping, so a test can assert how
// often the merge waited and can alter the disk during a wait. The later tests feed one merge's
// result into the next to show that it settles, and try insert_by_path on its own.
struct Merge {
  int waits = 0;
  std::function<void()> during_wait;

  MergedLayout run(const fs::path& root, const project_model::ProjectLayout& layout) {
    MergeOptions options;
    options.wait_before_recheck = [this] {
      ++waits;
      if (during_wait) during_wait();
    };
    auto merged = merge_layout_with_disk(root, layout, options);
    EXPECT_TRUE(merged) << merged.error().message();
    // EXPECT_TRUE does not stop the test, so a failed merge must still return something: an empty
    // layout lets the later checks fail normally instead of reading a value that is not there.
    return merged ? std::move(*merged) : MergedLayout{};
  }
};

const std::string A = util_io::new_ulid();
const std::string B = util_io::new_ulid();
const std::string C = util_io::new_ulid();
const std::string D = util_io::new_ulid();

TEST(LayoutMerge, a_layout_that_matches_the_disk_is_left_alone) {
  TempDir tmp;
  write_folder(tmp.path(), "Act", A);
  write_doc(tmp.path(), "Act/One.md", B);
  project_model::ProjectLayout layout = layout_with({folder_node(A, "Act", {doc_node(B, "Act/One.md")})});
  Merge m;
  MergedLayout merged = m.run(tmp.path(), layout);
  EXPECT_FALSE(merged.changed());
  EXPECT_EQ(merged.layout, layout);
  EXPECT_EQ(m.waits, 0);
}

// All four entries exist on disk, so none can go for a missing file. Three are dropped for their
// excluded names, while Trash/Kept survives because the layout nests a document in it.
TEST(LayoutMerge, drops_excluded_entries_unless_documents_are_nested_inside) {
  TempDir tmp;
  write_doc(tmp.path(), "Trash/Old.md", A);
  write_doc(tmp.path(), ".hidden/Note.md", B);
  fs::create_directories(tmp / "conflicts");
  write_folder(tmp.path(), "Trash/Kept", C);
  write_doc(tmp.path(), "Trash/Kept/Inner.md", D);
  project_model::ProjectLayout layout = layout_with({
      doc_node(A, "Trash/Old.md"),
      doc_node(B, ".hidden/Note.md"),
      folder_node("F1", "conflicts"),
      folder_node(C, "Trash/Kept", {doc_node(D, "Trash/Kept/Inner.md")}),
  });
  LogCapture logs;
  Merge m;
  MergedLayout merged = m.run(tmp.path(), layout);
  EXPECT_TRUE(merged.repaired);
  EXPECT_FALSE(merged.discovered);  // nothing under excluded names is ever discovered
  EXPECT_EQ(describe(merged.layout.nodes), "Trash/Kept [Trash/Kept/Inner.md]");
  EXPECT_EQ(logs.count(LogLevel::warn, "project_manager::lifecycle"), 1u);
}

// The identifier on disk wins over the layout's: Adopted.md goes from B to C, and Part takes D.
// Clash.md claims A but keeps its own identifier, although Owner.md, which holds A, comes later in
// the layout. Claims must therefore be weighed against later nodes too, not just those already
// visited.
TEST(LayoutMerge, adopts_the_identity_a_file_claims_unless_another_node_holds_it) {
  TempDir tmp;
  write_doc(tmp.path(), "Adopted.md", C);
  write_doc(tmp.path(), "Clash.md", A);  // A already belongs to Owner.md's node
  write_doc(tmp.path(), "Owner.md", A);
  write_folder(tmp.path(), "Part", D);
  project_model::ProjectLayout layout = layout_with({
      doc_node(B, "Adopted.md"),
      doc_node("LAYOUT-ONLY-ID", "Clash.md"),
      doc_node(A, "Owner.md"),
      folder_node("FOLDER-LAYOUT-ID", "Part"),
  });
  LogCapture logs;
  MergedLayout merged = Merge{}.run(tmp.path(), layout);
  EXPECT_TRUE(merged.repaired);
  ASSERT_EQ(merged.layout.nodes.size(), 4u);
  EXPECT_EQ(merged.layout.nodes[0].ulid, C);
  EXPECT_EQ(merged.layout.nodes[1].ulid, "LAYOUT-ONLY-ID");
  EXPECT_EQ(merged.layout.nodes[2].ulid, A);
  EXPECT_EQ(merged.layout.nodes[3].ulid, D);
  EXPECT_EQ(logs.count(LogLevel::warn, "project_manager::lifecycle"), 1u);
}

TEST(LayoutMerge, duplicate_identifiers_and_paths_keep_the_first_in_pre_order) {
  TempDir tmp;
  // The empty identifiers written here claim nothing, so the layout's own values stay and the
  // duplicate rules can be seen alone.
  write_folder(tmp.path(), "Act", "");
  write_doc(tmp.path(), "Act/One.md", "");
  write_doc(tmp.path(), "Two.md", "");
  write_doc(tmp.path(), "Three.md", "");
  project_model::ProjectLayout layout = layout_with({
      folder_node(A, "Act", {doc_node(B, "Act/One.md")}),
      // Same identifier as the folder: dropped with its child.
      folder_node(A, "Act", {doc_node(C, "Act/One.md")}),
      doc_node(D, "Two.md"),
      doc_node("OTHER", "Two.md"),  // same path
      doc_node("THIRD", "Three.md"),
  });
  MergedLayout merged = Merge{}.run(tmp.path(), layout);
  EXPECT_TRUE(merged.repaired);
  // The dropped duplicates still have their files on disk, so they count as repaired and not as
  // pruned.
  EXPECT_FALSE(merged.pruned);
  EXPECT_FALSE(merged.discovered);
  EXPECT_EQ(describe(merged.layout.nodes), "Act [Act/One.md] Two.md Three.md");
  EXPECT_EQ(merged.layout.nodes[0].children[0].ulid, B);
  EXPECT_EQ(merged.layout.nodes[1].ulid, D);
}

TEST(LayoutMerge, removes_entries_whose_files_stay_missing_after_one_wait) {
  TempDir tmp;
  write_doc(tmp.path(), "Here.md", A);
  project_model::ProjectLayout layout = layout_with({
      doc_node(A, "Here.md"),
      doc_node(B, "Gone.md"),
      folder_node(C, "Gone folder", {doc_node(D, "Gone folder/Inner.md")}),
  });
  Merge m;
  MergedLayout merged = m.run(tmp.path(), layout);
  EXPECT_EQ(m.waits, 1);  // one wait for all missing entries
  EXPECT_TRUE(merged.pruned);
  // Removing entries for missing files sets pruned alone; repaired is kept for entries that were
  // wrong in the layout itself.
  EXPECT_FALSE(merged.repaired);
  EXPECT_EQ(describe(merged.layout.nodes), "Here.md");
}

TEST(LayoutMerge, an_entry_whose_file_reappears_during_the_wait_stays) {
  TempDir tmp;
  project_model::ProjectLayout layout = layout_with({doc_node(A, "Saving.md")});
  Merge m;
  // The file is absent at the first check and written inside the hook, so the recheck after the
  // wait finds it and the layout comes back unchanged.
  m.during_wait = [&] { write_doc(tmp.path(), "Saving.md", A); };
  MergedLayout merged = m.run(tmp.path(), layout);
  EXPECT_EQ(m.waits, 1);
  EXPECT_FALSE(merged.changed());
  EXPECT_EQ(describe(merged.layout.nodes), "Saving.md");
}

// Both nodes hang in the wrong place: Chapter.md sits at the top level and Top.md inside Act One.
// The path decides the parent, not the nesting in the layout, so the two swap places.
TEST(LayoutMerge, misplaced_entries_are_rehung_under_the_folder_their_path_names) {
  TempDir tmp;
  write_folder(tmp.path(), "Act One", A);
  write_doc(tmp.path(), "Act One/Chapter.md", B);
  write_doc(tmp.path(), "Top.md", C);
  project_model::ProjectLayout layout = layout_with({
      doc_node(B, "Act One/Chapter.md"),
      // A child whose path is not below its parent goes back to the top level.
      folder_node(A, "Act One", {doc_node(C, "Top.md")}),
  });
  MergedLayout merged = Merge{}.run(tmp.path(), layout);
  EXPECT_TRUE(merged.repaired);
  EXPECT_EQ(describe(merged.layout.nodes), "Act One [Act One/Chapter.md] Top.md");
}

TEST(LayoutMerge, a_misplaced_entry_without_its_folder_waits_at_the_end_then_settles) {
  TempDir tmp;
  write_doc(tmp.path(), "Act One/Chapter.md", B);
  write_doc(tmp.path(), "Other.md", C);
  project_model::ProjectLayout layout = layout_with({doc_node(B, "Act One/Chapter.md"), doc_node(C, "Other.md")});

  // No folder node yet: the entry goes to the end of the top level, and the folder on disk is
  // discovered after it.
  MergedLayout first = Merge{}.run(tmp.path(), layout);
  // Moving Chapter.md behind Other.md already counts as a repair, even though it stays at the top
  // level until a folder node exists.
  EXPECT_TRUE(first.repaired);
  EXPECT_TRUE(first.discovered);
  EXPECT_EQ(describe(first.layout.nodes), "Other.md Act One/Chapter.md Act One");

  // The next merge finds the folder and hangs the entry under it; after that nothing moves.
  MergedLayout second = Merge{}.run(tmp.path(), first.layout);
  EXPECT_TRUE(second.repaired);
  EXPECT_FALSE(second.discovered);
  EXPECT_EQ(describe(second.layout.nodes), "Other.md Act One [Act One/Chapter.md]");
  EXPECT_FALSE(Merge{}.run(tmp.path(), second.layout).changed());
}

TEST(LayoutMerge, discovers_unlisted_files_and_folders_with_their_identities) {
  TempDir tmp;
  write_doc(tmp.path(), "Listed.md", A);
  write_folder(tmp.path(), "Part", B);
  write_doc(tmp.path(), "Part/With id.md", C);
  write_file(tmp / "Part/No front matter.md", "Just text.\n");
  write_file(tmp / "Map.flow.json", R"({"header":{"canvasId":"CANVAS-1","name":"Map"}})");
  write_file(tmp / "picture.png", "not really a png");
  write_file(tmp / "notes.txt", "ignored");
  write_doc(tmp.path(), ".velmora/Hidden.md", D);
  write_doc(tmp.path(), "Trash/Deleted.md", D);
  project_model::ProjectLayout layout = layout_with({doc_node(A, "Listed.md")});

  MergedLayout merged = Merge{}.run(tmp.path(), layout);
  EXPECT_TRUE(merged.discovered);
  EXPECT_FALSE(merged.repaired);
  // The three are Listed.md, Part and Map.flow.json. The picture, the text file and the documents
  // under .velmora and Trash add no nodes.
  ASSERT_EQ(merged.layout.nodes.size(), 3u);
  EXPECT_EQ(merged.layout.nodes[0].path, "Listed.md");
  const project_model::ProjectNode* part = find_node_by_path(merged.layout.nodes, "Part");
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(part->ulid, B);
  EXPECT_EQ(part->kind, project_model::NodeKind::folder);
  ASSERT_EQ(part->children.size(), 2u);
  const project_model::ProjectNode* with_id = find_node_by_path(merged.layout.nodes, "Part/With id.md");
  ASSERT_NE(with_id, nullptr);
  EXPECT_EQ(with_id->ulid, C);
  const project_model::ProjectNode* loose = find_node_by_path(merged.layout.nodes, "Part/No front matter.md");
  ASSERT_NE(loose, nullptr);
  // With no identifier in the file, the node gets a new one; 26 characters is the length of a
  // ULID.
  EXPECT_EQ(loose->ulid.size(), 26u);
  const project_model::ProjectNode* canvas = find_node_by_path(merged.layout.nodes, "Map.flow.json");
  ASSERT_NE(canvas, nullptr);
  EXPECT_EQ(canvas->kind, project_model::NodeKind::canvas);
  EXPECT_EQ(canvas->ulid, "CANVAS-1");
  // The new identifier lives in the layout only: discovery must not write into the user's file.
  EXPECT_EQ(read_file(tmp / "Part/No front matter.md"), "Just text.\n");
}

TEST(LayoutMerge, files_inside_a_listed_folder_are_placed_under_it) {
  TempDir tmp;
  write_folder(tmp.path(), "Act", A);
  write_doc(tmp.path(), "Act/New.md", B);
  MergedLayout merged = Merge{}.run(tmp.path(), layout_with({folder_node(A, "Act")}));
  EXPECT_TRUE(merged.discovered);
  EXPECT_EQ(describe(merged.layout.nodes), "Act [Act/New.md]");
}

// Two files claim A, and the node already in the layout keeps it. If the copy kept A as well, the
// layout would hold a duplicate, and the duplicate rule would drop one of the two at a later
// merge.
TEST(LayoutMerge, a_copied_file_claiming_a_listed_id_is_given_its_own) {
  TempDir tmp;
  write_doc(tmp.path(), "Chapter.md", A);
  write_doc(tmp.path(), "Chapter copy.md", A);
  MergedLayout merged = Merge{}.run(tmp.path(), layout_with({doc_node(A, "Chapter.md")}));
  ASSERT_EQ(merged.layout.nodes.size(), 2u);
  EXPECT_EQ(merged.layout.nodes[0].ulid, A);
  EXPECT_NE(merged.layout.nodes[1].ulid, A);
  EXPECT_EQ(merged.layout.nodes[1].ulid.size(), 26u);
}

TEST(LayoutMerge, dangling_and_looping_links_are_not_content) {
  TempDir tmp;
  write_doc(tmp.path(), "Real.md", A);
  fs::create_symlink(tmp / "nowhere.md", tmp / "Ghost.md");
  fs::create_symlink(tmp / "Loop.md", tmp / "Loop.md");
  fs::create_directories(tmp / "Sub");
  // Walking this link would lead from Sub to the root and into Sub again without end. Sub itself
  // is a real folder and is still discovered.
  fs::create_directory_symlink(tmp.path(), tmp / "Sub/Back up");  // a link to an ancestor
  Merge m;
  MergedLayout merged = m.run(tmp.path(), layout_with({doc_node(A, "Real.md")}));
  EXPECT_EQ(describe(merged.layout.nodes), "Real.md Sub");  // the link back is not walked
  // The broken links are not listed in the layout, so they are not missing entries and cause no
  // wait.
  EXPECT_EQ(m.waits, 0);
}

// Scene.md lands two levels down, in Act/Part, the folder its path names. Nowhere has no node, so
// its scene goes to the end of the top level. "Act//Two.md" is matched as if it were "Act/Two.md"
// and goes under Act, but the node keeps the path as it was given.
TEST(LayoutMerge, insert_by_path_appends_to_the_folder_or_the_top_level) {
  std::vector<project_model::ProjectNode> nodes = {folder_node(A, "Act", {folder_node(B, "Act/Part")})};
  insert_by_path(nodes, doc_node(C, "Act/Part/Scene.md"));
  insert_by_path(nodes, doc_node(D, "Nowhere/Scene.md"));
  insert_by_path(nodes, doc_node("E", "Act//Two.md"));  // normalised before comparing
  EXPECT_EQ(describe(nodes), "Act [Act/Part [Act/Part/Scene.md] Act//Two.md] Nowhere/Scene.md");
}

}  // namespace
}  // namespace velmora::project_manager
