#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <future>
#include <map>
#include <set>
#include <thread>

#include "velmora/backup-service/archive.hpp"
#include "velmora/backup-service/backup.hpp"
#include "velmora/backup-service/manifest.hpp"
#include "velmora/backup-service/restore.hpp"
#include "velmora/backup-service/retention.hpp"
#include "velmora/project-manager/project_cache.hpp"
#include "velmora/util-io/testing/log_capture.hpp"
#include "velmora/util-io/testing/temp_dir.hpp"

namespace velmora::backup_service {
namespace {

namespace fs = std::filesystem;
using util_io::testing::read_file;
using util_io::testing::TempDir;
using util_io::testing::write_file;

using Files = std::map<std::string, std::string>;

Files files_below(const fs::path& root) {
  Files out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    if (it->is_regular_file()) out[it->path().lexically_relative(root).generic_string()] = read_file(it->path());
  }
  return out;
}

// The project of the round trips: the index and temporary files that backups leave out, hidden
// folders they keep, a non-ASCII name and an empty folder.
void make_project(const fs::path& root) {
  write_file(root / "a.md", "---\ntitle: A\n---\nFirst words.\n");
  write_file(root / "sub/b.md", std::string(300000, 'b'));
  write_file(root / "Café déjà.md", "accents");
  write_file(root / ".velmora/comments/x.json", "{}");
  write_file(root / ".velmora/index.sqlite", "db");
  write_file(root / ".velmora/index.sqlite-wal", "wal");
  write_file(root / ".~a.md.3", "partial");
  write_file(root / ".x", "dot");
  write_file(root / ".~", "tilde");
  write_file(root / "index.sqlit", "eleven");
  fs::create_directories(root / "empty");
}

std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  char buf[4096];
  while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
  const int status = ::pclose(pipe);
  return status == 0 ? out : "FAILED " + out;
}

TEST(Backup, round_trip_leaves_out_only_the_exclusions_and_unzip_accepts_it) {
  TempDir dir;
  const fs::path root = dir / "Novel";
  make_project(root);
  auto made = create_backup(root, dir / "backups", "Manual", "2025-03-01T09:30:00");
  ASSERT_TRUE(made) << made.error().message();
  EXPECT_EQ(made->filename, "backup-2025-03-01T09_30_00.zip");
  Files expected = files_below(root);
  for (auto gone : {".velmora/index.sqlite", ".velmora/index.sqlite-wal", ".~a.md.3", ".~"}) expected.erase(gone);
  std::uint64_t bytes = 0;
  for (const auto& [_, data] : expected) bytes += data.size();
  EXPECT_EQ(made->size_bytes, bytes);
  EXPECT_FALSE(fs::exists(dir / "backups/.~backup-2025-03-01T09_30_00.zip"));

  const std::string zip = (dir / "backups" / made->filename).string();
  const std::string listing = run("unzip -l '" + zip + "'");
  EXPECT_FALSE(listing.starts_with("FAILED")) << listing;
  EXPECT_NE(listing.find("sub/b.md"), std::string::npos) << listing;
  EXPECT_EQ(listing.find("empty"), std::string::npos) << listing;
  const std::string tested = run("unzip -t '" + zip + "'");
  EXPECT_NE(tested.find("No errors detected"), std::string::npos) << tested;

  ASSERT_TRUE(restore_backup(dir / "backups" / made->filename, dir / "Restored"));
  EXPECT_EQ(files_below(dir / "Restored"), expected);

  auto manifest = load_manifest(dir / "backups");
  ASSERT_TRUE(manifest);
  EXPECT_EQ(manifest->project_root, root.string());
  EXPECT_EQ(manifest->entries,
            (std::vector<BackupEntry>{{made->filename, "2025-03-01T09:30:00", "Manual", made->size_bytes}}));
}

