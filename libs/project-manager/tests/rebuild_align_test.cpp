/*
 * Checks how align_index_with_layout brings existing index rows into line with the project layout.
 * Each test writes files, saves a layout and seeds rows that disagree with it, then runs the
 * alignment and looks at the returned count, the rows and the log. The layout's ulid replaces the
 * index's, unless the file itself claims the old one, cannot be read, or another row already holds
 * the new one; in those cases the rows stay as they were and a warning says why. Nodes of the
 * layout without a row are indexed if they exist on disk.
 */
#include <algorithm>

#include "rebuild_fixture.hpp"
#include "velmora/project-model/folder_meta.hpp"

namespace velmora::project_manager {
namespace {

using testing::layout_node;
using testing::row;
using testing::ulid;
using util_io::LogLevel;
using util_io::testing::LogCapture;

// Counts records of one level from the rebuild log target whose text begins with the prefix.
// Matching only the beginning lets a test pin the reason without fixing the details that follow
// it.
std::size_t messages_starting(const LogCapture& log, LogLevel level, std::string_view prefix) {
  const auto records = log.records();
  return static_cast<std::size_t>(std::count_if(records.begin(), records.end(), [&](const auto& r) {
    return r.level == level && r.target == kRebuildLogTarget && r.message.starts_with(prefix);
  }));
}

class AlignTest : public testing::RebuildTest {};

// The layout renamed the identity of a folder and of a document that the index knows under
// older ulids; every table must follow the new ulids and no searchable text may be lost.
TEST_F(AlignTest, rekeys_rows_in_every_table_and_keeps_bodies) {
  const std::string old_folder = ulid("F0"), new_folder = ulid("F1");
  const std::string old_doc = ulid("D0"), new_doc = ulid("D1");
  const std::string child = ulid("C"), other = ulid("X");
  // Scene.md claims the ulid that index and layout already share, so only its parent link has to
  // change. Notes.md claims nothing, which leaves the layout free to rename it.
  write("Part/Scene.md", "---\nid: " + child + "\ntitle: Scene\n---\nThe scene.\n");
  write("Notes.md", "Plain notes without front matter.\n");
  write("Other.md", "---\nid: " + other + "\n---\nOther.\n");
  std::filesystem::create_directories(root() / "Part");
  save_nodes({layout_node(new_folder, project_model::NodeKind::folder, "Part",
                          {layout_node(child, project_model::NodeKind::document, "Part/Scene.md")}),
              layout_node(new_doc, project_model::NodeKind::document, "Notes.md"),
              layout_node(other, project_model::NodeKind::document, "Other.md")});

  upsert(row(old_folder, "Part", "folder"));
  auto scene = row(child, "Part/Scene.md");
  // The scene hangs under the folder's old ulid, so re-keying the folder must also rewrite this
  // link in a row that keeps its own ulid.
  scene.parent_ulid = old_folder;
  upsert(scene);
  upsert(row(old_doc, "Notes.md"));
  upsert(row(other, "Other.md"));
  // The stored bodies differ on purpose from the text on disk ("child body" against "The scene.").
  // Finding them again afterwards proves that they were carried over and not read anew from the
  // files.
  ASSERT_TRUE(db_index::update_fts_body(db(), child, "child body"));
  ASSERT_TRUE(db_index::update_fts_body(db(), old_doc, "notes body"));
  // Each old ulid gets exactly one row per referring column, with the links laid in both
  // directions. That is why every count further down must be 1 for the new ulid and 0 for the old.
  for (const std::string& old_id : {old_folder, old_doc}) {
    exec("INSERT INTO node_keyword (node_ulid, keyword) VALUES (?1, 'tag')", {old_id});
    exec("INSERT INTO snapshot (id, node_ulid, created_at, file_path) VALUES (?1, ?2, 't', 'f')",
         {"snap-" + old_id, old_id});
    exec("INSERT INTO story_link (src_ulid, target_ulid) VALUES (?1, ?2)", {old_id, other});
    exec("INSERT INTO story_link (src_ulid, target_ulid) VALUES (?1, ?2)", {other, old_id});
    exec("INSERT INTO story_relationship (from_ulid, to_ulid, type) VALUES (?1, ?2, 'ally')",
         {old_id, other});
    exec("INSERT INTO story_relationship (from_ulid, to_ulid, type) VALUES (?1, ?2, 'rival')",
         {other, old_id});
    exec("INSERT INTO craft_link (source_ulid, kind, target_id) VALUES (?1, 'theme', ?2)",
         {old_id, other});
    exec("INSERT INTO craft_link (source_ulid, kind, target_id) VALUES (?1, 'theme', ?2)",
         {other, old_id});
    exec("INSERT INTO craft_scaffold (node_ulid, family, methodology_id) VALUES (?1, 'plot', 'x')",
         {old_id});
  }

  LogCapture log;
  // Two identities change, the folder's and that of Notes.md. The scene's new parent link is a
  // consequence of the first and is not counted on its own.
  EXPECT_EQ(align_index_with_layout(db(), root()), 2u);
  EXPECT_EQ(messages_starting(log, LogLevel::info,
                              "align_index_with_layout: index identity realigned"),
            2u);

  const std::string_view referring[] = {
      "SELECT COUNT(*) FROM node WHERE ulid = ?1",
      "SELECT COUNT(*) FROM node_keyword WHERE node_ulid = ?1",
      "SELECT COUNT(*) FROM snapshot WHERE node_ulid = ?1",
      "SELECT COUNT(*) FROM story_link WHERE src_ulid = ?1",
      "SELECT COUNT(*) FROM story_link WHERE target_ulid = ?1",
      "SELECT COUNT(*) FROM story_relationship WHERE from_ulid = ?1",
      "SELECT COUNT(*) FROM story_relationship WHERE to_ulid = ?1",
      "SELECT COUNT(*) FROM craft_link WHERE source_ulid = ?1",
      "SELECT COUNT(*) FROM craft_link WHERE target_id = ?1",
      "SELECT COUNT(*) FROM craft_scaffold WHERE node_ulid = ?1",
  };
  // Each statement looks at one column that can hold a ulid. A table left out of the re-keying
  // shows up here as 1 for the old ulid and 0 for the new.
  for (const auto sql : referring) {
    for (const auto& [old_id, new_id] : {std::pair{old_folder, new_folder}, {old_doc, new_doc}}) {
      EXPECT_EQ(scalar(sql, {old_id}), "0") << sql << " old " << old_id;
      EXPECT_EQ(scalar(sql, {new_id}), "1") << sql << " new " << new_id;
    }
  }
  EXPECT_EQ(at("Part/Scene.md")->parent_ulid, new_folder);
  EXPECT_EQ(body_of(child), "child body");
  EXPECT_EQ(body_of(new_doc), "notes body");
  // Full-text rows must move as well: one left under an old ulid would still match searches
  // without belonging to a node.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM doc_fts WHERE ulid IN (?1, ?2)", {old_folder, old_doc}),
            "0");
  EXPECT_EQ(scalar("PRAGMA foreign_key_check"), "<none>");
  // The alignment must not leave a transaction open on the connection it was handed.
  EXPECT_FALSE(db().in_transaction());
  // Aligned: a second pass changes nothing.
  EXPECT_EQ(align_index_with_layout(db(), root()), 0u);
}

TEST_F(AlignTest, leaves_a_row_whose_file_claims_the_old_ulid) {
  const std::string old_id = ulid("OLD"), new_id = ulid("NEW");
  // The file's own front matter names the ulid that the index holds, so two sources agree against
  // the layout. The file decides, and re-keying would separate the row from the identity written
  // in the document.
  write("Chapter.md", "---\nid: " + old_id + "\ntitle: Chapter\n---\nText.\n");
  save_nodes({layout_node(new_id, project_model::NodeKind::document, "Chapter.md")});
  upsert(row(old_id, "Chapter.md"));
  exec("INSERT INTO node_keyword (node_ulid, keyword) VALUES (?1, 'kept')", {old_id});

  LogCapture log;
  EXPECT_EQ(align_index_with_layout(db(), root()), 0u);
  EXPECT_EQ(messages_starting(log, LogLevel::warn,
                              "align_index_with_layout: Chapter.md claims " + old_id +
                                  " itself while the layout says " + new_id),
            1u);
  EXPECT_EQ(at("Chapter.md")->ulid, old_id);
  // The keyword stays attached to the old ulid, which shows that the refusal came before any
  // referring table was touched.
  EXPECT_EQ(scalar("SELECT node_ulid FROM node_keyword"), old_id);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM node WHERE ulid = ?1", {new_id}), "0");
}

TEST_F(AlignTest, moves_a_row_onto_the_path_the_layout_gives_it) {
  const std::string id = ulid("M");
  write("StoryBible/Mara.md", "---\ntitle: Mara\n---\nA sailor.\n");
  save_nodes({layout_node(id, project_model::NodeKind::document, "StoryBible/Mara.md")});
  // The row already has the layout's ulid but names a path where no file was written. Its title is
  // the old path and its scope the default, so both reveal whether the row was refreshed.
  auto old = row(id, "Drafts/Mara.md");
  old.order_index = 4;
  upsert(old);

  LogCapture log;
  EXPECT_EQ(align_index_with_layout(db(), root()), 1u);
  EXPECT_EQ(messages_starting(log, LogLevel::info,
                              "align_index_with_layout: row re-pathed onto the file it names"),
            1u);
  EXPECT_FALSE(at("Drafts/Mara.md"));
  const auto moved = at("StoryBible/Mara.md");
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->ulid, id);
  // Scope follows the new path under StoryBible/, while the order below, which no file records,
  // has to survive the move.
  EXPECT_EQ(moved->scope, "bible");
  EXPECT_EQ(moved->title, "Mara");  // read again from the file
  EXPECT_EQ(moved->order_index, 4);
  // No body was stored before, so this text can only have come from the file at the new path.
  EXPECT_EQ(body_of(id), "A sailor.\n");
}

