// The real watcher on a temporary project. No test waits for a fixed time: an absence is
// shown by a later sentinel change, whose event can only arrive after the earlier ones.
#include "velmora/fs-watcher/project_watcher.hpp"

#include <gtest/gtest.h>

#include "watch_event_printing.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "velmora/fs-watcher/watch_event_handler.hpp"
#include "velmora/util-io/atomic_write.hpp"
#include "velmora/util-io/content_hash.hpp"
#include "velmora/util-io/rename_no_replace.hpp"
#include "velmora/util-io/testing/log_capture.hpp"
#include "velmora/util-io/testing/temp_dir.hpp"

namespace velmora::fs_watcher {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using util_io::LogLevel;
using util_io::testing::LogCapture;
using util_io::testing::TempDir;
using util_io::testing::write_file;

constexpr auto kPatience = 10s;  // upper bound only; events normally arrive in ~0.4 s

class ProjectWatcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(dir_ / "Chapter 1.md", "# One\n");
    auto started = ProjectWatcher::start(dir_.path(), registry_);
    ASSERT_TRUE(started) << started.error().message();
    watcher_.emplace(std::move(started->watcher));
    events_.emplace(std::move(started->events));
  }

  // Every event up to and including the first one for `path`; fails the test without it.
  std::vector<WatchEvent> events_through(const fs::path& path) {
    std::vector<WatchEvent> seen;
    for (;;) {
      auto event = events_->recv_for(std::chrono::duration_cast<std::chrono::milliseconds>(kPatience));
      if (!event) {
        ADD_FAILURE() << "no event for " << path;
        return seen;
      }
      seen.push_back(*event);
      if (event->path == path) return seen;
    }
  }

  // Changes a fresh file and returns the events that arrived before its own.
  std::vector<WatchEvent> events_before_sentinel() {
    const fs::path sentinel = dir_ / ("sentinel-" + std::to_string(++sentinels_) + ".txt");
    write_file(sentinel, "s");
    std::vector<WatchEvent> seen = events_through(sentinel);
    if (!seen.empty()) seen.pop_back();
    return seen;
  }

  static std::vector<WatchEvent> for_path(const std::vector<WatchEvent>& events,
                                          const fs::path& path) {
    std::vector<WatchEvent> out;
    std::copy_if(events.begin(), events.end(), std::back_inserter(out),
                 [&](const WatchEvent& e) { return e.path == path; });
    return out;
  }

  TempDir dir_;
  SharedOwnWriteRegistry registry_ = std::make_shared<OwnWriteRegistry>();
  std::optional<ProjectWatcher> watcher_;
  std::optional<EventReceiver> events_;
  int sentinels_ = 0;
};

TEST_F(ProjectWatcherTest, outside_new_chapter_arrives_once_as_modified) {
  const fs::path chapter = dir_ / "Chapter 2.md";
  write_file(chapter, "# Two\n");
  auto seen = events_through(chapter);
  EXPECT_EQ(seen.back(), (WatchEvent{WatchEventKind::Modified, chapter}));
  EXPECT_TRUE(for_path(events_before_sentinel(), chapter).empty());
}

TEST_F(ProjectWatcherTest, outside_edit_arrives_as_modified) {
  const fs::path chapter = dir_ / "Chapter 1.md";
  write_file(chapter, "# One, revised\n");
  EXPECT_EQ(events_through(chapter).back(), (WatchEvent{WatchEventKind::Modified, chapter}));
}

TEST_F(ProjectWatcherTest, save_by_rename_over_the_target_arrives_for_the_target) {
  const fs::path chapter = dir_ / "Chapter 1.md";
  const fs::path temp = dir_ / ".goutputstream-X1Y2";
  write_file(temp, "# One, from another editor\n");
  fs::rename(temp, chapter);
  auto seen = events_before_sentinel();
  EXPECT_EQ(for_path(seen, chapter), (std::vector{WatchEvent{WatchEventKind::Created, chapter}}));
  EXPECT_EQ(for_path(seen, temp), (std::vector{WatchEvent{WatchEventKind::Removed, temp}}));
}