TEST(Backup, backups_in_the_same_second_get_their_own_names_and_entries) {
  TempDir dir;
  make_project(dir / "Novel");
  std::vector<std::thread> threads;
  std::vector<std::expected<CreatedBackup, BackupError>> results(4);
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&, i] {
      results[i] = create_backup(dir / "Novel", dir / "backups", i % 2 ? "Auto" : "Manual", "2025-03-01T09:30:00");
    });
  }
  for (auto& t : threads) t.join();
  std::set<std::string> names;
  for (auto& r : results) {
    ASSERT_TRUE(r) << r.error().message();
    names.insert(r->filename);
  }
  EXPECT_EQ(names, (std::set<std::string>{"backup-2025-03-01T09_30_00.zip", "backup-2025-03-01T09_30_00-2.zip",
                                          "backup-2025-03-01T09_30_00-3.zip", "backup-2025-03-01T09_30_00-4.zip"}));
  auto manifest = load_manifest(dir / "backups");
  ASSERT_TRUE(manifest);
  EXPECT_EQ(manifest->entries.size(), 4u);
  for (const auto& name : names) EXPECT_TRUE(fs::exists(dir / "backups" / name)) << name;
}

TEST(Backup, exclusion_rule_and_a_broken_manifest) {
  EXPECT_FALSE(backup_exclude(".x"));
  EXPECT_TRUE(backup_exclude(".~"));
  EXPECT_FALSE(backup_exclude("index.sqlit"));
  EXPECT_TRUE(backup_exclude("index.sqlite-shm"));
  EXPECT_FALSE(backup_exclude("~"));
  EXPECT_EQ(backup_file_name("2025-03-01T09:30:00"), "backup-2025-03-01T09_30_00.zip");
}

// A manifest that no longer reads would fail every later backup once its archive is written, and
// the scheduled backups with it, for good. It is kept under its own name and a new one started
// with the new backup; the archives already there stay.
TEST(Backup, a_broken_manifest_is_set_aside_and_the_backup_listed_in_a_new_one) {
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"cut short", R"({"entries":[{"filename":"backup-2025-02-01T09_30_00.zip","created_at":)"},
      {"not JSON", "<html>not a manifest</html>"},
      {"wrong shape", R"({"entries":{"filename":"backup-2025-02-01T09_30_00.zip"}})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path root = dir / "Novel", backups = dir / "backups";
    make_project(root);
    write_file(backups / "manifest.json", c.text);
    write_file(backups / "backup-2025-02-01T09_30_00.zip", "an older archive");
    util_io::testing::LogCapture log;
    auto made = create_backup(root, backups, "Auto", "2025-03-01T09:30:00");
    ASSERT_TRUE(made) << made.error().message();

    const fs::path aside = backups / "manifest.corrupt-2025-03-01T09_30_00.json";
    EXPECT_EQ(read_file(aside), c.text);
    EXPECT_EQ(read_file(backups / "backup-2025-02-01T09_30_00.zip"), "an older archive");
    auto manifest = load_manifest(backups);
    ASSERT_TRUE(manifest) << manifest.error().message();
    EXPECT_EQ(*manifest, (BackupManifest{{{made->filename, "2025-03-01T09:30:00", "Auto", made->size_bytes}},
                                         root.string()}));
    ASSERT_EQ(log.count(util_io::LogLevel::warn, backup_log_target), 1u);
    const std::string said = log.records().back().message;
    EXPECT_NE(said.find(aside.string()), std::string::npos) << said;
    EXPECT_NE(said.find("JSON error: "), std::string::npos) << said;

    auto next = create_backup(root, backups, "Auto", "2025-03-01T10:00:00");
    ASSERT_TRUE(next) << next.error().message();
    ASSERT_TRUE(load_manifest(backups));
    EXPECT_EQ(load_manifest(backups)->entries.size(), 2u);
    EXPECT_EQ(log.count(util_io::LogLevel::warn, backup_log_target), 1u);
  }
}

