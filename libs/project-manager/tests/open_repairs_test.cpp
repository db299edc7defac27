// What an open repairs besides the layout: copies of a project told apart from the project,
// a failed open leaving the folder as it found it, stale temporary files, folders nested
// deeper than project.json holds, rows older than their files, and the parent links of rows.
#include <gtest/gtest.h>

#include <chrono>

#include "lifecycle_fixture.hpp"
#include "velmora/db-index/db_index.hpp"
#include "velmora/db-index/node_rows.hpp"
#include "velmora/db-index/search_hits.hpp"
#include "velmora/project-manager/lifecycle.hpp"
#include "velmora/project-manager/paths.hpp"
#include "velmora/project-manager/project_cache.hpp"
#include "velmora/project-manager/stale_temporaries.hpp"
#include "velmora/util-io/content_hash.hpp"
#include "velmora/util-io/testing/log_capture.hpp"

namespace velmora::project_manager {
namespace {

using namespace lifecycle_testing;
using util_io::LogLevel;
using util_io::testing::LogCapture;

// Stands in the unnamed namespace, so it does not clash with functions of the same name in other
// test files linked into one program.
OpenOptions no_wait() {
  OpenOptions options;
  options.merge.wait_before_recheck = [] {};
  return options;
}

// Directory iteration has no fixed order, so the names are sorted to let two listings be compared
// with ==. Subfolders are named but not entered, and a folder that cannot be opened gives an empty
// list instead of an exception.
std::vector<std::string> entries_of(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The id is read from the marker's file name, as what follows the prefix; the content is not
// looked at. The list comes out sorted, and its size tells whether a folder has no marker, one, or
// several.
std::vector<std::string> marker_ids(const fs::path& root) {
  std::vector<std::string> ids;
  for (const std::string& name : entries_of(root)) {
    if (name.starts_with(project_id_marker_prefix)) ids.push_back(name.substr(project_id_marker_prefix.size()));
  }
  return ids;
}

// The file must exist already, or last_write_time throws. Call this after the last write to the
// file, because writing sets the time to now again.
void age(const fs::path& file, std::chrono::seconds by) {
  fs::last_write_time(file, fs::file_time_type::clock::now() - by);
}

// Asking for the cache folder puts a marker with an id into the project. A copy carries that
// marker along, so two folders claim one id, and what tells a copy from a move is whether the
// first place still holds the project.
TEST(ProjectCopies, a_cp_a_copy_gets_a_new_id_and_cache_while_a_moved_project_keeps_its_own) {
  TempDir tmp;
  const fs::path data = tmp / "data";
  const fs::path original = tmp / "Novel.velmora";
  write_settings(original);
  const auto first = project_cache_dir(data, original);
  ASSERT_TRUE(first);
  const std::vector<std::string> id = marker_ids(original);
  ASSERT_EQ(id.size(), 1u);

  // The recursive copy takes the marker too, so at this point both folders bear the same id.
  fs::copy(original, tmp / "Copy.velmora", fs::copy_options::recursive);
  LogCapture logs;
  const auto copy_cache = project_cache_dir(data, tmp / "Copy.velmora");
  ASSERT_TRUE(copy_cache);
  EXPECT_NE(*copy_cache, *first);
  const std::vector<std::string> copy_id = marker_ids(tmp / "Copy.velmora");
  ASSERT_EQ(copy_id.size(), 1u);  // the old marker is gone: the smaller id cannot win it back
  EXPECT_NE(copy_id, id);
  EXPECT_EQ(logs.count(LogLevel::info, project_cache_log_target), 1u);
  // Both keep what they now have.
  EXPECT_EQ(project_cache_dir(data, original), first);
  // Asking again must not hand out yet another id, or a copied project would lose its cache with
  // every call.
  EXPECT_EQ(project_cache_dir(data, tmp / "Copy.velmora"), copy_cache);
  EXPECT_EQ(marker_ids(original), id);

  // Moved away: the old place is gone, so the id and the cache stay with the project.
  fs::rename(original, tmp / "Moved.velmora");
  EXPECT_EQ(project_cache_dir(data, tmp / "Moved.velmora"), first);
  EXPECT_EQ(marker_ids(tmp / "Moved.velmora"), id);
  // The same folder by another path is no copy.
  fs::create_directory_symlink(tmp / "Moved.velmora", tmp / "Link.velmora");
  EXPECT_EQ(project_cache_dir(data, tmp / "Link.velmora"), first);
}

// The marker and the cache are made before it is known whether the folder is a project at all.
// When the open then fails, both must go again.
TEST(FailedOpen, an_ordinary_folder_is_left_as_it_was_found) {
  TempDir tmp;
  const fs::path data = tmp / "data";
  const fs::path folder = tmp / "Photos";
  write_file(folder / "holiday.txt", "not a project");
  const auto cache = project_cache_dir(data, folder);
  ASSERT_TRUE(cache);
  // Makes sure there is a marker to clear away; without it the comparison after the failed open
  // could pass for nothing.
  ASSERT_EQ(marker_ids(folder).size(), 1u);

  auto opened = open_project(folder, cache, no_wait());
  ASSERT_FALSE(opened);
  // The full listing is compared, so a leftover .velmora or Trash folder would fail this as surely
  // as a leftover marker.
  EXPECT_EQ(entries_of(folder), std::vector<std::string>{"holiday.txt"});
  EXPECT_FALSE(fs::exists(*cache));
}

// Here a good open comes first, and that makes the difference: a later failure may no longer take
// the marker and the cache away, although the same kind of failure clears them from a folder that
// never opened.
TEST(FailedOpen, a_project_keeps_its_confirmed_marker_and_cache_and_what_it_had) {
  TempDir tmp;
  const fs::path data = tmp / "data";
  const fs::path root = tmp / "Novel.velmora";
  write_settings(root);
  const auto cache = project_cache_dir(data, root);
  ASSERT_TRUE(cache);
  ASSERT_TRUE(open_project(root, cache, no_wait()));
  // Taken after the good open, so it includes everything that open made. Only names are compared,
  // which is why the damaged settings file does not upset the comparison.
  const auto before = entries_of(root);

  write_file(settings_path(root), "{ not json");  // the next open fails at the settings
  ASSERT_FALSE(open_project(root, cache, no_wait()));
  EXPECT_EQ(entries_of(root), before);
  EXPECT_TRUE(fs::exists(index_db_path(root, cache)));
}

// This project has never opened, so its cache looks as new as that of an ordinary folder. What
// counts is the file inside it, which the open did not make and could not make again.
TEST(FailedOpen, a_new_cache_that_received_migrated_files_is_kept) {
  TempDir tmp;
  const fs::path data = tmp / "data";
  const fs::path root = tmp / "Old";
  write_file(root / ".velmora" / ".bisync-baseline", "baseline");
  const auto cache = project_cache_dir(data, root);
  ASSERT_TRUE(cache);
  write_file(*cache / ".bisync-baseline", "baseline");  // as migration moves it
  ASSERT_FALSE(open_project(root, cache, no_wait()));   // no settings.json
  EXPECT_EQ(read_file(*cache / ".bisync-baseline"), "baseline");
  // The cache folder is found by the id in the marker. If the marker went while the cache stayed,
  // the project would get a new id and lose its way to the migrated file.
  EXPECT_EQ(marker_ids(root).size(), 1u);
  EXPECT_TRUE(fs::exists(root / ".velmora"));
}

TEST(FailedOpen, a_folder_that_is_not_there_is_not_made) {
  // A recent project moved away, or on a drive that is not mounted.
  TempDir tmp;
  // The parent folder is missing as well. Creating the project's subfolders with all their parents
  // would bring both back, so the last check looks at the parent.
  const fs::path gone = tmp / "Away" / "Novel.velmora";
  auto opened = open_project(gone, std::nullopt, no_wait());
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().kind, ProjectError::Kind::Io);
  EXPECT_EQ(opened.error().message(), "I/O error: No such file or directory");
  EXPECT_FALSE(fs::exists(tmp / "Away"));
}

// A match needs the leading .~, a name that is not empty, a dot, and then digits up to the very
// end. So .~a.b.c.md.99 matches in spite of its inner dots, while .~Chapter.md. has no digits,
// .~.5 has no name, .~Chapter.md.1a ends in a letter and .~lock.x.5# ends in a # sign. The names
// without .~ in front fail at the start.
TEST(StaleTemporaries, only_the_atomic_writes_own_names_match) {
  struct Case {
    std::string_view name;
    bool matches;
  } cases[] = {
      {".~Chapter.md.0", true},        {".~project.json.12", true},   {".~velmora_tmp.3", true},
      {".~a.b.c.md.99", true},         {".~lock.Chapter.odt#", false}, {".~lock.x.5#", false},
      {".~Chapter.md.", false},        {".~.5", false},               {".~Chapter.md.1a", false},
      {"~Chapter.md.1", false},        {".Chapter.md.1", false},      {"Chapter.md", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_atomic_write_temporary_name(c.name), c.matches) << c.name;
}

TEST(StaleTemporaries, an_open_removes_old_leftovers_and_nothing_else) {
  TempDir tmp;
  const fs::path root = tmp / "Novel.velmora";
  write_settings(root);
  const std::string id = util_io::new_ulid();
  write_doc(root, "Part/Scene.md", id);
  // One leftover in the root, one beside a document, one inside .velmora and one with a general
  // name, so the sweep has to reach further than the writer's own folders.
  const std::vector<fs::path> stale = {root / ".~project.json.4", root / "Part/.~Scene.md.17",
                                       root / ".velmora/comments/.~C.json.2", root / ".~velmora_tmp.8"};
  // Each stays for a reason of its own: the first has the form of a lock file, the second is too
  // young, the third lies in .git, and the last has no number at the end.
  const std::vector<fs::path> kept = {root / "Part/.~lock.Scene.odt#", root / "Part/.~Scene.md.18",
                                      root / ".git/.~config.3", root / "Part/.~notes"};
  for (const auto& f : stale) {
    write_file(f, "partial");
    age(f, std::chrono::hours(1));
  }
  for (const auto& f : kept) write_file(f, "keep");
  // These three are made just as old as the leftovers, so that only their name or place can be
  // what saves them.
  age(kept[0], std::chrono::hours(1));
  age(kept[2], std::chrono::hours(1));
  age(kept[3], std::chrono::hours(1));
  // kept[1] is fresh: a write that may still be in flight.

  auto opened = open_project(root, std::nullopt, no_wait());
  ASSERT_TRUE(opened) << opened.error().message();
  for (const auto& f : stale) EXPECT_FALSE(fs::exists(f)) << f;
  for (const auto& f : kept) EXPECT_TRUE(fs::exists(f)) << f;
  EXPECT_TRUE(fs::exists(root / "Part/Scene.md"));
}

TEST(DeepFolders, an_open_succeeds_and_leaves_what_lies_too_deep_out_of_the_layout) {
  TempDir tmp;
  const fs::path root = tmp / "Novel.velmora";
  write_settings(root);
  std::string rel = "Research";
  // Adds 69 folders below Research, which makes 70 levels, more than the layout may hold.
  for (int i = 1; i < 70; ++i) rel += "/d";
  write_doc(root, rel + "/Deep.md", util_io::new_ulid());
  write_doc(root, "Top.md", util_io::new_ulid());

  LogCapture logs;
  auto opened = open_project(root, std::nullopt, no_wait());
  ASSERT_TRUE(opened) << opened.error().message();
  EXPECT_GE(logs.count(LogLevel::warn), 1u);
  bool named = false;
  // The warning must say which folder was left out, so part of the nested path is looked for in
  // its text.
  for (const auto& r : logs.records()) named = named || (r.level == LogLevel::warn && r.message.find("Research/d/d") != std::string::npos);
  EXPECT_TRUE(named);
  ASSERT_TRUE(project_model::load_layout(root));  // saved and readable
  std::size_t depth = 0;
  // Follows the first child from level to level, which is enough because the chain has a single
  // entry on each. Research itself counts as 1, and a missing Research would give 0.
  for (const project_model::ProjectNode* n = find_node_by_path(opened->layout.nodes, "Research"); n != nullptr;
       n = n->children.empty() ? nullptr : &n->children.front()) {
    ++depth;
  }
  // Equality checks both sides: nothing deeper than the limit is kept, and nothing that still fits
  // is cut off.
  EXPECT_EQ(depth, project_model::max_node_depth);
  EXPECT_TRUE(find_node_by_path(opened->layout.nodes, "Top.md"));

  // The next open finds the same layout and writes nothing.
  const std::string saved = read_file(layout_path(root));
  auto again = open_project(root, std::nullopt, no_wait());
  ASSERT_TRUE(again) << again.error().message();
  // The folders that were left out are still on the disk and are found again each time. If that
  // counted as a change, every open would save the layout anew.
  EXPECT_EQ(read_file(layout_path(root)), saved);
}

TEST(DeepFolders, a_layout_listing_too_deep_a_binder_is_trimmed_by_the_merge) {
  TempDir tmp;
  const fs::path root = tmp / "Novel.velmora";
  write_settings(root);
  std::vector<project_model::ProjectNode> flat;  // every folder at the top: the merge re-hangs them by path
  std::string rel = "A";
  // Builds A, A/A, A/A/A and so on, up to five levels past the limit. As a flat list nothing is
  // too deep; the depth appears only once the merge hangs each folder under its parent, so
  // trimming before that step would miss it.
  for (std::size_t i = 0; i < project_model::max_node_depth + 5; ++i) {
    fs::create_directories(root / rel);
    flat.push_back(folder_node(util_io::new_ulid(), rel));
    rel += "/A";
  }
  auto merged = merge_layout_with_disk(root, layout_with(flat), no_wait().merge);
  ASSERT_TRUE(merged);
  std::string written;
  // The writer of project.json is the judge here: the merge has done its work if the result can be
  // written at all.
  EXPECT_TRUE(project_model::write_project_layout_json(merged->layout, written));
}

TEST(OpenIndex, rows_older_than_their_files_are_indexed_again_and_parents_come_from_the_layout) {
  TempDir tmp;
  const fs::path root = tmp / "Novel.velmora";
  write_settings(root);
  const std::string folder = util_io::new_ulid(), scene = util_io::new_ulid();
  write_folder(root, "Part", folder);
  write_doc(root, "Part/Scene.md", scene, "The lantern glows.\n");
  ASSERT_TRUE(open_project(root, std::nullopt, no_wait()));
  {
    // This scope closes the handle before the next open, which then finds an index with its parent
    // links wiped.
    auto db = db_index::open_index(index_db_path(root, std::nullopt));
    ASSERT_TRUE(db);
    EXPECT_EQ(db_index::node_by_ulid(*db, scene)->parent_ulid, folder);  // filled by the rebuild
    // An index from before parents were kept.
    ASSERT_TRUE(db->execute("UPDATE node SET parent_ulid = NULL", {}));
  }
  // A save whose index write never ran: the file is new, the row and body are old.
  write_doc(root, "Part/Scene.md", scene, "The harbour sleeps.\n");

  LogCapture logs;
  ASSERT_TRUE(open_project(root, std::nullopt, no_wait()));
  auto db = db_index::open_index(index_db_path(root, std::nullopt));
  ASSERT_TRUE(db);
  const auto row = db_index::node_by_ulid(*db, scene);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->parent_ulid, folder);
  // The hash covers the whole file, front matter included, so it shows that the row was renewed
  // from the file as it now stands.
  EXPECT_EQ(row->content_hash, util_io::content_hash(read_file(root / "Part/Scene.md")));
  // The collector reads five columns, so the query fills those the test does not need with
  // constants. The word harbour occurs only in the newer text, so a hit proves that the body was
  // indexed again.
  auto hits = db_index::collect_search_hits(
      *db, "SELECT f.ulid, f.title, '', '', 0.0 FROM doc_fts f WHERE doc_fts MATCH ?1", {std::string("harbour")});
  ASSERT_TRUE(hits);
  ASSERT_EQ(hits->size(), 1u);
  EXPECT_EQ((*hits)[0].ulid, scene);

  // In step now: a third open indexes nothing again.
  logs.clear();
  ASSERT_TRUE(open_project(root, std::nullopt, no_wait()));
  for (const auto& r : logs.records()) EXPECT_FALSE(r.message.starts_with("open_project: indexed again")) << r.message;
}

TEST(OpenLayout, an_unreadable_project_json_is_reported_with_its_kept_copy) {
  TempDir tmp;
  const fs::path root = tmp / "Novel.velmora";
  write_settings(root);
  ASSERT_TRUE(open_project(root, std::nullopt, no_wait()));
  // The first open had no project.json to read. This one reads a good file, which is the case
  // where the recovery flag must stay false.
  auto fine = open_project(root, std::nullopt, no_wait());
  ASSERT_TRUE(fine);
  EXPECT_FALSE(fine->layout_recovered);

  write_file(layout_path(root), "{ torn");
  auto opened = open_project(root, std::nullopt, no_wait());
  ASSERT_TRUE(opened);
  EXPECT_TRUE(opened->layout_recovered);
  ASSERT_TRUE(opened->corrupt_layout_copy);
  EXPECT_EQ(read_file(*opened->corrupt_layout_copy), "{ torn");
}

TEST(OpenIndex, an_index_file_that_is_not_a_whole_database_is_built_again) {
  // Torn by a crash or by a copy cut short: the index is derived and lives out of the writer's
  // sight, so it must not bar the project from opening.
  enum class Damage { junk, cut_short };
  // The two cases fail differently: junk was never a database, while the file cut short was
  // written by a real open and then lost its second half.
  for (const Damage damage : {Damage::junk, Damage::cut_short}) {
    TempDir tmp;
    const fs::path root = tmp / "Novel.velmora";
    const fs::path cache = tmp / "cache";
    write_settings(root);
    fs::create_directories(cache);
    const std::string scene = util_io::new_ulid();
    write_doc(root, "Scene.md", scene, "The lantern glows.\n");
    if (damage == Damage::junk) {
      write_file(cache / "index.sqlite", "not a database, only a few words");
    } else {
      ASSERT_TRUE(open_project(root, cache, no_wait()));
      // Half the file keeps its beginning, so it can still look like a database at the start while
      // pages it refers to are gone.
      fs::resize_file(cache / "index.sqlite", fs::file_size(cache / "index.sqlite") / 2);
    }

    LogCapture logs;
    {
      auto opened = open_project(root, cache, no_wait());
      ASSERT_TRUE(opened) << opened.error().message();
      EXPECT_TRUE(db_index::node_by_ulid(*opened->index, scene));
      std::size_t told = 0;
      // Exactly one message about the index is expected, so the rebuild is neither silent nor
      // repeated within one open.
      for (const auto& r : logs.records()) told += r.message.starts_with("open_project: the index at ") ? 1 : 0;
      EXPECT_EQ(told, 1u);
    }
    // The scope above has closed the rebuilt index, so this open has to read it back from the disk
    // and shows that the repair lasted.
    auto again = open_project(root, cache, no_wait());
    ASSERT_TRUE(again) << again.error().message();
  }
}

}  // namespace
}  // namespace velmora::project_manager
