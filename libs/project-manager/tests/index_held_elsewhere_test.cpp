// The rebuild and the open's repairs while another connection of the same file holds it for
// writing for a moment, as the open project's connection does while it applies a write: they
// wait for it, within the busy time-out, instead of giving up with "database is locked".
#include <chrono>
#include <functional>
#include <thread>

#include "rebuild_fixture.hpp"

namespace velmora::project_manager {
namespace {

using testing::layout_node;
using testing::row;
using testing::ulid;
using util_io::testing::LogCapture;

// Takes the file's write lock on a connection of its own and, after `hold`, writes a row and
// commits, which also makes any snapshot read before the commit stale.
class HeldIndex {
 public:
  HeldIndex(const std::filesystem::path& file, std::chrono::milliseconds hold) {
    auto opened = db_index::open_index(file);
    EXPECT_TRUE(opened) << opened.error().message();
    if (!opened) return;
    db_.emplace(std::move(*opened));
    auto begun = db_->execute_batch("BEGIN IMMEDIATE");
    EXPECT_TRUE(begun) << begun.error().message();
    releaser_ = std::thread([this, hold] {
      std::this_thread::sleep_for(hold);
      auto written = db_->execute("INSERT INTO backup (id, created_at, file_path) VALUES ('held', 'now', 'x')");
      EXPECT_TRUE(written) << written.error().message();
      auto committed = db_->execute_batch("COMMIT");
      EXPECT_TRUE(committed) << committed.error().message();
    });
  }
  ~HeldIndex() {
    if (releaser_.joinable()) releaser_.join();
  }

 private:
  std::optional<db_index::IndexDb> db_;
  std::thread releaser_;
};

class IndexHeldElsewhereTest : public testing::RebuildTest {
 protected:
  // Every record that tells of a refused lock, as "target: message".
  static std::vector<std::string> locked_records(const LogCapture& log) {
    std::vector<std::string> found;
    for (const auto& record : log.records()) {
      if (record.message.find("locked") != std::string::npos) found.push_back(record.target + ": " + record.message);
    }
    return found;
  }
};

TEST_F(IndexHeldElsewhereTest, the_rebuild_and_the_parent_repair_wait_for_the_other_writer) {
  const std::string part = ulid("P"), scene = ulid("S"), mara = ulid("M");
  struct Case {
    std::string name;
    std::function<void()> prepare;  // before the lock is taken
    std::function<void()> run;      // while it is held
    std::function<void()> check;
  };
  const Case cases[] = {
      {"rebuild",
       [&] {
         write("Scene.md", "---\nid: " + scene + "\ntitle: Scene\n---\nThe lantern glows.\n");
         write("StoryBible/Mara.md", "---\nid: " + mara + "\ntitle: Mara\ntags:\n  - crew\n---\nA sailor.\n");
       },
       [&] {
         auto built = rebuild_index(db(), root());
         EXPECT_TRUE(built) << built.error().message();
       },
       [&] {
         EXPECT_EQ(column("SELECT ulid FROM node WHERE kind = 'document' ORDER BY ulid"),
                   (std::vector<std::string>{mara, scene}));
         EXPECT_EQ(column("SELECT keyword FROM node_keyword WHERE node_ulid = ?1", {mara}),
                   std::vector<std::string>{"crew"});
         EXPECT_EQ(body_of(scene), "The lantern glows.\n");
       }},
      {"parents from the layout",
       [&] {
         std::filesystem::create_directories(root() / "Part");
         write("Part/Scene.md", "---\nid: " + scene + "\ntitle: Scene\n---\nText.\n");
         save_nodes({layout_node(part, project_model::NodeKind::folder, "Part",
                                 {layout_node(scene, project_model::NodeKind::document, "Part/Scene.md")})});
         upsert(row(part, "Part", "folder"));
         upsert(row(scene, "Part/Scene.md"));
       },
       [&] { (void)align_index_with_layout(db(), root()); },
       [&] { EXPECT_EQ(scalar("SELECT parent_ulid FROM node WHERE ulid = ?1", {scene}), part); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(root());
    std::filesystem::create_directories(root());
    exec("DELETE FROM node");
    exec("DELETE FROM backup");
    c.prepare();
    // Read before the lock is taken, as an open reads the index before it writes.
    (void)column("SELECT count(*) FROM node");
    LogCapture log;
    {
      HeldIndex held(dir_ / "index.sqlite", std::chrono::milliseconds(300));
      c.run();
    }
    EXPECT_EQ(locked_records(log), std::vector<std::string>{});
    c.check();
  }
}

// Held past the busy time-out (another process in the middle of a long write): no row could be
// written, and the rebuild says so instead of answering as if it had indexed every file.
TEST_F(IndexHeldElsewhereTest, a_rebuild_that_cannot_take_the_index_fails_saying_why) {
  write("Scene.md", "---\nid: " + ulid("S") + "\ntitle: Scene\n---\nThe lantern glows.\n");
  std::expected<std::size_t, RebuildError> built = 0;
  {
    // Past the index's busy time-out of 5000 ms.
    HeldIndex held(dir_ / "index.sqlite", std::chrono::milliseconds(6000));
    built = rebuild_index(db(), root());
  }
  ASSERT_FALSE(built);
  EXPECT_EQ(built.error().message(), "DB error: SQLite error: database is locked");
  EXPECT_FALSE(db().in_transaction());
  EXPECT_EQ(column("SELECT ulid FROM node"), std::vector<std::string>{});
}

}  // namespace
}  // namespace velmora::project_manager