// The archives beside a manifest that was set aside are taken back into the new one from what
// each holds, so they stay listed and retention keeps counting them. What cannot be read, dated
// or told to be this project's (another project may have claimed the folder) is left alone.
TEST(Backup, the_archives_beside_a_set_aside_manifest_are_taken_back_into_the_new_one) {
  TempDir dir;
  const fs::path root = dir / "Novel", other = dir / "Other", backups = dir / "backups";
  make_project(root);
  write_file(root / ".velmora-id-01NOVEL", "");
  make_project(other);
  write_file(other / ".velmora-id-01OTHER", "");
  auto a = create_backup(root, backups, "Manual", "2025-02-01T09:30:00");
  auto b = create_backup(root, backups, "Auto", "2025-02-01T09:30:00");
  auto c = create_backup(root, backups, "Auto", "2025-02-01T10:00:00");
  auto foreign = create_backup(other, backups, "Auto", "2025-01-01T09:30:00");
  ASSERT_TRUE(a && b && c && foreign);
  ASSERT_EQ(b->filename, "backup-2025-02-01T09_30_00-2.zip");
  fs::copy_file(backups / a->filename, backups / "backup-by-hand.zip");
  write_file(backups / "backup-2025-01-15T09_30_00.zip", "cut short");
  write_file(backups / "manifest.json", "<html>not a manifest</html>");

  util_io::testing::LogCapture log;
  auto made = create_backup(root, backups, "Auto", "2025-03-01T09:30:00");
  ASSERT_TRUE(made) << made.error().message();
  auto manifest = load_manifest(backups);
  ASSERT_TRUE(manifest) << manifest.error().message();
  EXPECT_EQ(*manifest, (BackupManifest{{{a->filename, "2025-02-01T09:30:00", "", a->size_bytes},
                                        {b->filename, "2025-02-01T09:30:00", "", b->size_bytes},
                                        {c->filename, "2025-02-01T10:00:00", "", c->size_bytes},
                                        {made->filename, "2025-03-01T09:30:00", "Auto", made->size_bytes}},
                                       root.string()}));
  ASSERT_EQ(log.count(util_io::LogLevel::warn, backup_log_target), 1u);
  const std::string said = log.records().back().message;
  for (auto name : {"backup-by-hand.zip", "backup-2025-01-15T09_30_00.zip", foreign->filename.c_str()}) {
    EXPECT_NE(said.find(name), std::string::npos) << name << ": " << said;
  }

  // The newest of 1 February stays by day, week and month; the two older ones of that day go.
  ASSERT_TRUE(apply_retention(backups, RetentionPolicy{}));
  std::set<std::string> left;
  for (const auto& e : fs::directory_iterator(backups)) left.insert(e.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{c->filename, made->filename, foreign->filename, "backup-by-hand.zip",
                                         "backup-2025-01-15T09_30_00.zip", "manifest.json",
                                         "manifest.corrupt-2025-03-01T09_30_00.json"}));
  EXPECT_EQ(read_file(backups / "backup-2025-01-15T09_30_00.zip"), "cut short");
}