TEST_F(AlignTest, seeds_missing_folders_and_indexes_missing_files) {
  const std::string part = ulid("P"), bare = ulid("B"), doc = ulid("D"), image = ulid("I");
  const std::string trashed = ulid("T");
  std::filesystem::create_directories(root() / "Part One");
  std::filesystem::create_directories(root() / "StoryBible/Places");
  // Part One gets a title of its own in its folder metadata. StoryBible/Places has no metadata and
  // must fall back on its folder name.
  ASSERT_TRUE(project_model::save_folder_meta(root() / "Part One", {part, "The First Part", std::nullopt}));
  write("Part One/Opening.md", "# Opening\n\nIt begins.\n");
  write("StoryBible/Places/map.png", "\x89PNG image bytes");
  // A file in the trash is still indexed here, because the layout names it; the alignment goes by
  // layout nodes and not by a scan of the folders.
  write("Trash/Cut.md", "Cut scene.\n");
  save_nodes({layout_node(part, project_model::NodeKind::folder, "Part One",
                          {layout_node(doc, project_model::NodeKind::document, "Part One/Opening.md")},
                          "chapter"),
              layout_node(bare, project_model::NodeKind::folder, "StoryBible/Places",
                          {layout_node(image, project_model::NodeKind::image, "StoryBible/Places/map.png")}),
              layout_node(ulid("GONE"), project_model::NodeKind::document, "Missing.md"),
              layout_node(ulid("GONEF"), project_model::NodeKind::folder, "Missing Folder"),
              layout_node(trashed, project_model::NodeKind::document, "Trash/Cut.md")});

  // Five nodes exist on disk: Part One, Opening.md, Places, map.png and Cut.md. Missing.md and
  // Missing Folder have nothing behind them and must neither be counted nor get a row.
  EXPECT_EQ(align_index_with_layout(db(), root()), 5u);

  const auto folder = at("Part One");
  ASSERT_TRUE(folder);
  EXPECT_EQ(folder->ulid, part);
  EXPECT_EQ(folder->kind, "folder");
  EXPECT_EQ(folder->title, "The First Part");
  EXPECT_EQ(folder->section_type, "chapter");
  EXPECT_EQ(folder->scope, "manuscript");
  // A folder has no content to hash, so the field stays empty.
  EXPECT_EQ(folder->content_hash, "");
  const auto places = at("StoryBible/Places");
  ASSERT_TRUE(places);
  EXPECT_EQ(places->title, "Places");
  EXPECT_EQ(places->scope, "bible");

  EXPECT_EQ(at("Part One/Opening.md")->ulid, doc);  // the layout's ulid for a file without one
  EXPECT_EQ(at("Part One/Opening.md")->title, "Opening");
  const auto map = at("StoryBible/Places/map.png");
  ASSERT_TRUE(map);
  EXPECT_EQ(map->kind, "image");
  EXPECT_EQ(map->ulid, image);
  // An image takes its title from the file name without the extension, counts no words, and is
  // hashed over its raw bytes.
  EXPECT_EQ(map->title, "map");
  EXPECT_EQ(map->word_count, 0);
  EXPECT_EQ(map->content_hash, util_io::content_hash("\x89PNG image bytes"));
  EXPECT_EQ(at("Trash/Cut.md")->ulid, trashed);
  EXPECT_FALSE(at("Missing.md"));
  EXPECT_FALSE(at("Missing Folder"));
}

