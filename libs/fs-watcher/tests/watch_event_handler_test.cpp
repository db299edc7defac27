/*
 * Feeds hand-built notification batches straight to handle_watch_events, with no running watcher,
 * and checks what reaches the event channel and the log. The handler also looks at the disk, so
 * the files a test writes or leaves out beforehand are part of its input. The fixture holds one
 * registry, one channel and one log capture for a whole test; own writes must be recorded before
 * the batch that should be suppressed.
 */
#include "velmora/fs-watcher/watch_event_handler.hpp"

#include <gtest/gtest.h>

#include "watch_event_printing.hpp"

#include <string>
#include <vector>

#include "velmora/util-io/content_hash.hpp"
#include "velmora/util-io/testing/log_capture.hpp"
#include "velmora/util-io/testing/temp_dir.hpp"

namespace velmora::fs_watcher {
namespace {

namespace fs = std::filesystem;
using util_io::LogLevel;
using util_io::testing::LogCapture;
using util_io::testing::TempDir;
using util_io::testing::write_file;

class WatchEventHandlerTest : public ::testing::Test {
 protected:
  // Runs the handler, then empties the channel without blocking, so a later call in the same test
  // sees its own events only.
  std::vector<WatchEvent> handle(const NotifyBatch& batch) {
    handle_watch_events(batch, sender_, registry_);
    std::vector<WatchEvent> out;
    while (auto event = receiver_.try_recv()) out.push_back(*event);
    return out;
  }
  // Filters by target as well as level, so log lines from other components cannot upset the exact
  // counts.
  std::vector<std::string> messages(LogLevel level) const {
    std::vector<std::string> out;
    for (const auto& record : log_.records()) {
      if (record.level == level && record.target == kWatcherLogTarget) out.push_back(record.message);
    }
    return out;
  }