// A backups folder inside the project (the default of a project at the top of a file system, or
// one the writer picked there) is not backed up into itself: otherwise every backup would hold
// all the earlier ones and the folder would double with each.
TEST(Backup, a_backups_folder_inside_the_project_is_left_out_of_its_backups) {
  TempDir dir;
  const fs::path root = dir / "Novel";
  make_project(root);
  const fs::path backups = root / "Velmora backups" / "Novel";
  ASSERT_TRUE(create_backup(root, backups, "Manual", "2025-03-01T09:30:00"));
  write_file(root / "sub/Velmora backups/Novel/kept.md", "the writer's own folder of that name");
  auto second = create_backup(root, backups, "Manual", "2025-03-02T09:30:00");
  ASSERT_TRUE(second) << second.error().message();
  ASSERT_TRUE(restore_backup(backups / second->filename, dir / "Restored"));
  auto names = [](const Files& files) {
    std::set<std::string> out;
    for (const auto& [name, _] : files) out.insert(name);
    return out;
  };
  std::set<std::string> expected = names(files_below(root));
  std::erase_if(expected, [](const std::string& name) {
    return name.starts_with("Velmora backups/") || name.starts_with(".~") || name.starts_with(".velmora/index.sqlite");
  });
  EXPECT_EQ(names(files_below(dir / "Restored")), expected);
  EXPECT_EQ(expected.count("sub/Velmora backups/Novel/kept.md"), 1u);

  // The project folder itself as the backups folder (a default parent that is the folder the
  // projects live in, for a project whose folder bears its name): its archives and manifest
  // stay out, the writer's files all go in.
  const fs::path own = dir / "Own";
  make_project(own);
  write_file(own / "backup-notes.md", "a chapter whose name starts like an archive's");
  ASSERT_TRUE(create_backup(own, own, "Manual", "2025-03-01T09:30:00"));
  auto third = create_backup(own, own, "Manual", "2025-03-02T09:30:00");
  ASSERT_TRUE(third) << third.error().message();
  ASSERT_TRUE(restore_backup(own / third->filename, dir / "RestoredOwn"));
  std::set<std::string> own_expected = names(files_below(own));
  std::erase_if(own_expected, [](const std::string& name) {
    return (name.starts_with("backup-") && name.ends_with(".zip")) || name == "manifest.json" ||
           name.starts_with(".~") || name.starts_with(".velmora/index.sqlite");
  });
  EXPECT_EQ(names(files_below(dir / "RestoredOwn")), own_expected);
  EXPECT_EQ(own_expected.count("backup-notes.md"), 1u);
}

// A backup that fails (here a file that cannot be read) takes its unfinished archive with it:
// a scheduled backup failing every interval must not fill the disk with partial copies.
TEST(Backup, a_failed_backup_leaves_no_partial_archive_behind) {
  TempDir dir;
  const fs::path root = dir / "Novel";
  make_project(root);
  // A link to itself cannot be opened, whoever runs the test; the message names it.
  fs::create_symlink("zz-loop", root / "sub/zz-loop");
  for (auto at : {"2025-03-01T09:30:00", "2025-03-01T10:00:00"}) {
    auto r = create_backup(root, dir / "backups", "Auto", at);
    ASSERT_FALSE(r) << at;
    EXPECT_EQ(r.error().message(), "I/O error: sub/zz-loop: Too many levels of symbolic links");
  }
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir / "backups")) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{});
}

// When the backups folder cannot tell whether a name is free (here every archive path is too
// long; for a writer, a folder without search permission), the backup fails at once instead of
// trying name after name for ever.
TEST(Backup, a_folder_that_cannot_say_whether_a_name_is_free_fails_the_backup) {
  TempDir dir;
  make_project(dir / "Novel");
  fs::path backups = dir.path();
  while (backups.string().size() < 4070) backups /= std::string(std::min<std::size_t>(200, 4075 - backups.string().size()), 'd');
  std::promise<std::expected<CreatedBackup, BackupError>> promise;
  auto result = promise.get_future();
  std::thread([root = dir / "Novel", backups, p = std::move(promise)]() mutable {
    p.set_value(create_backup(root, backups, "Manual", "2025-03-01T09:30:00"));
  }).detach();
  ASSERT_EQ(result.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "the backup never ended";
  auto r = result.get();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "I/O error: File name too long");
}