TEST_F(AlignTest, never_writes_over_a_row_another_file_owns) {
  const std::string owner = ulid("OWN"), layout_id = ulid("LAY"), copy = ulid("CPY");
  // A copy whose front matter still names the original, and a path whose row and layout
  // ulid both already name other files.
  write("Original.md", "---\nid: " + owner + "\n---\nOriginal.\n");
  write("Copy.md", "---\nid: " + owner + "\n---\nCopy.\n");
  write("Crossed.md", "Crossed.\n");
  write("Elsewhere.md", "Elsewhere.\n");
  // Copy.md has a layout ulid of its own, but its front matter names the ulid of Original.md.
  // Crossed.md is IDX in the index and LAY in the layout, while LAY already belongs to the row of
  // Elsewhere.md. Following either lead would overwrite the row of another file.
  save_nodes({layout_node(copy, project_model::NodeKind::document, "Copy.md"),
              layout_node(layout_id, project_model::NodeKind::document, "Crossed.md")});
  upsert(row(owner, "Original.md"));
  upsert(row(ulid("IDX"), "Crossed.md"));
  upsert(row(layout_id, "Elsewhere.md"));

  LogCapture log;
  // Both conflicts end without a change: the copy gets no row, and the two crossed rows keep their
  // ulids and paths.
  EXPECT_EQ(align_index_with_layout(db(), root()), 0u);
  EXPECT_EQ(messages_starting(log, LogLevel::warn,
                              "align_index_with_layout: Copy.md claims " + owner +
                                  ", which already names Original.md, — not indexing it"),
            1u);
  EXPECT_EQ(messages_starting(log, LogLevel::warn,
                              "align_index_with_layout: Crossed.md is " + ulid("IDX") +
                                  " in the index and " + layout_id + " in the layout, but " +
                                  layout_id + " already names Elsewhere.md — leaving both alone"),
            1u);
  EXPECT_FALSE(at("Copy.md"));
  EXPECT_EQ(at("Original.md")->ulid, owner);
  EXPECT_EQ(at("Crossed.md")->ulid, ulid("IDX"));
  EXPECT_EQ(at("Elsewhere.md")->ulid, layout_id);
}