  LogCapture log_;
  TempDir dir_;
  OwnWriteRegistry registry_;
  // Must stay declared before the two references below, which bind to its halves during
  // construction.
  std::pair<EventSender, EventReceiver> channel_ = make_event_channel();
  EventSender& sender_ = channel_.first;
  EventReceiver& receiver_ = channel_.second;
};

TEST_F(WatchEventHandlerTest, each_path_arrives_once_with_the_kind_of_its_last_kept_event) {
  // Only a and c are written. A last event of remove therefore gives Removed for b, where nothing
  // stands, but Modified for a, which is still on disk.
  const fs::path a = dir_ / "a.md", b = dir_ / "b.md", c = dir_ / "c.md";
  write_file(a, "a");
  write_file(c, "c");
  using K = NotifyKind;
  struct Case {
    const char* name;
    std::vector<NotifyEvent> batch;
    std::vector<WatchEvent> expected;
  };
  const std::vector<Case> cases = {
      {"creation then modification", {{K::create, a}, {K::modify_data, a}},
       {{WatchEventKind::Modified, a}}},
      {"modification then removal", {{K::modify_data, b}, {K::remove, b}},
       {{WatchEventKind::Removed, b}}},
      {"moved in, then out, yet a file stands there", {{K::create, a}, {K::remove, a}},
       {{WatchEventKind::Modified, a}}},
      {"metadata change", {{K::modify_metadata, c}}, {{WatchEventKind::Modified, c}}},
      {"access after a creation is ignored", {{K::create, a}, {K::access, a}, {K::other, a}},
       {{WatchEventKind::Created, a}}},
      {"access and other only", {{K::access, a}, {K::other, c}}, {}},
      {"paths keep their first order", {{K::modify_data, c}, {K::create, a}, {K::modify_data, c}},
       {{WatchEventKind::Modified, c}, {WatchEventKind::Created, a}}},
      // First: it covers the rest, and must not be the one the full channel refuses.
      {"lost events reach the consumer first, as a rescan of the folder", {{K::create, a}, {K::rescan, dir_.path()}},
       {{WatchEventKind::Rescan, dir_.path()}, {WatchEventKind::Created, a}}},
  };
  // The cases share one channel and an empty registry: handle() drains between them, and no event
  // is held back as an own write.
  for (const Case& c : cases) EXPECT_EQ(handle(c.batch), c.expected) << c.name;
}

TEST_F(WatchEventHandlerTest, temporary_files_of_atomic_writes_are_ignored) {
  const fs::path temp = dir_ / ".~Chapter 1.md.17";
  // The file really exists, so it is ignored for its name and not because it is missing.
  write_file(temp, "draft");
  EXPECT_TRUE(handle(std::vector{NotifyEvent{NotifyKind::create, temp}}).empty());
  EXPECT_EQ(messages(LogLevel::debug),
            std::vector{"watcher: ignoring temp file " + temp.string()});
}

TEST_F(WatchEventHandlerTest, own_write_and_its_echo_are_suppressed_but_outside_text_is_not) {
  const fs::path file = dir_ / "Chapter 1.md";
  write_file(file, "mine");
  record_own_write(registry_, file, util_io::content_hash("mine"));
  // The batch names a path and no content, so the same object serves all three calls; what changes
  // the outcome is the text on disk.
  const NotifyBatch batch = std::vector{NotifyEvent{NotifyKind::modify_data, file}};
  EXPECT_TRUE(handle(batch).empty());
  EXPECT_TRUE(handle(batch).empty());  // the second notification of the same write
  EXPECT_EQ(messages(LogLevel::debug).size(), 2u);
  EXPECT_EQ(messages(LogLevel::debug)[0], "watcher: suppressing own write " + file.string());

  write_file(file, "theirs");
  EXPECT_EQ(handle(batch), (std::vector{WatchEvent{WatchEventKind::Modified, file}}));
}

TEST_F(WatchEventHandlerTest, unreadable_paths_are_forwarded_without_the_hash_test) {
  const fs::path gone = dir_ / "gone.md";
  const fs::path folder = dir_ / "Book 1";
  fs::create_directory(folder);
  // The registry knows this path, yet its removal must still come through, as there is no file
  // left to hash. A folder likewise has no content to compare.
  record_own_write(registry_, gone, util_io::content_hash(""));
  EXPECT_EQ(handle(std::vector{NotifyEvent{NotifyKind::remove, gone},
                               NotifyEvent{NotifyKind::create, folder}}),
            (std::vector{WatchEvent{WatchEventKind::Removed, gone},
                         WatchEvent{WatchEventKind::Created, folder}}));
}

TEST_F(WatchEventHandlerTest, errors_are_logged_and_nothing_is_sent) {
  // std::unexpect builds the batch in its error state; a plain vector of events converts to the
  // success state instead.
  const NotifyBatch batch(std::unexpect,
                          std::vector{NotifyError{"queue overflowed"}, NotifyError{"boom"}});
  EXPECT_TRUE(handle(batch).empty());
  EXPECT_EQ(messages(LogLevel::warn),
            (std::vector<std::string>{"watcher error: queue overflowed", "watcher error: boom"}));
}

TEST_F(WatchEventHandlerTest, events_beyond_the_channel_room_are_dropped_with_warnings) {
  std::vector<NotifyEvent> batch;
  for (int n = 0; n < 100; ++n) {
    // The paths are all different, so nothing is merged: 100 events meet 64 places, file0 to
    // file63 are queued, and file64 is the first of the 36 dropped.
    batch.push_back({NotifyKind::remove, dir_ / ("file" + std::to_string(n) + ".md")});
  }
  // Called directly because handle() would drain the channel before its fill could be counted.
  handle_watch_events(batch, sender_, registry_);
  EXPECT_EQ(receiver_.queued(), 64u);
  const auto warnings = messages(LogLevel::warn);
  ASSERT_EQ(warnings.size(), 36u);
  EXPECT_EQ(warnings.front(),
            "watcher: event channel full, dropping event for " + (dir_ / "file64.md").string());

  { EventReceiver gone = std::move(receiver_); }
  // Clears the 36 earlier warnings so that the single one for the closed channel can be counted
  // alone.
  log_.clear();
  handle_watch_events(std::vector{batch.front()}, sender_, registry_);
  EXPECT_EQ(messages(LogLevel::warn).size(), 1u);  // a closed channel drops the same way
}

}  // namespace
}  // namespace velmora::fs_watcher