// A process that ended while its backup was being written (the application quit or was killed
// during a scheduled backup) leaves a partial copy of the project under a temporary name that no
// later backup reuses. The next backup clears it, but not one another process is still writing.
TEST(Backup, an_archive_left_unfinished_by_an_ended_process_is_cleared_by_the_next_backup) {
  TempDir dir;
  const fs::path root = dir / "Novel", backups = dir / "backups";
  make_project(root);
  write_file(backups / ".~backup-2025-02-01T09_30_00.zip", "half an archive");
  write_file(backups / ".~backup-2025-02-02T09_30_00.zip", "being written");
  write_file(backups / ".~notes.md", "not an archive of ours");
  const int writing = ::open((backups / ".~backup-2025-02-02T09_30_00.zip").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(writing, 0);
  ASSERT_EQ(::flock(writing, LOCK_EX), 0);
  auto made = create_backup(root, backups, "Auto", "2025-03-01T09:30:00");
  ::close(writing);
  ASSERT_TRUE(made) << made.error().message();
  EXPECT_FALSE(fs::exists(backups / ".~backup-2025-02-01T09_30_00.zip"));
  EXPECT_TRUE(fs::exists(backups / ".~backup-2025-02-02T09_30_00.zip"));
  EXPECT_TRUE(fs::exists(backups / ".~notes.md"));
  EXPECT_TRUE(fs::exists(backups / made->filename));
}

// Names that are not UTF-8 (a file copied from an older system) must each come back: two such
// names read alike once their odd bytes are replaced, and one document would then overwrite
// the other on restore.
TEST(Backup, names_that_are_not_utf8_come_back_each_as_it_was) {
  TempDir dir;
  const fs::path root = dir / "Novel";
  write_file(root / "caf\xe9.md", "first");
  write_file(root / "caf\xe8.md", "second");
  auto made = create_backup(root, dir / "backups", "Manual", "2025-03-01T09:30:00");
  ASSERT_TRUE(made) << made.error().message();
  const std::string tested = run("unzip -t '" + (dir / "backups" / made->filename).string() + "'");
  EXPECT_NE(tested.find("No errors detected"), std::string::npos) << tested;
  ASSERT_TRUE(restore_backup(dir / "backups" / made->filename, dir / "Restored"));
  EXPECT_EQ(files_below(dir / "Restored"), files_below(root));
}

TEST(Archive, export_keeps_everything_and_imports_back_identically) {
  TempDir dir;
  const fs::path root = dir / "Novel";
  make_project(root);
  write_file(dir / "out/Novel.velm", "an older archive");
  auto total = export_project_archive(root, dir / "out/Novel.velm");
  ASSERT_TRUE(total) << total.error().message();
  EXPECT_FALSE(fs::exists(dir / "out/Novel.velm.tmp"));
  EXPECT_EQ(archive_temporary_path("/x/Novel"), fs::path("/x/Novel.velm.tmp"));
  EXPECT_EQ(archive_temporary_path("/x/Novel.zip"), fs::path("/x/Novel.velm.tmp"));
  const std::string tested = run("unzip -t '" + (dir / "out/Novel.velm").string() + "'");
  EXPECT_NE(tested.find("No errors detected"), std::string::npos) << tested;

  ASSERT_TRUE(check_import_destination(dir / "new/deeper"));
  auto imported = import_project_archive(dir / "out/Novel.velm", dir / "new/deeper");
  ASSERT_TRUE(imported) << imported.error().message();
  EXPECT_EQ(files_below(dir / "new/deeper"), files_below(root));

  auto refused = check_import_destination(dir / "new/deeper");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().not_empty);
  EXPECT_EQ(refused.error().message, "Destination folder is not empty: " + (dir / "new/deeper").string() +
                                         ". Choose an empty or new folder.");
  write_file(dir / "hidden/.DS_Store", "");
  EXPECT_FALSE(check_import_destination(dir / "hidden"));
  auto on_file = check_import_destination(dir / "out/Novel.velm");
  ASSERT_FALSE(on_file);
  EXPECT_FALSE(on_file.error().not_empty);
}