TEST_F(AlignTest, does_not_rekey_when_the_file_cannot_be_read) {
  const std::string old_id = ulid("OLD"), new_id = ulid("NEW");
  std::filesystem::create_directories(root() / "Part");
  // With metadata that does not parse, nobody can tell whether the folder claims the old ulid, so
  // the alignment must not assume that it is free to rename it.
  write("Part/.folder.json", "{ not json");
  save_nodes({layout_node(new_id, project_model::NodeKind::folder, "Part")});
  upsert(row(old_id, "Part", "folder"));

  LogCapture log;
  EXPECT_EQ(align_index_with_layout(db(), root()), 0u);
  EXPECT_EQ(messages_starting(log, LogLevel::warn,
                              "align_index_with_layout: Part could not be read — not re-keying"),
            1u);
  EXPECT_EQ(at("Part")->ulid, old_id);
}

TEST_F(AlignTest, without_a_readable_layout_nothing_changes) {
  write("project.json", "{ broken");
  write("Loose.md", "Loose.\n");
  // A layout that cannot be parsed gives no entries, the same as one without nodes. Loose.md
  // therefore stays out of the index, since only a rebuild scans for files the layout does not
  // name.
  EXPECT_TRUE(layout_entries(root()).empty());
  EXPECT_EQ(align_index_with_layout(db(), root()), 0u);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM node"), "0");
}

}  // namespace
}  // namespace velmora::project_manager
