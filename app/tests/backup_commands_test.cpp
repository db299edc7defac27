// The backup, restore and archive commands through the application's dispatcher, on a project
// created and opened by the project commands.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <map>

#include "test_app.hpp"
#include "velmora/app/commands/backup_schedule.hpp"
#include "velmora/util-io/testing/temp_dir.hpp"

namespace velmora::app {
namespace {

namespace fs = std::filesystem;
using testing::TestApp;
using util_io::testing::read_file;
using util_io::testing::write_file;

// Maps each regular file's path, relative to `root` and with forward slashes, to its contents, so
// two trees can be compared with one equality. Folders are left out, so trees that differ just by
// an empty folder compare equal. A missing `root` throws from the iterator.
std::map<std::string, std::string> files_below(const fs::path& root) {
  std::map<std::string, std::string> out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    if (it->is_regular_file()) out[it->path().lexically_relative(root).generic_string()] = read_file(it->path());
  }
  return out;
}

// `root` is initialised after the base class, which is why it can be built from the base's
// temporary folder.
struct Backups : TestApp {
  fs::path root = dir / "Novels" / "Lighthouse.velmora";
  // The project is created and then opened by the real commands. The checks are EXPECT because
  // googletest's fatal assertions return from the function and cannot be used in a constructor, so
  // a failed setup is reported and the test body still runs.
  Backups() {
    Reply r = call("create_project_cmd", Json{{"path", root.string()}, {"name", "Lighthouse"}});
    EXPECT_TRUE(r.ok) << r.value.dump();
    r = call("open_project_cmd", Json{{"path", root.string()}});
    EXPECT_TRUE(r.ok) << r.value.dump();
    // Written straight to disk and not through a binder command, so the backups and archives must
    // pick the file up from the folder itself.
    write_file(root / "Manuscript" / "chapter.md", "---\ntitle: One\n---\nThe lamp went out.\n");
  }
  // Keeps the order of arrival and drops other events, such as those that creating and opening the
  // project may send.
  std::vector<std::string> event_names() {
    std::vector<std::string> out;
    for (const auto& e : events->events()) {
      if (e.name.starts_with("backup_")) out.push_back(e.name);
    }
    return out;
  }
};

TEST(BackupCommands, without_a_project_every_backup_command_says_so) {
  TestApp app;
  for (auto name : {"run_backup_cmd", "list_backups", "get_project_backup_dir", "set_project_backup_dir",
                    "export_project_archive_cmd"}) {
    // The export gets its destination so that the refusal is about the missing project and not
    // about a missing argument. The other commands get an empty object.
    Json args = std::string(name) == "export_project_archive_cmd" ? Json{{"destPath", (app.dir / "x.velm").string()}}
                                                                   : Json::object();
    Reply r = app.call(name, args);
    ASSERT_FALSE(r.ok) << name;
    EXPECT_EQ(r.value, (Json{{"kind", "internal"}, {"message", "No project open"}})) << name;
  }
  // The refusal must come before the destination is touched, so not even an empty archive may be
  // left behind.
  EXPECT_FALSE(fs::exists(app.dir / "x.velm"));
}

TEST(BackupCommands, back_up_now_list_and_restore_into_a_new_folder) {
  Backups f;
  Reply made = f.call("run_backup_cmd", Json{{"label", "Before the rewrite"}});
  ASSERT_TRUE(made.ok) << made.value.dump();
  EXPECT_EQ(made.value["label"], "Before the rewrite");
  const std::string filename = made.value["filename"];
  EXPECT_TRUE(filename.starts_with("backup-") && filename.ends_with(".zip")) << filename;
  // Exactly one start and one completion are expected, in that order. The payload of the
  // completion is the bare file name, without a folder.
  EXPECT_EQ(f.event_names(), (std::vector<std::string>{"backup_started", "backup_done"}));
  EXPECT_EQ(f.events->events().back().payload, Json(filename));

  // Called without a label, the command falls back to "Manual".
  Reply manual = f.call("run_backup_cmd");
  ASSERT_TRUE(manual.ok);
  EXPECT_EQ(manual.value["label"], "Manual");
  EXPECT_NE(manual.value["filename"], made.value["filename"]);  // same second: its own name

  Reply listed = f.call("list_backups");
  ASSERT_TRUE(listed.ok);
  // Retention kept the newest of the day only: the one made last.
  ASSERT_EQ(listed.value.size(), 1u) << listed.value.dump();
  // The entry in the list must equal the object the backup command returned, field for field.
  EXPECT_EQ(listed.value[0], manual.value);

  Reply where = f.call("get_project_backup_dir");
  ASSERT_TRUE(where.ok);
  // With no override, backups go beside the project and not inside it: for
  // Novels/Lighthouse.velmora the folder is Novels/Velmora backups/Lighthouse.
  const fs::path backups = f.dir / "Novels" / "Velmora backups" / "Lighthouse";
  EXPECT_EQ(where.value, (Json{{"override", nullptr}, {"effective", backups.string()}}));

  const fs::path restored = f.dir / "Restored";
  // The arguments sit one level down under `args`, with snake_case keys. The call further below
  // passes the same two values as an array, archive first and destination second.
  Reply r = f.call("restore_backup_cmd",
                   Json{{"args", {{"zip_path", (backups / manual.value["filename"].get<std::string>()).string()},
                                  {"destination", restored.string()}}}});
  ASSERT_TRUE(r.ok) << r.value.dump();
  EXPECT_EQ(r.value, Json(restored.string()));
  auto expected = files_below(f.root);
  // The index is not expected in the restored folder, so it is taken out of the expectation. The
  // substring test also removes names that merely contain it, such as index.sqlite-wal.
  std::erase_if(expected, [](const auto& kv) { return kv.first.find("index.sqlite") != std::string::npos; });
  EXPECT_EQ(files_below(restored), expected);

  // The archive does not exist, so the positional form must get as far as reading it and fail with
  // an `io` error instead of an argument error.
  Reply bad = f.call("restore_backup_cmd", Json{{"args", Json::array({(f.dir / "missing.zip").string(), restored.string()})}});
  ASSERT_FALSE(bad.ok);
  EXPECT_EQ(bad.value["kind"], "io");
}

// The restore's two texts are paths: one holding a NUL byte would be cut short there by the
// system calls (the archive read and the folder made are not the ones named), so it is refused
// before anything is touched, in both forms of the arguments.
TEST(BackupCommands, a_restore_path_holding_a_nul_byte_is_refused_before_anything_is_touched) {
  Backups f;
  Reply made = f.call("run_backup_cmd");
  ASSERT_TRUE(made.ok) << made.value.dump();
  const fs::path zip = f.dir / "Novels" / "Velmora backups" / "Lighthouse" / made.value["filename"].get<std::string>();
  const fs::path cut = f.dir / "Restored";  // where a path cut at its NUL byte would lead
  const std::string zip_text = zip.string();
  // The NUL is added as a one-character string because a literal such as "\0elsewhere" would be
  // read as a C string and end before its first letter.
  const std::string nul_dest = cut.string() + std::string(1, '\0') + "elsewhere";
  const std::string nul_zip = zip_text + std::string(1, '\0') + ".old";
  // `shown` is the full path the error must quote: the destination in the first two cases, the
  // archive in the third.
  struct Case {
    Json args;
    std::string shown;
  };
  const Case cases[] = {
      {Json{{"zip_path", zip_text}, {"destination", nul_dest}}, nul_dest},
      {Json::array({zip_text, nul_dest}), nul_dest},
      {Json::array({nul_zip, cut.string()}), nul_zip},
  };
  for (const Case& c : cases) {
    // Sent without waiting, unlike `call`, so that the wait for the reply can be given a limit.
    auto reply = f.send("restore_backup_cmd", Payload::json(Json{{"args", c.args}}));
    if (reply.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      // The restore never answers; the process could not end while it runs.
      ADD_FAILURE() << "no reply to " << c.args.dump(-1, ' ', false, Json::error_handler_t::replace);
      // Ends the process without running destructors, which could otherwise wait for the stuck
      // command.
      std::_Exit(1);
    }
    Reply r = reply.get();
    ASSERT_FALSE(r.ok) << c.args.dump();
    EXPECT_EQ(r.value, (Json{{"kind", "invalid_input"}, {"message", "path holds a NUL byte: " + Json(c.shown).dump()}}));
    // `cut` is the shortened destination in the first two cases and the real destination in the
    // third, so its absence shows that no restore began.
    EXPECT_FALSE(fs::exists(cut)) << c.args.dump();
  }
}

TEST(BackupCommands, schedule_bounds_and_the_backup_folder_override) {
  Backups f;
  // Both ends of the range are accepted: 1 minute, and 10080 minutes, which is 7 × 24 × 60 or one
  // week. The loop after this one tries the nearest values outside, 0 and 10081.
  for (std::uint64_t ok : {1u, 10080u}) EXPECT_TRUE(f.call("set_backup_schedule", Json{{"intervalMinutes", ok}}).ok);
  for (std::uint64_t bad : {0u, 10081u}) {
    Reply r = f.call("set_backup_schedule", Json{{"intervalMinutes", bad}});
    ASSERT_FALSE(r.ok);
    EXPECT_EQ(r.value, (Json{{"kind", "invalid_input"},
                             {"message", "backup interval must be 1\u201310080 minutes, got " + std::to_string(bad)}}));
  }

  const fs::path chosen = f.dir / "Elsewhere";
  // The two trailing spaces must be trimmed: the override read back below is the path without
  // them. The reply is the effective folder, which is the chosen one plus a subfolder for the
  // project.
  Reply set = f.call("set_project_backup_dir", Json{{"dir", chosen.string() + "  "}});
  ASSERT_TRUE(set.ok) << set.value.dump();
  EXPECT_EQ(set.value, Json((chosen / "Lighthouse").string()));
  Reply where = f.call("get_project_backup_dir");
  EXPECT_EQ(where.value, (Json{{"override", chosen.string()}, {"effective", (chosen / "Lighthouse").string()}}));
  Reply made = f.call("run_backup_cmd");
  ASSERT_TRUE(made.ok);
  // Shows that the override steers the next backup itself and not just the reported folder.
  EXPECT_TRUE(fs::exists(chosen / "Lighthouse" / made.value["filename"].get<std::string>()));

  // A null folder removes the override, and the reply is the default folder beside the project
  // again.
  Reply cleared = f.call("set_project_backup_dir", Json{{"dir", nullptr}});
  ASSERT_TRUE(cleared.ok);
  EXPECT_EQ(cleared.value, Json((f.dir / "Novels" / "Velmora backups" / "Lighthouse").string()));

  // A plain file stands where a parent folder would be needed, so creating the folder below it has
  // to fail.
  write_file(f.dir / "afile", "x");
  Reply refused = f.call("set_project_backup_dir", Json{{"dir", (f.dir / "afile" / "below").string()}});
  ASSERT_FALSE(refused.ok);
  EXPECT_TRUE(refused.value["message"].get<std::string>().starts_with("Cannot create backup folder: "));
}

TEST(BackupCommands, archive_export_then_import_into_a_new_folder_with_a_fresh_id) {
  Backups f;
  // The folder `out` does not exist yet, so the export has to create it.
  const fs::path archive = f.dir / "out" / "Lighthouse.velm";
  Reply exported = f.call("export_project_archive_cmd", Json{{"destPath", archive.string()}});
  ASSERT_TRUE(exported.ok) << exported.value.dump();
  EXPECT_EQ(exported.value, Json(nullptr));
  // The temporary name beside the archive must be gone once the export has succeeded.
  EXPECT_FALSE(fs::exists(f.dir / "out" / "Lighthouse.velm.tmp"));

  const fs::path copy = f.dir / "Copy" / "Lighthouse.velmora";
  Reply imported = f.call("import_project_archive_cmd", Json{{"archivePath", archive.string()}, {"destDir", copy.string()}});
  ASSERT_TRUE(imported.ok) << imported.value.dump();
  EXPECT_EQ(imported.value, Json(copy.string()));
  auto original = files_below(f.root);
  auto copied = files_below(copy);
  // The original was opened here, so its cache exists: the copy's id marker is a fresh one.
  auto marker_of = [](const std::map<std::string, std::string>& files) {
    // The names are relative to the tree's root, so the prefix matches a marker at the top level
    // and not one in a subfolder. An empty string means there is none, which the assertions below
    // rule out before the markers are compared.
    for (const auto& [name, _] : files) {
      if (name.starts_with(".velmora-id-")) return name;
    }
    return std::string();
  };
  ASSERT_FALSE(marker_of(original).empty());
  ASSERT_FALSE(marker_of(copied).empty());
  EXPECT_NE(marker_of(original), marker_of(copied));
  // The marker is the one permitted difference. Once it is erased from both maps, the names and
  // contents of the remaining files must be identical.
  original.erase(marker_of(original));
  copied.erase(marker_of(copied));
  EXPECT_EQ(copied, original);

  // The same import again: the folder now holds the first copy, so it is refused instead of being
  // merged or overwritten.
  Reply again = f.call("import_project_archive_cmd", Json{{"archivePath", archive.string()}, {"destDir", copy.string()}});
  ASSERT_FALSE(again.ok);
  EXPECT_EQ(again.value, (Json{{"kind", "invalid_input"},
                               {"message", "Destination folder is not empty: " + copy.string() +
                                               ". Choose an empty or new folder."}}));
  Reply url = f.call("import_project_archive_cmd", Json{{"archivePath", "content://x"}, {"destDir", (f.dir / "u").string()}});
  ASSERT_FALSE(url.ok);
  EXPECT_EQ(url.value["message"], "could not read the archive: cannot use a URL to load files on desktop and iOS");
  write_file(f.dir / "not.velm", "not a zip");
  Reply junk = f.call("import_project_archive_cmd", Json{{"archivePath", (f.dir / "not.velm").string()}, {"destDir", (f.dir / "j").string()}});
  ASSERT_FALSE(junk.ok);
  EXPECT_TRUE(junk.value["message"].get<std::string>().starts_with("ZIP error: ")) << junk.value.dump();
  // The destination folder exists afterwards even though the import failed.
  EXPECT_TRUE(fs::is_directory(f.dir / "j"));
}

TEST(BackupCommands, the_scheduler_starts_and_stops_with_its_handle) {
  Backups f;
  auto scheduler = start_scheduled_backup(f.app);
  ASSERT_TRUE(scheduler);
  scheduler.reset();  // stops at once, long before its first 60 s wake-up
  // Starting and stopping the scheduler must not run a backup on the way.
  EXPECT_TRUE(f.event_names().empty());
}

}  // namespace
}  // namespace velmora::app
