#include <gtest/gtest.h>

#include "recording_emitter.hpp"
#include "velmora/backup-service/manifest.hpp"
#include "velmora/command-api/backup_ops.hpp"
#include "velmora/util-io/testing/log_capture.hpp"
#include "velmora/util-io/testing/temp_dir.hpp"

namespace velmora::command_api {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using util_io::testing::TempDir;
using util_io::testing::write_file;

// The project the open leaves in the binder, with its backups folder.
void open_with_backups(BinderState& binder, BackupState& state, const fs::path& root, const fs::path& backups) {
  OpenBinder open;
  open.root = root;
  *binder.project.lock_ignoring_poison() = std::move(open);
  *state.config.lock_ignoring_poison() = BackupConfig{backups, {}};
}

struct Scheduled {
  TempDir dir;
  BinderState binder;
  BackupState state;
  std::shared_ptr<RecordingEmitter> events = std::make_shared<RecordingEmitter>();
  BackupServices services;
  std::atomic<std::uint64_t> interval{30};
  std::chrono::steady_clock::time_point start{};
  Scheduled() {
    services.core.events = events;
    int n = 0;
    services.now_timestamp = [n]() mutable { return "2025-03-01T09:" + std::to_string(10 + n++) + ":00"; };
    write_file(dir / "Novel/a.md", "words");
  }
  bool tick(std::chrono::steady_clock::time_point& last, std::chrono::seconds after) {
    return scheduled_backup_tick(binder, state, services, interval, last, start + after);
  }
};

TEST(ScheduledBackup, waits_a_whole_interval_and_backs_up_only_an_open_project) {
  Scheduled f;
  auto last = f.start;
  EXPECT_FALSE(f.tick(last, 29min + 59s));  // not yet
  EXPECT_FALSE(f.tick(last, 30min));        // due, but no project: the clock restarts all the same
  EXPECT_EQ(last, f.start + 30min);
  open_with_backups(f.binder, f.state, f.dir / "Novel", f.dir / "backups");
  EXPECT_FALSE(f.tick(last, 59min));
  util_io::testing::LogCapture logs;
  EXPECT_TRUE(f.tick(last, 60min));
  EXPECT_EQ(f.events->names(), (std::vector<std::string>{"backup_started", "backup_done"}));
  auto manifest = backup_service::load_manifest(f.dir / "backups");
  ASSERT_TRUE(manifest);
  ASSERT_EQ(manifest->entries.size(), 1u);
  EXPECT_EQ(manifest->entries[0].label, "Auto");
  EXPECT_EQ(logs.count(util_io::LogLevel::info, "command_api::backup_ops"), 1u);

  // Lowering the interval takes effect at the next wake-up.
  f.interval = 1;
  EXPECT_TRUE(f.tick(last, 61min));
  // A failing backup logs a warning and ends with backup_failed, not backup_done (a link to
  // itself cannot be read).
  fs::create_symlink("loop", f.dir / "Novel/loop");
  EXPECT_TRUE(f.tick(last, 62min));
  EXPECT_EQ(logs.count(util_io::LogLevel::warn, "command_api::backup_ops"), 1u);
  EXPECT_EQ(f.events->names().size(), 6u);
  EXPECT_EQ(f.events->names().back(), "backup_failed");

  // A manifest that no longer reads does not stop the schedule: the next backup starts a new one.
  fs::remove(f.dir / "Novel/loop");
  write_file(f.dir / "backups/manifest.json", "{");
  EXPECT_TRUE(f.tick(last, 63min));
  EXPECT_EQ(f.events->names().back(), "backup_done");
  auto renewed = backup_service::load_manifest(f.dir / "backups");
  ASSERT_TRUE(renewed) << renewed.error().message();
  EXPECT_EQ(renewed->entries.size(), 1u);
}

// Every backup_started is followed by one end: backup_done, or backup_failed with the text the
// failure is reported with (the manual one's rejection, the scheduled one's log line), so the
// interface can stop its progress at once and say why.
TEST(BackupEvents, a_failed_backup_ends_with_backup_failed_and_its_text) {
  struct Case {
    const char* what;
    bool scheduled;
  };
  for (const Case c : {Case{"manual", false}, Case{"scheduled", true}}) {
    SCOPED_TRACE(c.what);
    Scheduled f;
    open_with_backups(f.binder, f.state, f.dir / "Novel", f.dir / "backups");
    fs::create_symlink("loop", f.dir / "Novel/loop");  // a link to itself cannot be read
    util_io::testing::LogCapture logs;
    std::string reported;
    if (c.scheduled) {
      auto last = f.start;
      ASSERT_TRUE(f.tick(last, 30min));
      ASSERT_EQ(logs.count(util_io::LogLevel::warn, "command_api::backup_ops"), 1u);
      for (const auto& r : logs.records()) {
        if (r.level == util_io::LogLevel::warn && r.target == "command_api::backup_ops") reported = r.message;
      }
      const std::string prefix = "scheduled backup failed: ";
      ASSERT_TRUE(reported.starts_with(prefix)) << reported;
      reported.erase(0, prefix.size());
    } else {
      auto made = run_backup(f.binder, f.state, f.services, std::nullopt);
      ASSERT_FALSE(made);
      EXPECT_EQ(made.error().kind, ErrorKind::io);
      reported = made.error().message;
    }
    EXPECT_TRUE(reported.starts_with("I/O error: ")) << reported;
    const auto events = f.events->events();
    ASSERT_EQ(f.events->names(), (std::vector<std::string>{"backup_started", "backup_failed"}));
    EXPECT_EQ(events[1].payload, Json(reported));
  }
}

TEST(ScheduledBackup, schedule_bounds) {
  std::atomic<std::uint64_t> interval{30};
  EXPECT_TRUE(set_backup_schedule(interval, 1));
  EXPECT_TRUE(set_backup_schedule(interval, 10080));
  EXPECT_EQ(interval.load(), 10080u);
  auto r = set_backup_schedule(interval, 0);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, ErrorKind::invalid_input);
  EXPECT_EQ(r.error().message, "backup interval must be 1\u201310080 minutes, got 0");
}

}  // namespace
}  // namespace velmora::command_api

