#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <functional>
#include <optional>
#include <thread>

#include "binder_fixture.hpp"
#include "velmora/command-api/binder_operations.hpp"
#include "velmora/command-api/search.hpp"

namespace velmora::command_api {
namespace {

using testing::BinderProject;
namespace bm = binder_model;

// A folder's files move with it on disk, so the rows of everything below it must follow too:
// search answers their paths. (The rows below a trashed folder keep theirs: the open reads the
// trash's items from the rows under Trash/.)
TEST(SyncNodeIndexRow, the_rows_below_a_folder_follow_its_new_path) {
  using Change = std::function<bool(BinderProject&, const std::string& folder, const std::string& part)>;
  const Change rename = [](BinderProject& p, const std::string& f, const std::string&) {
    return rename_binder_node(p.binder, p.search, f, "Act I").has_value();
  };
  const Change move = [](BinderProject& p, const std::string& f, const std::string& part) {
    return move_binder_node(p.binder, p.search, f, part, 0).has_value();
  };
  const Change trash_and_restore = [](BinderProject& p, const std::string& f, const std::string&) {
    return move_to_trash(p.binder, p.search, f).has_value() && restore_from_trash(p.binder, p.search, f).has_value();
  };
  struct Case {
    const char* name;
    bool in_bible;  // the folder is StoryBible/A rather than A
    Change change;
    const char* deep;  // the new path of A/Sub/Deep.md
    const char* scope;
  };
  const Case cases[] = {
      {"rename", false, rename, "Act I/Sub/Deep.md", "manuscript"},
      {"rename in the story bible", true, rename, "StoryBible/Act I/Sub/Deep.md", "bible"},
      {"move", false, move, "Part/A/Sub/Deep.md", "manuscript"},
      {"trash and restore to the story bible", true, trash_and_restore, "StoryBible/A/Sub/Deep.md", "bible"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BinderProject project;
    const std::string bible = project.add(bm::NodeKind::folder, "StoryBible");
    const std::string part = project.add(bm::NodeKind::folder, "Part");
    const std::string a =
        project.add(bm::NodeKind::folder, "A", c.in_bible ? std::optional(bible) : std::nullopt);
    const std::string sub = project.add(bm::NodeKind::folder, "Sub", a);
    const std::string deep = project.add(bm::NodeKind::document, "Deep", sub);
    // A sibling whose name begins with the folder's stays where it is.
    const std::string ab = project.add(bm::NodeKind::folder, "A B", c.in_bible ? std::optional(bible) : std::nullopt);
    const std::string other = project.add(bm::NodeKind::document, "Other", ab);
    const std::string other_path = project.row(other)->disk_path;
    project.with_db([&](db_index::IndexDb& db) {
      ASSERT_TRUE(db_index::update_fts_body(db, deep, "the lighthouse keeper"));
    });

    ASSERT_TRUE(c.change(project, a, part));
    const std::string deep_path = c.deep;
    EXPECT_EQ(project.row(sub)->disk_path, deep_path.substr(0, deep_path.rfind('/')));
    EXPECT_EQ(project.row(deep)->disk_path, c.deep);
    EXPECT_EQ(project.row(deep)->scope, c.scope);
    EXPECT_EQ(project.row(deep)->parent_ulid, sub);
    EXPECT_EQ(project.row(other)->disk_path, other_path);

    auto hits = query_search_index("lighthouse", std::nullopt, project.search);
    ASSERT_TRUE(hits);
    ASSERT_EQ(hits->size(), 1u);
    EXPECT_EQ((*hits)[0].disk_path, c.deep);
    EXPECT_NE((*hits)[0].snippet.find("<b>lighthouse</b>"), std::string::npos);
  }
}

// Another connection of the file (an open's rebuild in another window) takes the write lock
// the moment the folder's own row is written and holds it a while: the rows below the folder
// wait for it within the busy time-out, as every single write does, instead of being refused
// at once when their transaction, having read first, asks for the lock.
TEST(SyncNodeIndexRow, the_rows_below_a_folder_wait_for_another_connection_that_is_writing) {
  BinderProject project;
  const std::string a = project.add(bm::NodeKind::folder, "A");
  const std::string sub = project.add(bm::NodeKind::folder, "Sub", a);
  const std::string deep = project.add(bm::NodeKind::document, "Deep", sub);
  std::string file;
  project.with_db([&](db_index::IndexDb& db) { file = sqlite3_db_filename(db.native_handle(), "main"); });
  auto other = db_index::open_index(file);
  ASSERT_TRUE(other) << other.error().message();

  struct Writer {
    db_index::IndexDb* db;
    bool armed = true;
    std::optional<std::thread> releaser;
  } writer{&*other};
  // Called once a commit of the project's connection is done and its write lock released.
  const auto take_the_lock = [](void* context, sqlite3*, const char*, int) -> int {
    auto* w = static_cast<Writer*>(context);
    if (!w->armed) return SQLITE_OK;
    w->armed = false;
    EXPECT_TRUE(w->db->execute_batch("BEGIN IMMEDIATE"));
    w->releaser.emplace([w] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      EXPECT_TRUE(w->db->execute_batch("COMMIT"));
    });
    return SQLITE_OK;
  };
  project.with_db([&](db_index::IndexDb& db) { sqlite3_wal_hook(db.native_handle(), take_the_lock, &writer); });

  sync_node_index_row(project.search, a, "Act I", std::string("Act I"));
  project.with_db([&](db_index::IndexDb& db) { sqlite3_wal_autocheckpoint(db.native_handle(), 1000); });
  ASSERT_TRUE(writer.releaser);
  writer.releaser->join();
  EXPECT_FALSE(writer.armed);
  EXPECT_EQ(project.row(a)->disk_path, "Act I");
  EXPECT_EQ(project.row(sub)->disk_path, "Act I/Sub");
  EXPECT_EQ(project.row(deep)->disk_path, "Act I/Sub/Deep.md");
}

}  // namespace
}  // namespace velmora::command_api
