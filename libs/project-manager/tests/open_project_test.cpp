// Opening a project: the layout repaired and saved only when it changed, the index built or
// brought to the current generation, and an unreadable project.json kept rather than lost.
#include <gtest/gtest.h>

#include "lifecycle_fixture.hpp"
#include "velmora/db-index/db_index.hpp"
#include "velmora/db-index/node_rows.hpp"
#include "velmora/document-revision/installation_identity.hpp"
#include "velmora/project-manager/lifecycle.hpp"
#include "velmora/project-manager/paths.hpp"
#include "velmora/util-io/testing/log_capture.hpp"

namespace velmora::project_manager {
namespace {

using namespace lifecycle_testing;
using util_io::LogLevel;
using util_io::testing::LogCapture;

// The pause hook before the merge's recheck becomes an empty lambda, so whatever wait it stands
// for costs a test no time. All other options keep their defaults.
OpenOptions no_wait() {
  OpenOptions options;
  options.merge.wait_before_recheck = [] {};
  return options;
}

// Matches only the start of a message, so a path or a number in its tail does not matter, and it
// looks at no level. A message that holds the words further in is not counted.
std::size_t count_message(const LogCapture& logs, std::string_view prefix) {
  std::size_t n = 0;
  for (const auto& r : logs.records()) n += r.message.starts_with(prefix) ? 1 : 0;
  return n;
}

// Only Two.md brings an id of its own. One.md and Part/Three.md have none, so the open must make
// identities for them and keep them in the layout and the index, since the files themselves may
// not change.
TEST(OpenProject, a_folder_of_loose_markdown_files_is_discovered_stamped_and_indexed) {
  TempDir tmp;
  const fs::path root = tmp / "Loose";
  write_settings(root);
  const std::string id = util_io::new_ulid();
  const std::string one = "# One\n\nFirst words.\n";
  const std::string two = doc_text(id, "Two", "Second words.\n");
  write_file(root / "One.md", one);
  write_file(root / "Two.md", two);
  write_file(root / "Part/Three.md", "Third words.\n");
  // A file that is not Markdown, there to show that discovery passes it over: it would make the
  // count of top-level nodes four instead of three.
  write_file(root / "cover.png", "png");
  const fs::path cache = tmp / "cache";
  fs::create_directories(cache);

  auto opened = open_project(root, cache, no_wait());
  ASSERT_TRUE(opened) << opened.error().message();

  // The writer's files are not touched.
  EXPECT_EQ(read_file(root / "One.md"), one);
  EXPECT_EQ(read_file(root / "Two.md"), two);
  EXPECT_TRUE(fs::is_directory(root / ".velmora"));
  EXPECT_TRUE(fs::is_directory(root / "Trash"));

  // The discovered layout is stamped and saved.
  const project_model::ProjectLayout& layout = opened->layout;
  // The three are One.md, Two.md and the folder Part. Part/Three.md hangs under Part and so is not
  // counted here.
  EXPECT_EQ(layout.nodes.size(), 3u);
  // Revisions are kept per installation, and the first save counts as 1. If the open left no entry
  // for this installation, at() throws and the test fails that way.
  EXPECT_EQ(layout.rev.at(document_revision::installer_id()), 1u);
  // The returned layout and the saved one must be equal, or a caller that goes on working with the
  // returned one would start from a state the disk does not have.
  EXPECT_EQ(project_model::load_layout(root).value(), layout);
  const project_model::ProjectNode* two_node = find_node_by_path(opened->layout.nodes, "Two.md");
  ASSERT_NE(two_node, nullptr);
  EXPECT_EQ(two_node->ulid, id);
  const project_model::ProjectNode* part = find_node_by_path(opened->layout.nodes, "Part");
  ASSERT_NE(part, nullptr);
  ASSERT_EQ(part->children.size(), 1u);
  EXPECT_EQ(part->children[0].path, "Part/Three.md");

  // The empty index was rebuilt with the layout's identities and set to generation 1.
  db_index::IndexDb& db = *opened->index;
  EXPECT_EQ(db_index::user_version(db).value(), 1);
  EXPECT_TRUE(fs::exists(cache / "index.sqlite"));
  for (const char* rel : {"One.md", "Two.md", "Part/Three.md"}) {
    // Two failures are told apart here: value() throws when the query itself fails, while an empty
    // optional means that the query ran and found no row.
    auto row = db_index::node_by_path(db, rel).value();
    ASSERT_TRUE(row) << rel;
    // This matters most for One.md and Part/Three.md. Their ids were made during the open, so
    // equal values show that the index took them from the layout and did not make a second set.
    EXPECT_EQ(row->ulid, find_node_by_path(opened->layout.nodes, rel)->ulid) << rel;
  }
}

// The first open does all the repairing, saving and indexing. The second starts from its result
// and must find nothing left to do.
TEST(OpenProject, an_open_that_changes_nothing_writes_nothing) {
  TempDir tmp;
  const fs::path root = tmp / "P";
  write_settings(root);
  write_doc(root, "Chapter.md", util_io::new_ulid());
  ASSERT_TRUE(open_project(root, std::nullopt, no_wait()));
  const std::string saved = read_file(root / "project.json");
  // The text alone would not show a needless save, because writing the same bytes again leaves it
  // equal. The time of the last write gives that away.
  const auto stamp = fs::last_write_time(root / "project.json");

  // Capture begins after the first open, whose own message about the empty index would otherwise
  // spoil the count of zero below.
  LogCapture logs;
  auto again = open_project(root, std::nullopt, no_wait());
  ASSERT_TRUE(again) << again.error().message();
  EXPECT_EQ(read_file(root / "project.json"), saved);
  EXPECT_EQ(fs::last_write_time(root / "project.json"), stamp);
  EXPECT_EQ(count_message(logs, "open_project: empty index"), 0u);
  // One closing message proves that the capture was listening, so the zero above means that no
  // rebuild took place and not that nothing was logged.
  EXPECT_EQ(count_message(logs, "open_project ok"), 1u);
}

// The folder holds a document but no settings, and a document alone does not make it a project
// that can be opened.
TEST(OpenProject, a_missing_settings_file_fails_the_open) {
  TempDir tmp;
  write_doc(tmp.path(), "Chapter.md", util_io::new_ulid());
  auto opened = open_project(tmp.path(), std::nullopt, no_wait());
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().kind, ProjectError::Kind::Layout);
  // Only the beginning is compared, because what follows depends on the temporary folder. The
  // missing file shows up as an I/O error wrapped in a layout error.
  EXPECT_TRUE(opened.error().message().starts_with("Layout error: I/O error at "))
      << opened.error().message();
}

TEST(OpenProject, an_unreadable_layout_is_copied_aside_before_it_is_replaced) {
  TempDir tmp;
  const fs::path root = tmp / "P";
  write_settings(root);
  write_doc(root, "Chapter.md", util_io::new_ulid());
  // The text breaks off inside the first label, with the label, the array and the outer object all
  // left open. It cannot be parsed, yet it holds a label that would be lost if the file were
  // simply replaced.
  const std::string broken = R"({"version": 1, "nodes": [], "labels": [{"id": "mine")";
  write_file(root / "project.json", broken);

  LogCapture logs;
  auto opened = open_project(root, std::nullopt, no_wait());
  ASSERT_TRUE(opened) << opened.error().message();

  std::vector<fs::path> copies;
  // The copy's name ends in the time of the open, which the test cannot know, so the copy is
  // looked up by its fixed beginning.
  for (const auto& e : fs::directory_iterator(root)) {
    if (e.path().filename().string().starts_with("project.json.corrupt-")) copies.push_back(e.path());
  }
  ASSERT_EQ(copies.size(), 1u);
  const std::string name = copies[0].filename().string();
  // Some file systems do not allow a colon in a name, so the time is written with dashes
  // throughout.
  EXPECT_EQ(name.find(':'), std::string::npos) << name;
  // Compares lengths only: 21 characters of fixed prefix and 19 of date and time make 40. A second
  // copy marker or a fraction of a second would make the name longer.
  EXPECT_EQ(name.size(), std::string("project.json.corrupt-2024-01-01T00-00-00").size()) << name;
  EXPECT_EQ(read_file(copies[0]), broken);

  // The default layout, filled from the disk, replaced the broken file.
  EXPECT_EQ(opened->layout.nodes.size(), 1u);
  EXPECT_EQ(project_model::load_layout(root).value(), opened->layout);
  EXPECT_EQ(count_message(logs, "open_project: project.json corrupt ("), 1u);
  bool named = false;
  for (const auto& r : logs.records()) {
    // The warning has to carry the full path of the copy, since it is what leads a reader of the
    // log to the old text.
    named |= r.level == LogLevel::warn && r.message.find(copies[0].string()) != std::string::npos;
  }
  EXPECT_TRUE(named);
}

TEST(OpenProject, an_unreadable_layout_that_cannot_be_copied_is_left_untouched) {
  TempDir tmp;
  const fs::path root = tmp / "P";
  write_settings(root);
  write_doc(root, "Chapter.md", util_io::new_ulid());
  // A folder in place of the file: it cannot be read, so it cannot be copied either.
  fs::create_directories(root / "project.json");
  auto opened = open_project(root, std::nullopt, no_wait());
  ASSERT_TRUE(opened) << opened.error().message();
  // With no copy made, replacing the entry would destroy the only original. The open therefore
  // succeeds but leaves project.json alone, and the layout it built from the disk exists only in
  // the returned value.
  EXPECT_TRUE(fs::is_directory(root / "project.json"));
  EXPECT_TRUE(fs::is_empty(root / "project.json"));
  EXPECT_NE(find_node_by_path(opened->layout.nodes, "Chapter.md"), nullptr);
}

// Generation 1 is the current one. An index at 0 is older and is rebuilt; one at 2 is not rebuilt
// but only has its number set back to 1; one at 1 needs neither. All three must end at 1.
TEST(OpenProject, index_generation_decides_between_rebuild_and_restamp) {
  struct Case {
    int generation;
    bool rebuilt;
  };
  for (const Case& c : {Case{0, true}, Case{2, false}, Case{1, false}}) {
    TempDir tmp;
    const fs::path root = tmp / "P";
    write_settings(root);
    write_doc(root, "Chapter.md", util_io::new_ulid());
    ASSERT_TRUE(open_project(root, std::nullopt, no_wait()));
    {
      // The inner scope ends this handle before the project is opened again, so the open meets the
      // changed number in a file that the test no longer holds.
      auto db = db_index::open_index(index_db_path(root, std::nullopt)).value();
      ASSERT_TRUE(db.execute_batch("PRAGMA user_version = " + std::to_string(c.generation)));
    }
    LogCapture logs;
    auto opened = open_project(root, std::nullopt, no_wait());
    ASSERT_TRUE(opened) << opened.error().message();
    EXPECT_EQ(count_message(logs, "open_project: index predates the current indexer"),
              c.rebuilt ? 1u : 0u)
        << c.generation;
    EXPECT_EQ(db_index::user_version(*opened->index).value(), 1) << c.generation;
  }
}

TEST(OpenProject, restores_a_searchable_body_that_went_missing) {
  TempDir tmp;
  const fs::path root = tmp / "P";
  write_settings(root);
  const std::string id = util_io::new_ulid();
  write_doc(root, "Chapter.md", id, "The lighthouse keeper.\n");
  ASSERT_TRUE(open_project(root, std::nullopt, no_wait()));
  {
    auto db = db_index::open_index(index_db_path(root, std::nullopt)).value();
    // Empties the body in the index and leaves the file alone. No change of the file can tell the
    // open about the loss, so it has to notice the missing text itself.
    ASSERT_TRUE(db_index::update_fts_body(db, id, ""));
  }
  LogCapture logs;
  ASSERT_TRUE(open_project(root, std::nullopt, no_wait()));
  EXPECT_EQ(count_message(logs, "open_project: restored the searchable text"), 1u);
}

// project.json comes from other machines: a path in it that leads out of the project must not
// have the open read (and index, and so let search show) a file that is not the writer's project.
TEST(OpenProject, layout_paths_that_lead_outside_the_project_are_not_followed) {
  TempDir tmp;
  const fs::path root = tmp / "Novel";
  write_settings(root);
  // The file really exists, so a path that was followed would find something to read. Were it
  // absent, its nodes might vanish merely for want of a file and the test would prove nothing.
  write_file(tmp / "Private/diary.md", "private words\n");
  const std::string inside = util_io::new_ulid();
  write_doc(root, "Part/Scene.md", inside);
  const std::string outer = util_io::new_ulid();
  const std::string absolute = util_io::new_ulid();
  // Four shapes of path: one that climbs out, one that is absolute, a folder outside with a child
  // of its own, and one that takes a detour through \"..\" but ends inside the project.
  const project_model::ProjectLayout layout = layout_with({
      doc_node(outer, "../Private/diary.md"),
      doc_node(absolute, (tmp / "Private/diary.md").string()),
      folder_node(util_io::new_ulid(), "../Private", {doc_node(util_io::new_ulid(), "../Private/diary.md")}),
      folder_node(util_io::new_ulid(), "Part", {doc_node(inside, "Part/../Part/Scene.md")}),
  });
  ASSERT_TRUE(project_model::save_layout(root, layout));
  const fs::path cache = tmp / "cache";
  fs::create_directories(cache);

  auto opened = open_project(root, cache, no_wait());
  ASSERT_TRUE(opened) << opened.error().message();
  // The three outside entries are gone, the folder along with its child. The scene inside stays
  // and is listed under its plain path, without the detour.
  EXPECT_EQ(describe(opened->layout.nodes), "Part [Part/Scene.md]");
  auto rows = db_index::all_nodes(*opened->index);
  ASSERT_TRUE(rows);
  for (const auto& row : *rows) {
    EXPECT_EQ(row.disk_path.find(".."), std::string::npos) << row.disk_path;
    // front() needs a path that is not empty, so this loop also relies on every row having one.
    EXPECT_NE(row.disk_path.front(), '/') << row.disk_path;
  }
  auto scene = db_index::node_by_ulid(*opened->index, inside);
  ASSERT_TRUE(scene);
  EXPECT_EQ(scene->disk_path, "Part/Scene.md");
  EXPECT_EQ(read_file(tmp / "Private/diary.md"), "private words\n");
}

TEST(OpenProject, a_created_project_opens_and_its_index_is_built) {
  TempDir tmp;
  const fs::path root = tmp / "Novel.velmora";
  ASSERT_TRUE(create_project(root, "Novel", "es", std::nullopt));
  // Written after the project was created, so it is the open that has to find the document and add
  // it to the layout.
  write_doc(root, "Chapter.md", util_io::new_ulid());
  auto opened = open_project(root, std::nullopt, no_wait());
  ASSERT_TRUE(opened) << opened.error().message();
  EXPECT_EQ(opened->settings.default_language, "es");
  EXPECT_EQ(opened->layout.nodes.size(), 1u);
  EXPECT_EQ(db_index::user_version(*opened->index).value(), 1);
}

}  // namespace
}  // namespace velmora::project_manager
