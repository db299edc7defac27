/*
 * Opens projects in real temporary folders and checks what the open leaves in the shared states:
 * the binder tree, search index, snapshot record, user dictionary, backup configuration and
 * watcher. Files that the open should read are written first, and the layout is passed in as a
 * value built in memory. A second open on the same fixture reuses the same state objects, which is
 * how replaced data is told from leftovers. The title scanner and the project reference are
 * checked directly, without an open.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "velmora/command-api/backup_ops.hpp"
#include "velmora/command-api/comments.hpp"
#include "velmora/command-api/project_open.hpp"
#include "velmora/command-api/snapshot_ops.hpp"
#include "velmora/command-api/spelling_ops.hpp"
#include "velmora/command-api/state_access.hpp"
#include "velmora/document-io/document.hpp"
#include "velmora/project-manager/paths.hpp"
#include "velmora/project-manager/project_cache.hpp"
#include "velmora/project-model/settings.hpp"
#include "velmora/util-io/testing/log_capture.hpp"
#include "velmora/util-io/testing/temp_dir.hpp"

namespace velmora::command_api {
namespace {

namespace fs = std::filesystem;
namespace pm = project_manager;
using util_io::LogLevel;
using util_io::testing::LogCapture;
using util_io::testing::read_file;
using util_io::testing::write_file;

project_model::ProjectNode node(std::string ulid, project_model::NodeKind kind, std::string path, std::vector<project_model::ProjectNode> children = {}) {
  return project_model::ProjectNode{std::move(ulid), kind, std::move(path), std::move(children), std::nullopt};
}

// dir is declared first because root and cache are built from it; members are destroyed in
// reverse, so the folder outlives every state below it.
struct OpenFixture {
  util_io::testing::TempDir dir;
  fs::path root = dir / "Novel.velmora";
  fs::path cache = dir / "cache";
  BinderState binder;
  SearchState search;
  SnapshotState snapshot;
  SpellcheckState spellcheck;
  HashRegistryState registry;
  BackupState backup;
  WatcherState watcher;
  CoreServices services;

  OpenFixture() {
    fs::create_directories(root);
    fs::create_directories(cache);
  }
  // The body runs before any member is destroyed, so the watcher goes while services and the other
  // states still exist.
  ~OpenFixture() { watcher.watcher.lock_ignoring_poison()->reset(); }

  pm::OpenedProject project(std::vector<project_model::ProjectNode> nodes = {}, std::string backup_dir = "") {
    pm::OpenedProject p;
    p.root = root;
    p.settings = project_model::new_project_settings("Novel");
    p.settings.backup_dir = std::move(backup_dir);
    p.layout.nodes = std::move(nodes);
    return p;
  }
  void open(pm::OpenedProject p, std::optional<fs::path> cache_dir) {
    open_project_folder(services, {binder, search, snapshot, spellcheck, registry, backup, watcher}, std::move(p),
                        cache_dir);
  }
  // A project must be open. The lock is released on return, so the reference is good only until
  // the next open replaces the tree.
  const OpenBinder& tree() { return **binder.project.lock_ignoring_poison(); }
  fs::path backups() { return (*backup.config.lock_ignoring_poison())->backups_dir; }
};

// A title is used only if it stands in the front matter and is not empty. Late.md has its title
// after the closing rule and Quotes.md has an empty one, so both fall back to the file name
// without its extension.
TEST(ProjectOpen, binder_titles_come_from_the_disk_and_orders_run_depth_first) {
  OpenFixture f;
  write_file(f.root / "Part/Quoted.md", "---\nid: x\ntitle: \"The Quoted: One\"\n---\nbody\n");
  write_file(f.root / "Part/Late.md", "---\nid: x\n---\ntitle: Too late\n");
  write_file(f.root / "Part/Quotes.md", "---\ntitle: \"\"\n---\n");
  write_file(pm::folder_meta_path(f.root / "Part"), R"({"ulid": "F", "title": "Part One", "synopsis": null})");
  write_file(f.root / "Map.flow.json", R"({"header": {"name": "The Map"}})");
  write_file(f.root / "cover.png", "png");
  f.open(f.project({node("F", project_model::NodeKind::folder, "Part",
                         {node("D1", project_model::NodeKind::document, "Part/Quoted.md"),
                          node("D2", project_model::NodeKind::document, "Part/Late.md"),
                          node("D1", project_model::NodeKind::document, "Part/Quoted.md"),
                          node("D3", project_model::NodeKind::document, "Part/Quotes.md")}),
                    node("C", project_model::NodeKind::canvas, "Map.flow.json"), node("I", project_model::NodeKind::image, "cover.png")}),
         f.cache);

  const OpenBinder& tree = f.tree();
  EXPECT_EQ(tree.name, "Novel");
  struct Expect {
    std::string ulid, title;
    std::optional<std::string> disk_name;
    std::uint64_t order;
  };
  // Orders count the nodes kept, parent before children: Part takes 0, its documents 1 to 3, then
  // the canvas 4 and the image 5. The repeated D1 uses up no number. disk_name is set where the
  // title does not give the name on disk, as with The Quoted: One for Quoted.md; Late needs none.
  for (const Expect& e : std::vector<Expect>{{"F", "Part One", "Part", 0},
                                             {"D1", "The Quoted: One", "Quoted", 1},
                                             {"D2", "Late", std::nullopt, 2},
                                             {"D3", "Quotes", std::nullopt, 3},
                                             {"C", "The Map", "Map", 4},
                                             {"I", "cover", "cover.png", 5}}) {
    const auto* n = binder_model::find_node(tree, e.ulid);
    ASSERT_NE(n, nullptr) << e.ulid;
    EXPECT_EQ(n->title, e.title) << e.ulid;
    EXPECT_EQ(n->disk_name, e.disk_name) << e.ulid;
    EXPECT_EQ(n->order, e.order) << e.ulid;
  }
  // The repeated child is kept once; paths are still those on disk.
  EXPECT_EQ(binder_model::find_child_list(tree, std::string("F"))->size(), 3u);
  EXPECT_EQ(binder_model::node_disk_path(tree, "D1")->generic_string(), "Part/Quoted.md");
}

TEST(ProjectOpen, synced_backup_override_is_adopted_only_when_usable_here) {
  {  // relative: not adopted, remembered as "none" so that the next open does not decide again
    OpenFixture f;
    LogCapture logs;
    f.open(f.project({}, "backups"), f.cache);
    EXPECT_EQ(read_file(pm::backup_dir_override_path(f.cache)), "");
    EXPECT_EQ(logs.count(LogLevel::info, "project_manager::project_cache::backup_dir"), 1u);
    EXPECT_EQ(f.backups(), f.dir / "Velmora backups" / "Novel");
    // Cleared so that the count below covers the second open alone.
    logs.clear();
    f.open(f.project({}, "backups"), f.cache);
    EXPECT_EQ(logs.count(LogLevel::info, "project_manager::project_cache::backup_dir"), 0u);
  }
  {  // absolute, missing, with an existing parent: adopted and recorded
    OpenFixture f;
    const fs::path chosen = f.dir / "Backups Here";
    // The blanks around the path are trimmed before it is judged and recorded.
    f.open(f.project({}, "  " + chosen.string() + " "), f.cache);
    EXPECT_EQ(read_file(pm::backup_dir_override_path(f.cache)), chosen.string());
    // The chosen folder is a parent: the project's name is added below it, and the open creates
    // that folder.
    EXPECT_EQ(f.backups(), chosen / "Novel");
    EXPECT_TRUE(fs::is_directory(chosen / "Novel"));
  }
  {  // an existing entry wins even when empty
    OpenFixture f;
    // An empty file is a recorded answer of none, as in the first block, so the otherwise usable
    // folder in the settings is passed over.
    write_file(pm::backup_dir_override_path(f.cache), "");
    f.open(f.project({}, (f.dir / "Elsewhere").string()), f.cache);
    EXPECT_EQ(f.backups(), f.dir / "Velmora backups" / "Novel");
  }
  {  // no cache folder: no override at all, and the default parent setting applies
    OpenFixture f;
    // Only one key gets an answer, so the Parent folder expected below can come from nowhere else.
    // The lambda holds f by reference, and f outlives the open.
    f.services.app_setting_string = [&](std::string_view key) -> std::optional<std::string> {
      if (key == "backups.defaultParentDir") return (f.dir / "Parent").string();
      return std::nullopt;
    };
    f.open(f.project({}, (f.dir / "Elsewhere").string()), std::nullopt);
    EXPECT_EQ(f.backups(), f.dir / "Parent" / "Novel");
    auto config = f.backup.config.lock_ignoring_poison();
    EXPECT_EQ((*config)->retention, (RetentionPolicy{7, 4, 3}));
  }
}

// The title a document's front matter gives, before the layout has one; a file from another
// editor may open with a byte-order mark or end its lines with CR LF.
TEST(ProjectOpen, a_documents_title_is_read_from_its_front_matter) {
  // The bytes EF BB BF are the UTF-8 byte-order mark. In the literal, the last hex escape ends at
  // the dash after it; a hex digit there would be read as part of the escape.
  const struct {
    std::string bytes;
    std::optional<std::string> title;
  } cases[] = {
      {"---\nid: X\ntitle: \"The Quay\"\n---\nBody.\n", "The Quay"},
      {"---\r\ntitle: The Quay\r\n---\r\nBody.\r\n", "The Quay"},
      {"\xEF\xBB\xBF---\ntitle: The Quay\n---\nBody.\n", "The Quay"},
      {"Body only.\ntitle: Not one\n", std::nullopt},
      // As the document reader takes them: a close with blanks after it, old Mac line ends; a
      // rule further down is no front matter.
      {"---\ntitle: The Quay\n---  \nBody.\n", "The Quay"},
      {"---\rtitle: The Quay\r---\rBody.\r", "The Quay"},
      {"Body.\n\n---\ntitle: Not one\n---\n", std::nullopt},
      // A title the document writer had to escape reads back as the writer typed it.
      {"---\nid: X\ntitle: \"Say \\\"Hi\\\" \\\\ bye\"\n---\nBody.\n", "Say \"Hi\" \\ bye"},
      {"---\ntitle: \"\\\"Quoted\\\"\\tand tabbed\"\n---\n", "\"Quoted\"\tand tabbed"},
  };
  for (const auto& c : cases) EXPECT_EQ(scan_document_title(c.bytes), c.title) << c.bytes;
}

// The four lines give two words: the carriage returns and the blanks around beta are trimmed, the
// empty line is dropped and the second alpha folds into the first.
TEST(ProjectOpen, user_dictionary_words_are_trimmed_lines_without_repeats) {
  OpenFixture f;
  write_file(pm::custom_dictionary_path(f.root), "alpha\r\n\r\n  beta  \r\nalpha\r\n");
  f.open(f.project(), f.cache);
  auto record = f.spellcheck.record->lock_ignoring_poison();
  EXPECT_EQ(record->user_words, (std::set<std::string>{"alpha", "beta"}));
}

TEST(ProjectOpen, trash_is_rebuilt_from_the_folder_without_a_cache_and_live_nodes_win) {
  OpenFixture f;
  write_file(f.root / "Live.md", "---\nid: 01ARZ3NDEKTSV4RRFFQ69G5FAV\ntitle: Live\n---\n");
  write_file(f.root / "Trash/Copy.md", "---\nid: 01ARZ3NDEKTSV4RRFFQ69G5FAV\ntitle: Live\n---\n");
  write_file(f.root / "Trash/Old Scene.md", "---\nid: 01BX5ZZKBKACTAV9WEVGEMMVRZ\ntitle: Old\n---\n");
  write_file(f.root / "Trash/Board.flow.json", "{}");
  write_file(f.root / "Trash/.hidden.md", "x");
  LogCapture logs;
  // Copy.md carries the same id as Live.md, which is already in the layout, so the id stays with
  // the live node. With no cache folder, the trashed nodes can come only from scanning Trash.
  f.open(f.project({node("01ARZ3NDEKTSV4RRFFQ69G5FAV", project_model::NodeKind::document, "Live.md")}), std::nullopt);
  const OpenBinder& tree = f.tree();
  const auto* old = binder_model::find_node(tree, "01BX5ZZKBKACTAV9WEVGEMMVRZ");
  ASSERT_NE(old, nullptr);
  EXPECT_TRUE(old->trashed);
  // The file name gives this title, not the front matter, which says Old.
  EXPECT_EQ(old->title, "Old Scene");
  EXPECT_EQ(binder_model::node_disk_path(tree, old->ulid)->generic_string(), "Trash/Old Scene.md");
  EXPECT_FALSE(binder_model::find_node(tree, "01ARZ3NDEKTSV4RRFFQ69G5FAV")->trashed);
  EXPECT_EQ(tree.nodes.size(), 3u);  // live, old scene, board
  std::size_t reconcile_warnings = 0;
  for (const auto& r : logs.records()) {
    // rfind with position 0 tests for a prefix, so unrelated warnings from the open are not
    // counted.
    if (r.level == LogLevel::warn && r.message.rfind("trash reconcile: ", 0) == 0) ++reconcile_warnings;
  }
  EXPECT_EQ(reconcile_warnings, 1u);
}

TEST(ProjectOpen, a_later_open_replaces_every_state_and_an_unopenable_index_leaves_search_empty) {
  OpenFixture f;
  write_file(pm::custom_dictionary_path(f.root), "alpha\n");
  f.open(f.project(), f.cache);
  EXPECT_TRUE(f.search.lock_index_ignoring_poison()->has_value());
  // Planted so that an empty map after the second open proves the record was replaced; without an
  // entry it would be empty anyway.
  f.snapshot.record.lock_ignoring_poison()->last_auto_snapshot["x"] = std::chrono::steady_clock::now();
  {
    // The block ends this guard before the second open, which needs the same lock to put in its
    // own watcher.
    auto w = f.watcher.watcher.lock_ignoring_poison();
    ASSERT_TRUE(w->has_value());
    EXPECT_EQ((*w)->root(), f.root);
  }

  const fs::path second = f.dir / "Second.velmora";
  fs::create_directories(second);
  const fs::path blocked_cache = f.dir / "blocked";
  write_file(blocked_cache / "index.sqlite", "");
  fs::create_directories(blocked_cache / "index.sqlite-wal");  // the engine cannot open its journal
  // Without write permission the folder's entries can be neither removed nor added, so the open
  // cannot clear the blocked index and build a new one.
  fs::permissions(blocked_cache, fs::perms::owner_read | fs::perms::owner_exec);
  pm::OpenedProject p = f.project();
  p.root = second;
  f.open(std::move(p), blocked_cache);
  // Write permission comes back so that the temporary folder can be deleted at the end.
  fs::permissions(blocked_cache, fs::perms::owner_all);

  EXPECT_EQ(f.tree().root, second);
  EXPECT_FALSE(f.search.lock_index_ignoring_poison()->has_value());
  EXPECT_TRUE(f.snapshot.record.lock_ignoring_poison()->last_auto_snapshot.empty());
  EXPECT_EQ((*f.watcher.watcher.lock_ignoring_poison())->root(), second);

  // Every user of the root now works in the second project, none in the first.
  EXPECT_EQ(open_binder_root(f.binder).value_or(fs::path()), second);
  ASSERT_TRUE(create_comment(f.binder, NewComment{"N1", "c1", "q", "t", "Ana", "2024-05-01T10:00:00Z"}));
  EXPECT_TRUE(fs::exists(second / ".velmora" / "comments" / "N1.json"));
  EXPECT_FALSE(fs::exists(f.root / ".velmora" / "comments"));
  ASSERT_TRUE(list_snapshots("N1", f.binder));
  EXPECT_TRUE(f.spellcheck.record->lock_ignoring_poison()->user_words.empty()) << "the first project's words";
  ASSERT_TRUE(add_to_dictionary(f.binder, f.spellcheck, "Zorvath"));
  EXPECT_EQ(read_file(pm::custom_dictionary_path(second)), "Zorvath\n");
  EXPECT_EQ(read_file(pm::custom_dictionary_path(f.root)), "alpha\n");
  CoreServices asking;
  std::optional<fs::path> asked_for;
  // Records which root the backup lookup asks about and answers that there is no cache folder; a
  // root remembered from the first open would show up in asked_for.
  asking.cache_dir = [&](const fs::path& root) {
    asked_for = root;
    return std::optional<fs::path>();
  };
  ASSERT_TRUE(get_project_backup_dir(f.binder, f.backup, asking));
  EXPECT_EQ(asked_for, second);
}

// Comparing the whole text fixes the order of the keys, which a lookup by key would not notice.
TEST(ProjectOpen, project_reference_is_root_then_name) {
  EXPECT_EQ(serialize_project_ref("/books/Novel.velmora", "Novel"),
            R"({"root":"/books/Novel.velmora","name":"Novel"})");
}

}  // namespace
}  // namespace velmora::command_api
