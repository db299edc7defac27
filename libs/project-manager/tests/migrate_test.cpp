// Moving old per-machine state out of ".velmora/" into the cache folder: every outcome.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "lifecycle_fixture.hpp"
#include "velmora/project-manager/migrate.hpp"
#include "velmora/util-io/testing/log_capture.hpp"

namespace velmora::project_manager {
namespace {

using namespace lifecycle_testing;
using util_io::LogLevel;
using util_io::testing::LogCapture;

using O = MigrationOutcome;

// Checks migrate_project_cache by seeding an old data folder, and sometimes the cache, then
// comparing the report with what is left on both sides. Project keeps both places under one
// temporary folder; its members must stay in this order, since each path is built from one
// declared before it. It creates neither the project nor the cache, so each test decides what
// exists beforehand. The rule behind most checks is that a source may go only once the cache holds
// a whole copy.
struct Project {
  TempDir tmp;
  fs::path root = tmp / "Novel";
  fs::path old_dir = root / ".velmora";
  fs::path cache = tmp / "appdata/projects/ID";
  void old_file(std::string_view rel, std::string_view bytes = "data") {
    write_file(old_dir / rel, bytes);
  }
  MigrationReport migrate() { return migrate_project_cache(root, cache); }
};

TEST(Migrate, a_project_without_a_data_folder_reports_nothing_and_logs_nothing) {
  Project p;
  fs::create_directories(p.root);
  LogCapture logs;
  EXPECT_EQ(p.migrate(), MigrationReport{});
  EXPECT_TRUE(logs.records().empty());
}

TEST(Migrate, moves_the_index_files_base_copies_and_baseline_and_drops_staging) {
  Project p;
  p.old_file("index.sqlite", "main database");
  p.old_file("index.sqlite-wal", "wal");
  p.old_file("sync-base/01A.md", "base one");
  p.old_file("sync-base/01B.md", "base two");
  // A folder inside sync-base is neither moved nor counted as left, so the totals below stay at
  // two moved and none left.
  p.old_file("sync-base/nested/skip.md", "not a regular entry of sync-base");
  p.old_file(".bisync-baseline", "baseline");
  p.old_file("sync-staging/part", "transient");
  p.old_file("snapshots/keep.json", "stays");

  LogCapture logs;
  MigrationReport r = p.migrate();
  EXPECT_EQ(r.index, O::migrated());
  EXPECT_EQ(r.baseline, O::migrated());
  EXPECT_EQ(r.sync_base_moved, 2u);
  EXPECT_EQ(r.sync_base_left, 0u);
  EXPECT_TRUE(r.staging_removed);

  EXPECT_EQ(read_file(p.cache / "index.sqlite"), "main database");
  EXPECT_EQ(read_file(p.cache / "index.sqlite-wal"), "wal");
  // No shared-memory file was seeded, and its absence must not stop the other index files from
  // moving.
  EXPECT_FALSE(fs::exists(p.cache / "index.sqlite-shm"));
  EXPECT_EQ(read_file(p.cache / "sync-base/01B.md"), "base two");
  EXPECT_EQ(read_file(p.cache / ".bisync-baseline"), "baseline");
  EXPECT_FALSE(fs::exists(p.old_dir / "index.sqlite"));
  EXPECT_FALSE(fs::exists(p.old_dir / "index.sqlite-wal"));
  EXPECT_FALSE(fs::exists(p.old_dir / "sync-base/01A.md"));
  EXPECT_TRUE(fs::exists(p.old_dir / "sync-base/nested/skip.md"));
  EXPECT_FALSE(fs::exists(p.old_dir / ".bisync-baseline"));
  EXPECT_FALSE(fs::exists(p.old_dir / "sync-staging"));
  EXPECT_TRUE(fs::exists(p.old_dir / "snapshots/keep.json"));

  ASSERT_EQ(logs.count(LogLevel::info, "project_manager::project_cache::migrate"), 1u);
  EXPECT_EQ(logs.records().back().message,
            "project-cache: migrated " + p.root.string() + " -> " + p.cache.string() +
                ": index=Some(Migrated) sync-base=2/2 baseline=Some(Migrated) "
                "staging_removed=true");

  // A second run finds nothing left to move.
  MigrationReport again = p.migrate();
  // The old data folder still exists, so the run reports that there was nothing to do, where a
  // project without that folder gets an empty report.
  EXPECT_EQ(again.index, O::nothing_to_do());
  EXPECT_EQ(again.baseline, O::nothing_to_do());
  EXPECT_EQ(again.sync_base_moved, 0u);
  EXPECT_FALSE(again.staging_removed);
}

// The main database file decides for the whole set. Copying the old write-ahead log next to the
// current database would pair it with a log that belongs to another file, so neither is copied and
// both sources stay.
TEST(Migrate, an_index_already_in_the_cache_is_not_copied) {
  Project p;
  p.old_file("index.sqlite", "old");
  p.old_file("index.sqlite-wal", "old wal");
  write_file(p.cache / "index.sqlite", "current");
  LogCapture logs;
  MigrationReport r = p.migrate();
  EXPECT_EQ(r.index, O::target_exists());
  EXPECT_EQ(read_file(p.cache / "index.sqlite"), "current");
  EXPECT_FALSE(fs::exists(p.cache / "index.sqlite-wal"));
  EXPECT_TRUE(fs::exists(p.old_dir / "index.sqlite"));
  EXPECT_EQ(logs.count(LogLevel::info), 0u);
}

TEST(Migrate, a_lone_shared_memory_file_stays_where_it_is) {
  Project p;
  p.old_file("index.sqlite-shm", "shm");
  EXPECT_EQ(p.migrate().index, O::nothing_to_do());
  EXPECT_TRUE(fs::exists(p.old_dir / "index.sqlite-shm"));
  EXPECT_FALSE(fs::exists(p.cache / "index.sqlite-shm"));
}

// The index files move as one set. When the log cannot be read, the cache must not keep the main
// file alone, because a later run would take it for a finished index and report target_exists.
TEST(Migrate, a_failed_index_copy_removes_every_copy_and_keeps_the_sources) {
  Project p;
  p.old_file("index.sqlite", "main");
  fs::create_directories(p.old_dir / "index.sqlite-wal");  // cannot be read as a file
  MigrationReport r = p.migrate();
  ASSERT_TRUE(r.index && r.index->is_failed());
  const auto& failed = std::get<O::Failed>(r.index->value);
  EXPECT_TRUE(failed.message.starts_with("index.sqlite-wal: ")) << failed.message;
  EXPECT_FALSE(fs::exists(p.cache / "index.sqlite"));
  EXPECT_FALSE(fs::exists(p.cache / "index.sqlite-wal"));
  EXPECT_EQ(read_file(p.old_dir / "index.sqlite"), "main");
}

// The cache's copy wins and the old one is deleted, unlike the index and the baseline, whose old
// files stay when the target exists. The file counts as neither moved nor left, so only 01B.md is
// in the total.
TEST(Migrate, a_base_copy_the_cache_already_holds_is_deleted_without_counting) {
  Project p;
  p.old_file("sync-base/01A.md", "older");
  p.old_file("sync-base/01B.md", "moves");
  write_file(p.cache / "sync-base/01A.md", "newer");
  MigrationReport r = p.migrate();
  EXPECT_EQ(r.sync_base_moved, 1u);
  EXPECT_EQ(r.sync_base_left, 0u);
  EXPECT_EQ(read_file(p.cache / "sync-base/01A.md"), "newer");
  EXPECT_FALSE(fs::exists(p.old_dir / "sync-base/01A.md"));
}

TEST(Migrate, baseline_outcomes) {
  {
    Project p;
    p.old_file(".bisync-baseline", "old");
    write_file(p.cache / ".bisync-baseline", "new");
    EXPECT_EQ(p.migrate().baseline, O::target_exists());
    EXPECT_TRUE(fs::exists(p.old_dir / ".bisync-baseline"));
  }
  {
    Project p;
    fs::create_directories(p.old_dir / ".bisync-baseline");  // cannot be read as a file
    LogCapture logs;
    MigrationReport r = p.migrate();
    ASSERT_TRUE(r.baseline && r.baseline->is_failed());
    EXPECT_FALSE(fs::exists(p.cache / ".bisync-baseline"));
    EXPECT_TRUE(fs::exists(p.old_dir / ".bisync-baseline"));
    ASSERT_EQ(logs.count(LogLevel::warn), 1u);
    EXPECT_TRUE(logs.records().back().message.starts_with(
        "project-cache: the bisync baseline marker for " + p.root.string() +
        " could not be migrated and has been LEFT IN PLACE."));
  }
}

// A migration killed part way, as a crash or a full disk quota stops it: the child process may
// write only the first bytes of the one large file; the next run must still end with whole
// copies and never trade the intact original for the torn copy.
TEST(Migrate, a_migration_killed_in_the_middle_of_a_copy_loses_nothing) {
  const std::string large(64 * 1024, 'x');
  for (const std::string_view name : {"index.sqlite", "sync-base/01A.md", ".bisync-baseline"}) {
    Project p;
    p.old_file("index.sqlite", "main database");
    p.old_file("sync-base/01A.md", "base one");
    p.old_file(".bisync-baseline", "baseline");
    // Replaces one of the three small files with the large one, so each pass breaks off at a
    // different stage of the migration.
    p.old_file(name, large);

    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
      const rlimit no_core{0, 0}, limit{16 * 1024, 16 * 1024};
      setrlimit(RLIMIT_CORE, &no_core);
      // Past 16 KiB in one file the kernel sends SIGXFSZ, which ends the process by default. The
      // 64 KiB file cannot be copied whole, while the small ones fit. The limits bind only the
      // child, so the second run in the parent can finish.
      setrlimit(RLIMIT_FSIZE, &limit);
      (void)migrate_project_cache(p.root, p.cache);
      // Reached only if the limit did not strike, which the parent then reports. A plain return
      // would run the child's copy of the TempDir destructor and delete the folder the parent
      // still uses.
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << name;

    p.migrate();
    const auto whole = [&](std::string_view rel, std::string_view small) {
      const std::string copy = read_file(p.cache / rel);
      // The file under test must match the large text and the other two their small ones, so a
      // torn copy of 16 KiB fails here.
      return copy == (rel == name ? std::string_view(large) : small);
    };
    EXPECT_TRUE(whole("index.sqlite", "main database")) << name;
    EXPECT_TRUE(whole("sync-base/01A.md", "base one")) << name;
    EXPECT_TRUE(whole(".bisync-baseline", "baseline")) << name;
  }
}

TEST(Migrate, outcomes_print_as_the_log_shows_them) {
  EXPECT_EQ(describe_outcome(std::nullopt), "None");
  EXPECT_EQ(describe_outcome(O::nothing_to_do()), "Some(NothingToDo)");
  EXPECT_EQ(describe_outcome(O::target_exists()), "Some(TargetExists)");
  EXPECT_EQ(describe_outcome(O::migrated()), "Some(Migrated)");
  // Quotes and line breaks in the message are escaped, which keeps the outcome on one log line.
  EXPECT_EQ(describe_outcome(O::failed("a \"b\"\n")), "Some(Failed(\"a \\\"b\\\"\\n\"))");
}

}  // namespace
}  // namespace velmora::project_manager