// A checked save (ours or another program's) swaps the new file in by exchanging names: the
// kernel reports the document's name moved in and then moved out, though a file stands there.
TEST_F(ProjectWatcherTest, save_by_name_exchange_arrives_for_the_target_as_modified) {
  const fs::path chapter = dir_ / "Chapter 1.md";
  const fs::path temp = dir_ / ".goutputstream-X3Y4";
  write_file(temp, "# One, swapped in\n");
  ASSERT_FALSE(util_io::rename_exchange(temp, chapter));
  fs::remove(temp);
  EXPECT_EQ(for_path(events_before_sentinel(), chapter),
            (std::vector{WatchEvent{WatchEventKind::Modified, chapter}}));
}

TEST_F(ProjectWatcherTest, own_write_and_its_later_echo_are_not_reported) {
  const fs::path chapter = dir_ / "Chapter 1.md";
  const std::string mine = "# One, saved by the application\n";
  record_own_write(*registry_, chapter, util_io::content_hash(mine));
  ASSERT_TRUE(util_io::write_atomic(chapter, mine));
  EXPECT_EQ(events_before_sentinel(), std::vector<WatchEvent>{});  // nor its ".~" file

  write_file(chapter, mine);  // a second notification of the same content
  EXPECT_EQ(events_before_sentinel(), std::vector<WatchEvent>{});

  write_file(chapter, "# One, edited elsewhere\n");
  EXPECT_EQ(events_through(chapter).back(), (WatchEvent{WatchEventKind::Modified, chapter}));
}

TEST_F(ProjectWatcherTest, after_nine_own_writes_the_first_content_counts_as_outside) {
  const fs::path chapter = dir_ / "Chapter 1.md";
  auto version = [](int n) { return "version " + std::to_string(n) + "\n"; };
  for (int n = 1; n <= 9; ++n) record_own_write(*registry_, chapter, util_io::content_hash(version(n)));

  write_file(chapter, version(2));
  EXPECT_TRUE(for_path(events_before_sentinel(), chapter).empty());
  write_file(chapter, version(1));
  EXPECT_EQ(events_through(chapter).back(), (WatchEvent{WatchEventKind::Modified, chapter}));
}

TEST_F(ProjectWatcherTest, new_folders_are_watched_as_they_appear) {
  const fs::path act = dir_ / "Book 2" / "Act 1";
  fs::create_directories(act);
  write_file(act / "Scene 1.md", "first");  // may land before the folder's watch exists
  events_through(act / "Scene 1.md");
  events_before_sentinel();
  write_file(act / "Scene 2.md", "second");
  EXPECT_EQ(events_through(act / "Scene 2.md").back().kind, WatchEventKind::Modified);
}

TEST_F(ProjectWatcherTest, renamed_folder_is_watched_under_its_new_name) {
  fs::create_directory(dir_ / "Book A");
  events_before_sentinel();
  fs::rename(dir_ / "Book A", dir_ / "Book B");
  auto seen = events_before_sentinel();
  EXPECT_EQ(for_path(seen, dir_ / "Book A"), (std::vector{WatchEvent{WatchEventKind::Removed, dir_ / "Book A"}}));
  const fs::path scene = dir_ / "Book B" / "Scene.md";
  write_file(scene, "text");
  EXPECT_EQ(events_through(scene).back().path, scene);
}