namespace velmora::command_api {
namespace {

TEST(ListBackups, newest_first_and_only_plain_archive_names) {
  util_io::testing::TempDir dir;
  BinderState binder;
  BackupState state;
  EXPECT_EQ(list_backups(binder, state).error().message, "No project open");
  open_with_backups(binder, state, dir / "Novel", dir / "backups");
  EXPECT_TRUE(list_backups(binder, state)->empty());  // no manifest yet
  util_io::testing::write_file(
      dir / "backups/manifest.json",
      R"({"entries":[{"filename":"backup-a.zip","created_at":"1","label":"Manual","size_bytes":1},)"
      R"({"filename":"../../etc/passwd","created_at":"2","label":"Manual","size_bytes":1},)"
      R"({"filename":"backup-b.zip","created_at":"3","label":"Auto","size_bytes":2}]})");
  auto listed = list_backups(binder, state);
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 2u);
  EXPECT_EQ((*listed)[0].filename, "backup-b.zip");
  EXPECT_EQ((*listed)[1].filename, "backup-a.zip");
  // As retention leaves it (survivors newest first) with two later backups appended.
  util_io::testing::write_file(
      dir / "backups/manifest.json",
      R"({"entries":[{"filename":"backup-c.zip","created_at":"2025-03-05T10:00:00","label":"Auto","size_bytes":1},)"
      R"({"filename":"backup-b.zip","created_at":"2025-03-04T10:00:00","label":"Auto","size_bytes":1},)"
      R"({"filename":"backup-a.zip","created_at":"2025-03-01T10:00:00","label":"Auto","size_bytes":1},)"
      R"({"filename":"backup-d.zip","created_at":"2025-03-06T10:00:00","label":"Manual","size_bytes":1},)"
      R"({"filename":"backup-e.zip","created_at":"2025-03-07T10:00:00","label":"Auto","size_bytes":1}]})");
  listed = list_backups(binder, state);
  ASSERT_TRUE(listed);
  std::string order;
  for (const auto& e : *listed) order += e.filename.substr(7, 1);
  EXPECT_EQ(order, "edcba");
  util_io::testing::write_file(dir / "backups/manifest.json", "[]");
  auto broken = list_backups(binder, state);
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().kind, ErrorKind::io);
  EXPECT_TRUE(broken.error().message.starts_with("JSON error: ")) << broken.error().message;
}

}  // namespace
}  // namespace velmora::command_api