TEST(Archive, an_archive_written_inside_the_project_leaves_out_only_its_own_temporary_file) {
  TempDir dir;
  const fs::path root = dir / "Novel";
  make_project(root);
  write_file(root / "Other.velm.tmp", "someone else's");
  ASSERT_TRUE(export_project_archive(root, root / "Novel.velm"));
  const std::string listing = run("unzip -l '" + (root / "Novel.velm").string() + "'");
  EXPECT_EQ(listing.find("Novel.velm.tmp"), std::string::npos) << listing;
  EXPECT_NE(listing.find("Other.velm.tmp"), std::string::npos) << listing;
  EXPECT_NE(listing.find(".~a.md.3"), std::string::npos) << listing;  // archives keep everything
}

// A failed export keeps what stood under the archive's name and takes its unfinished archive
// with it, whichever step failed: a partial copy of the project left beside the archive would
// only cost disk space and look like a version to keep.
TEST(Archive, a_failed_export_leaves_the_older_archive_untouched) {
  struct Case {
    const char* what;
    std::function<void(const fs::path& root, const fs::path& velm)> prepare;
    std::string message;
    fs::path older;  // below the folder: what stood under the archive's name
  };
  const Case cases[] = {
      // A link to itself cannot be opened, whoever runs the test.
      {"a file that cannot be read",
       [](const fs::path& root, const fs::path& velm) {
         fs::create_symlink("loop", root / "loop");
         write_file(velm, "an older archive");
       },
       "I/O error: loop: Too many levels of symbolic links", "Novel.velm"},
      // A folder under the archive's name: the finished archive cannot take its place.
      {"a name that cannot be replaced",
       [](const fs::path&, const fs::path& velm) { write_file(velm / "kept.md", "an older archive"); },
       "I/O error: Is a directory", "Novel.velm/kept.md"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const fs::path root = dir / "Novel";
    make_project(root);
    c.prepare(root, dir / "Novel.velm");
    auto r = export_project_archive(root, dir / "Novel.velm");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), c.message);
    EXPECT_EQ(read_file(dir.path() / c.older), "an older archive");
    std::set<std::string> beside;
    for (const auto& e : fs::directory_iterator(dir.path())) beside.insert(e.path().filename().string());
    EXPECT_EQ(beside, (std::set<std::string>{"Novel", "Novel.velm"}));
  }
}

TEST(Archive, an_import_gets_a_fresh_id_only_while_its_original_uses_the_cache) {
  TempDir dir;
  const fs::path data = dir / "data";
  write_file(dir / "original/.velmora-id-01ORIGINAL", "");
  // No cache for the id yet: the import keeps it.
  write_file(dir / "first/.velmora-id-01ORIGINAL", "");
  EXPECT_EQ(give_fresh_id_if_cache_taken(dir / "first", data), std::nullopt);
  EXPECT_TRUE(fs::exists(dir / "first/.velmora-id-01ORIGINAL"));

  // The original has been opened here, so its cache records it.
  ASSERT_TRUE(project_manager::project_cache_dir(data, dir / "original"));
  // A restore onto the original folder keeps its id.
  EXPECT_EQ(give_fresh_id_if_cache_taken(dir / "original", data), std::nullopt);
  write_file(dir / "copy/.velmora-id-01ORIGINAL", "");
  auto fresh = give_fresh_id_if_cache_taken(dir / "copy", data);
  ASSERT_TRUE(fresh);
  EXPECT_FALSE(fs::exists(dir / "copy/.velmora-id-01ORIGINAL"));
  EXPECT_TRUE(fs::exists(dir / "copy" / (".velmora-id-" + *fresh)));

  // Once the original is gone, an import of its archive takes over its id and cache.
  fs::remove_all(dir / "original");
  write_file(dir / "again/.velmora-id-01ORIGINAL", "");
  EXPECT_EQ(give_fresh_id_if_cache_taken(dir / "again", data), std::nullopt);
  EXPECT_TRUE(fs::exists(dir / "again/.velmora-id-01ORIGINAL"));
}

}  // namespace
}  // namespace velmora::backup_service
