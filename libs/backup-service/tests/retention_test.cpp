#include <gtest/gtest.h>

#include <fmt/format.h>

#include "velmora/backup-service/manifest.hpp"
#include "velmora/backup-service/retention.hpp"
#include "velmora/util-io/testing/log_capture.hpp"
#include "velmora/util-io/testing/temp_dir.hpp"

namespace velmora::backup_service {
namespace {

namespace fs = std::filesystem;
using util_io::testing::read_file;
using util_io::testing::TempDir;
using util_io::testing::write_file;

TEST(Retention, week_keys) {
  struct Case {
    const char* at;
    const char* key;
  } cases[] = {{"2025-01-01T08:00:00", "2025-W01"}, {"2025-01-06T08:00:00", "2025-W01"},
               {"2025-01-07T08:00:00", "2025-W02"}, {"2025-03-01T10:00:00", "2025-W09"},
               {"2024-03-01T00:00:00", "2024-W09"}, {"2025-12-31T23:00:00", "2025-W53"},
               {"nodash", "nodash"},                {"2025-+3-+5", "2025-W10"},
               {"x-y", "0-W01"}};
  for (const Case& c : cases) EXPECT_EQ(week_key(c.at), c.key) << c.at;
}

// One backup a day through 2025 at 09:00, plus a stray entry whose name points outside.
BackupManifest crafted_year(const fs::path& dir) {
  BackupManifest m;
  m.project_root = "/p";
  const int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  for (int month = 1; month <= 12; ++month) {
    for (int day = 1; day <= lengths[month - 1]; ++day) {
      const std::string at = fmt::format("2025-{:02}-{:02}T09:00:00", month, day);
      const std::string name = fmt::format("backup-2025-{:02}-{:02}T09_00_00.zip", month, day);
      write_file(dir / name, "zip");
      m.entries.push_back({name, at, "Auto", 3});
    }
  }
  return m;
}

TEST(Retention, a_crafted_year_keeps_days_weeks_months_and_the_newest) {
  TempDir dir;
  BackupManifest m = crafted_year(dir.path());
  write_file(dir / "outside.zip", "not ours");
  m.entries.insert(m.entries.begin(), {"../outside.zip", "2024-01-01T00:00:00", "Auto", 1});
  ASSERT_TRUE(save_manifest(dir.path(), m));
  util_io::testing::LogCapture logs;
  ASSERT_TRUE(apply_retention(dir.path(), RetentionPolicy{}));

  // Days: 25-31 Dec. Weeks: W53 (30-31 Dec), W52 (23-29 Dec), W51 (16-22 Dec: 22 Dec),
  // W50 (9-15 Dec: 15 Dec).
  // Months: December (31 Dec), November (30 Nov), October (31 Oct).
  const std::vector<std::string> kept_dates = {"12-31", "12-30", "12-29", "12-28", "12-27", "12-26",
                                               "12-25", "12-22", "12-15", "11-30", "10-31"};
  auto after = load_manifest(dir.path());
  ASSERT_TRUE(after);
  std::vector<std::string> names;
  for (const auto& e : after->entries) names.push_back(e.filename);
  std::vector<std::string> expected;
  for (const auto& d : kept_dates) expected.push_back("backup-2025-" + d + "T09_00_00.zip");
  expected.push_back("../outside.zip");  // never touched: not a backup archive name
  EXPECT_EQ(names, expected);
  std::size_t archives = 0;
  for (const auto& e : fs::directory_iterator(dir.path())) archives += e.path().filename().string().starts_with("backup-");
  EXPECT_EQ(archives, kept_dates.size());
  EXPECT_EQ(read_file(dir / "outside.zip"), "not ours");
  EXPECT_EQ(logs.count(util_io::LogLevel::info, "backup_service::retention"), 365u - kept_dates.size());
}

TEST(Retention, same_day_single_entry_and_a_hand_deleted_archive) {
  TempDir dir;
  BackupManifest m;
  for (auto t : {"2025-03-01T08:00:00", "2025-03-01T09:00:00", "2025-03-01T10:00:00"}) {
    const std::string name = std::string("backup-") + t + ".zip";
    m.entries.push_back({name, t, "Manual", 1});
    if (std::string(t) != "2025-03-01T09:00:00") write_file(dir / name, "zip");  // 09:00 deleted by hand
  }
  ASSERT_TRUE(save_manifest(dir.path(), m));
  ASSERT_TRUE(apply_retention(dir.path(), RetentionPolicy{}));
  auto after = load_manifest(dir.path());
  ASSERT_EQ(after->entries.size(), 1u);
  EXPECT_EQ(after->entries[0].created_at, "2025-03-01T10:00:00");
  EXPECT_FALSE(fs::exists(dir / "backup-2025-03-01T08:00:00.zip"));

  // Same second: the entry stored later (a suffixed name) is the newer and stays.
  BackupManifest tie;
  for (auto name : {"backup-t.zip", "backup-t-2.zip"}) {
    tie.entries.push_back({name, "2025-03-02T10:00:00", "Manual", 1});
    write_file(dir / name, "zip");
  }
  ASSERT_TRUE(save_manifest(dir.path(), tie));
  ASSERT_TRUE(apply_retention(dir.path(), RetentionPolicy{}));
  ASSERT_EQ(load_manifest(dir.path())->entries.size(), 1u);
  EXPECT_EQ(load_manifest(dir.path())->entries[0].filename, "backup-t-2.zip");

  // A single entry: the file is not rewritten.
  const std::string compact = R"({"entries":[{"filename":"backup-x.zip","created_at":"t","label":"l","size_bytes":1}]})";
  write_file(dir / "manifest.json", compact);
  ASSERT_TRUE(apply_retention(dir.path(), RetentionPolicy{}));
  EXPECT_EQ(read_file(dir / "manifest.json"), compact);
}

// A clock once set ahead leaves entries dated in the future. The backup just made (creation
// stores it last) must still survive the run that follows it: the writer was told it was made.
TEST(Retention, the_backup_just_made_stays_when_older_entries_are_dated_after_it) {
  TempDir dir;
  BackupManifest m;
  for (auto day : {"01-01", "02-01", "03-01", "03-08", "03-15", "03-22", "03-29"}) {
    m.entries.push_back({fmt::format("backup-2030-{}T09_00_00.zip", day), fmt::format("2030-{}T09:00:00", day), "Auto", 3});
  }
  m.entries.push_back({"backup-2025-03-01T09_00_00.zip", "2025-03-01T09:00:00", "Manual", 3});
  for (const auto& e : m.entries) write_file(dir / e.filename, "zip");
  write_file(dir / "backup-2029-12-31T09_00_00.zip", "zip");
  m.entries.insert(m.entries.begin(), {"backup-2029-12-31T09_00_00.zip", "2029-12-31T09:00:00", "Auto", 3});
  ASSERT_TRUE(save_manifest(dir.path(), m));
  ASSERT_TRUE(apply_retention(dir.path(), RetentionPolicy{}));
  EXPECT_TRUE(fs::exists(dir / "backup-2025-03-01T09_00_00.zip"));
  EXPECT_FALSE(fs::exists(dir / "backup-2029-12-31T09_00_00.zip"));
  auto after = load_manifest(dir.path());
  ASSERT_TRUE(after);
  ASSERT_EQ(after->entries.size(), 8u);
  EXPECT_EQ(after->entries.back().filename, "backup-2025-03-01T09_00_00.zip");
}

// An archive deleted by hand is no backup: it must not hold its day's place while the one
// really there is deleted in its stead, nor stay listed.
TEST(Retention, an_archive_gone_by_hand_holds_no_place) {
  TempDir dir;
  BackupManifest m;
  for (auto t : {"2025-03-01T09:00:00", "2025-03-01T10:00:00", "2025-03-02T09:00:00"}) {
    const std::string name = std::string("backup-") + t + ".zip";
    m.entries.push_back({name, t, "Auto", 1});
    if (std::string(t) != "2025-03-01T10:00:00") write_file(dir / name, "zip");
  }
  ASSERT_TRUE(save_manifest(dir.path(), m));
  util_io::testing::LogCapture logs;
  ASSERT_TRUE(apply_retention(dir.path(), RetentionPolicy{}));
  EXPECT_TRUE(fs::exists(dir / "backup-2025-03-01T09:00:00.zip"));
  auto after = load_manifest(dir.path());
  ASSERT_TRUE(after);
  std::vector<std::string> names;
  for (const auto& e : after->entries) names.push_back(e.filename);
  EXPECT_EQ(names, (std::vector<std::string>{"backup-2025-03-02T09:00:00.zip", "backup-2025-03-01T09:00:00.zip"}));
  ASSERT_EQ(logs.count(util_io::LogLevel::info, "backup_service::retention"), 1u);
  EXPECT_EQ(logs.records().back().message, "retention: pruned backup-2025-03-01T10:00:00.zip");
}

}  // namespace
}  // namespace velmora::backup_service