// A file written the moment its folder arrived (a sync tool applying a rename, then an edit)
// is reported, and so is what a folder moved in from outside brings; a folder moved out is no
// longer reported. Several folders at once, as the file often lands before the watcher has
// taken in the move.
TEST_F(ProjectWatcherTest, files_of_a_folder_just_renamed_or_moved_in_are_reported) {
  TempDir outside;
  constexpr int kFolders = 5;
  for (int n = 0; n < kFolders; ++n) {
    fs::create_directories(dir_ / ("Book A" + std::to_string(n)) / "Part");
    fs::create_directory(dir_ / ("Book D" + std::to_string(n)));
    write_file(outside / ("Book C" + std::to_string(n)) / "Notes.md", "brought in");
  }
  events_before_sentinel();

  std::vector<fs::path> expected;
  std::vector<fs::path> unexpected;
  for (int n = 0; n < kFolders; ++n) {
    const fs::path renamed = dir_ / ("Book B" + std::to_string(n));
    fs::rename(dir_ / ("Book A" + std::to_string(n)), renamed);
    write_file(renamed / "Part" / "Scene.md", "text");
    expected.push_back(renamed / "Part" / "Scene.md");

    const fs::path moved_in = dir_ / ("Book C" + std::to_string(n));
    fs::rename(outside / ("Book C" + std::to_string(n)), moved_in);
    write_file(moved_in / "Scene.md", "text");
    expected.push_back(moved_in / "Scene.md");
    expected.push_back(moved_in / "Notes.md");

    fs::rename(dir_ / ("Book D" + std::to_string(n)), outside / ("Book D" + std::to_string(n)));
  }
  const auto arrived = events_before_sentinel();
  for (const fs::path& file : expected) EXPECT_FALSE(for_path(arrived, file).empty()) << file;

  for (int n = 0; n < kFolders; ++n) {
    write_file(outside / ("Book D" + std::to_string(n)) / "Elsewhere.md", "text");
    unexpected.push_back(dir_ / ("Book D" + std::to_string(n)) / "Elsewhere.md");
  }
  const auto later = events_before_sentinel();
  for (const fs::path& file : unexpected) EXPECT_TRUE(for_path(later, file).empty()) << file;
}

TEST_F(ProjectWatcherTest, outside_removal_arrives_with_the_absolute_path) {
  const fs::path chapter = dir_ / "Chapter 1.md";
  record_own_write(*registry_, chapter, util_io::content_hash("# One\n"));
  fs::remove(chapter);
  EXPECT_EQ(events_through(chapter).back(), (WatchEvent{WatchEventKind::Removed, chapter}));
  EXPECT_TRUE(chapter.is_absolute());
}

// The changes that found no room are not lost: the consumer is asked, once, to compare the
// whole folder after the events that did arrive.
TEST_F(ProjectWatcherTest, burst_beyond_the_channel_room_keeps_sixty_four_warns_and_then_asks_for_a_rescan) {
  LogCapture log;
  for (int n = 0; n < 100; ++n) write_file(dir_ / ("note-" + std::to_string(n) + ".md"), "x");
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (log.count(LogLevel::warn, kWatcherLogTarget) < 36 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(log.count(LogLevel::warn, kWatcherLogTarget), 36u);
  EXPECT_EQ(events_->queued(), 64u);

  const std::vector<WatchEvent> seen = events_before_sentinel();
  ASSERT_GE(seen.size(), 65u);
  EXPECT_EQ(seen[64], (WatchEvent{WatchEventKind::Rescan, dir_.path()}));
  EXPECT_EQ(std::count_if(seen.begin(), seen.end(),
                          [](const WatchEvent& e) { return e.kind == WatchEventKind::Rescan; }),
            1);
}

TEST_F(ProjectWatcherTest, dropping_the_watcher_closes_the_channel_after_queued_events) {
  const fs::path chapter = dir_ / "Chapter 2.md";
  write_file(chapter, "two");
  // Wait until the event is queued, then stop.
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (events_->queued() == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  watcher_.reset();
  write_file(dir_ / "Chapter 3.md", "three");
  EXPECT_EQ(events_->recv(), (WatchEvent{WatchEventKind::Modified, chapter}));
  EXPECT_EQ(events_->recv().error(), RecvError::closed);
}

TEST(ProjectWatcherStart, fails_with_the_notifiers_error_for_a_missing_or_file_root) {
  TempDir dir;
  write_file(dir / "file.md", "x");
  for (const fs::path& root : {dir / "missing", dir / "file.md"}) {
    auto started = ProjectWatcher::start(root, std::make_shared<OwnWriteRegistry>());
    ASSERT_FALSE(started) << root;
    EXPECT_TRUE(started.error().message().starts_with("cannot watch " + root.string() + ": "))
        << started.error().message();
  }
}

}  // namespace
}  // namespace velmora::fs_watcher
