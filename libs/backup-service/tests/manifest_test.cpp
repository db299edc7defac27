/*
 * Pins the text format of the backup manifest and the rules that name and choose a project's
 * backup folder. The manifest tests compare serialised output with literal strings, then feed the
 * parser other accepted layouts and broken ones. The folder tests build up state on disk step by
 * step, so in the last test each expectation depends on the manifests written before it.
 */
#include <gtest/gtest.h>

#include "velmora/backup-service/backup_dir.hpp"
#include "velmora/backup-service/manifest.hpp"
#include "velmora/util-io/testing/temp_dir.hpp"

namespace velmora::backup_service {
namespace {

namespace fs = std::filesystem;
using util_io::testing::read_file;
using util_io::testing::TempDir;
using util_io::testing::write_file;

TEST(Manifest, written_byte_for_byte_and_read_in_every_accepted_form) {
  BackupManifest m{{{"backup-2025-03-01T09_30_00.zip", "2025-03-01T09:30:00", "Manual", 42}}, "/a/Novel"};
  EXPECT_EQ(serialize_manifest(m),
            "{\n  \"entries\": [\n    {\n      \"filename\": \"backup-2025-03-01T09_30_00.zip\",\n      \"created_at\": "
            "\"2025-03-01T09:30:00\",\n      \"label\": \"Manual\",\n      \"size_bytes\": 42\n    }\n  ],\n  "
            "\"project_root\": \"/a/Novel\"\n}");
  // An empty project root is left out of the output, not written as an empty string.
  EXPECT_EQ(serialize_manifest(BackupManifest{}), "{\n  \"entries\": []\n}");
  EXPECT_EQ(parse_manifest(serialize_manifest(m)), m);
  // Unknown keys are skipped, and a null root reads the same as an absent one.
  EXPECT_EQ(parse_manifest(R"({"x":1,"entries":[],"project_root":null})"), BackupManifest{});
  // Arrays are accepted in place of objects, with values taken by position: filename, creation
  // time, label, size; then the root after the entries.
  EXPECT_EQ(parse_manifest(R"([[["backup-a.zip","t","l",3]],"/r"])"),
            (BackupManifest{{{"backup-a.zip", "t", "l", 3}}, "/r"}));

  struct Bad {
    const char* text;
    const char* starts;
  } bad[] = {
      {R"({})", "JSON error: missing field `entries`"},
      {R"({"entries":[{"filename":"a","created_at":"b","size_bytes":1}]})", "JSON error: missing field `label`"},
      {R"({"entries":[],"entries":[]})", "JSON error: duplicate field `entries`"},
      {R"([])", "JSON error: invalid length 0"},
      {R"({"entries":[]} x)", "JSON error: trailing characters"},
  };
  for (const Bad& b : bad) {
    auto r = parse_manifest(b.text);
    // Must stop the test here, since error() below is meaningful only on a failed result.
    ASSERT_FALSE(r) << b.text;
    EXPECT_TRUE(r.error().message().starts_with(b.starts)) << r.error().message();
  }
}

TEST(Manifest, only_plain_backup_archive_names_count) {
  for (auto name : {"backup-2025-03-01T09_30_00.zip", "backup-x-2.zip"}) EXPECT_TRUE(is_backup_file_name(name)) << name;
  // The second name has the right prefix and suffix, so only its separators can disqualify it.
  for (auto name : {"../backup-x.zip", "backup-/../../x.zip", "manifest.json", "backup-.zi", "/tmp/backup-x.zip",
                    "backup-a\\b.zip"}) {
    EXPECT_FALSE(is_backup_file_name(name)) << name;
  }
}

TEST(BackupDir, folder_names_and_the_candidate) {
  // Dropping the slash would leave two spaces side by side; they become one.
  EXPECT_EQ(backup_folder_name("My: Novel / Part One?"), "My Novel Part One");
  // U+2003 is a non-ASCII space, so nothing usable remains and the fallback name applies.
  EXPECT_EQ(backup_folder_name(" \t*?\u2003 "), "Project");
  EXPECT_EQ(backup_folder_name(""), "Project");
  EXPECT_EQ(default_backup_dir("/a/b/Novel", "Novel", "", ""), fs::path("/a/b/Velmora backups/Novel"));
  // With both base folders given, the third argument wins over the fourth.
  EXPECT_EQ(default_backup_dir("/a/b/Novel", "Novel", "/o", "/p"), fs::path("/o/Novel"));
  EXPECT_EQ(default_backup_dir("/a/b/Novel", "Novel", "", "/p"), fs::path("/p/Novel"));
}

TEST(BackupDir, a_folder_claimed_by_another_project_is_passed_over) {
  TempDir dir;
  const fs::path candidate = dir / "Velmora backups/Novel";
  const std::string root = (dir / "Novel").string();
  EXPECT_EQ(resolve_backup_dir(candidate, root), candidate);  // missing
  fs::create_directories(candidate);
  EXPECT_EQ(resolve_backup_dir(candidate, root), candidate);  // no manifest
  write_file(candidate / "manifest.json", R"({"entries":[],"project_root":"/elsewhere/Novel"})");
  // The candidate belongs to another root and "Novel (2)" does not exist yet, so the first
  // numbered name is free.
  EXPECT_EQ(resolve_backup_dir(candidate, root), dir / "Velmora backups/Novel (2)");
  write_file(dir / "Velmora backups/Novel (2)/manifest.json", R"({"entries":[],"project_root":"/third"})");
  EXPECT_EQ(resolve_backup_dir(candidate, root), dir / "Velmora backups/Novel (3)");
  write_file(dir / "Velmora backups/Novel (3)/manifest.json", R"({"entries":[]})");  // unclaimed: skipped
  // The root is spliced in unescaped, so the temporary path must not contain quotes or
  // backslashes.
  write_file(dir / "Velmora backups/Novel (4)/manifest.json", "{\"entries\":[],\"project_root\":\"" + root + "\"}");
  EXPECT_EQ(resolve_backup_dir(candidate, root), dir / "Velmora backups/Novel (4)");
  // Inside the project: taken without looking at a manifest.
  write_file(dir / "Novel/bk/manifest.json", R"({"entries":[],"project_root":"/other"})");
  EXPECT_EQ(resolve_backup_dir(dir / "Novel/bk", root), dir / "Novel/bk");
}

}  // namespace
}  // namespace velmora::backup_service
