#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>

#include "velmora/backup-service/restore.hpp"
#include "velmora/util-io/testing/temp_dir.hpp"
#include "zip_fixture.hpp"

namespace velmora::backup_service {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::RawEntry;
using testing::write_raw_zip;
using util_io::testing::read_file;
using util_io::testing::TempDir;

std::size_t count_files(const fs::path& dir) {
  std::size_t n = 0;
  for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) ++n;
  return n;
}

TEST(ExtractZip, hostile_archives_are_refused_before_anything_is_written) {
  struct Case {
    const char* what;
    std::vector<RawEntry> entries;
    std::string named;  // the name the refusal reports
  } cases[] = {
      {"climbs out", {{"a.md", "a"}, {"b.md", "b"}, {"../evil.md", "x"}}, "../evil.md"},
      {"climbs out later", {{"a.md", "a"}, {"d/../../evil.md", "x"}}, "d/../../evil.md"},
      {"absolute", {{"a.md", "a"}, {"/etc/x", "x"}}, "/etc/x"},
      {"NUL", {{"a.md", "a"}, {std::string("ok\0/../../x", 11), "x"}}, "ok"},
      {"symbolic link", {{"a.md", "a"}, {"link", "/etc/passwd", true}}, "link"},
      {"folder and file", {{"a.md", "a"}, {"sub", "file"}, {"sub/c.md", "c"}}, "sub"},
      {"folder entry and file", {{"a.md", "a"}, {"sub/", ""}, {"sub", "file"}}, "sub"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    write_raw_zip(dir / "x.zip", c.entries);
    fs::create_directories(dir / "out");
    auto r = extract_zip(dir / "x.zip", dir / "out");
    ASSERT_FALSE(r) << c.what;
    EXPECT_EQ(r.error().kind, RestoreError::Kind::Io) << c.what;
    EXPECT_TRUE(r.error().message().starts_with("I/O error: refusing to extract " + (dir / "x.zip").string()))
        << r.error().message();
    EXPECT_NE(r.error().message().find("(" + c.named), std::string::npos) << r.error().message();
    EXPECT_NE(r.error().message().find("nothing has been extracted."), std::string::npos);
    EXPECT_EQ(count_files(dir / "out"), 0u) << c.what;
    EXPECT_FALSE(fs::exists(dir / "evil.md")) << c.what;
  }
}

TEST(ExtractZip, names_normalise_folders_appear_and_a_bad_crc_stops_with_invalid_checksum) {
  TempDir dir;
  write_raw_zip(dir / "ok.zip", {{"a/../b.md", "bee"}, {"empty/", ""}, {"sub/deep/c.md", "sea"}, {"./d.md", "dee"}});
  util_io::testing::write_file(dir / "out/b.md", "an older, longer text");
  util_io::testing::write_file(dir / "out/kept.md", "not in the archive");
  ASSERT_TRUE(extract_zip(dir / "ok.zip", dir / "out"));
  EXPECT_EQ(read_file(dir / "out/kept.md"), "not in the archive");
  EXPECT_EQ(read_file(dir / "out/b.md"), "bee");
  EXPECT_EQ(read_file(dir / "out/sub/deep/c.md"), "sea");
  EXPECT_EQ(read_file(dir / "out/d.md"), "dee");
  EXPECT_TRUE(fs::is_directory(dir / "out/empty"));
  EXPECT_FALSE(fs::exists(dir / "out/a"));
  // Written by us: ordinary permissions whatever the archive says.
  EXPECT_EQ(fs::status(dir / "out/b.md").permissions() & fs::perms::others_write, fs::perms::none);

  write_raw_zip(dir / "bad.zip", {{"a.md", "fine"}, {"b.md", "this one is damaged", false, true}});
  auto r = extract_zip(dir / "bad.zip", dir / "bad");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "I/O error: Invalid checksum");

  std::ofstream(dir / "not.zip") << "plain text, not an archive";
  auto not_zip = extract_zip(dir / "not.zip", dir / "n");
  ASSERT_FALSE(not_zip);
  EXPECT_TRUE(not_zip.error().message().starts_with("ZIP error: ")) << not_zip.error().message();
}

// Archives large enough to be written by several readers at once behave as one reader would:
// every entry in place, a repeated name ends with its later entry, a bad CRC anywhere fails.
TEST(ExtractZip, large_archives_extract_whole_and_in_entry_order) {
  auto many = [] {
    std::vector<RawEntry> entries;
    for (int i = 0; i < 1200; ++i) {
      entries.push_back({"Part " + std::to_string(i % 12) + "/ch" + std::to_string(i / 12) + "/s" + std::to_string(i) + ".md",
                         "scene " + std::to_string(i) + "\n"});
    }
    return entries;
  };
  TempDir dir;
  {
    auto entries = many();
    write_raw_zip(dir / "all.zip", entries);
    ASSERT_TRUE(extract_zip(dir / "all.zip", dir / "all"));
    for (const RawEntry& e : entries) ASSERT_EQ(read_file(dir / "all" / e.name), e.data) << e.name;
    EXPECT_EQ(count_files(dir / "all"), 1200u + 12u + 1200u);  // files, Part folders, ch folders
  }
  {
    auto entries = many();
    entries.insert(entries.begin() + 5, {"twice.md", "first"});
    entries.push_back({"twice.md", "second"});
    write_raw_zip(dir / "twice.zip", entries);
    ASSERT_TRUE(extract_zip(dir / "twice.zip", dir / "twice"));
    EXPECT_EQ(read_file(dir / "twice/twice.md"), "second");
    EXPECT_EQ(read_file(dir / "twice/Part 3/ch99/s1191.md"), "scene 1191\n");
  }
  for (std::size_t bad : {std::size_t{3}, std::size_t{700}, std::size_t{1199}}) {
    auto entries = many();
    entries[bad].bad_crc = true;
    write_raw_zip(dir / "bad.zip", entries);
    auto r = extract_zip(dir / "bad.zip", dir / ("bad" + std::to_string(bad)));
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(r.error().message(), "I/O error: Invalid checksum") << bad;
  }
}

// A restore over a project whose archive entry turns out damaged must leave the writer's file as
// it was, with one reader and with several, and leave no temporary file behind.
TEST(ExtractZip, a_damaged_entry_never_replaces_an_existing_file) {
  for (std::size_t filler : {std::size_t{0}, std::size_t{1200}}) {
    TempDir dir;
    std::vector<RawEntry> entries;
    for (std::size_t i = 0; i < filler; ++i) entries.push_back({"f/s" + std::to_string(i) + ".md", "scene"});
    // A sound entry over a file whose name is near the system's limit is still replaced.
    const std::string long_name = std::string(250, 'n') + ".md";
    entries.push_back({long_name, "restored"});
    entries.push_back({"ch1.md", "the backup's damaged text", false, true});
    write_raw_zip(dir / "bad.zip", entries);
    util_io::testing::write_file(dir / "out/ch1.md", "the writer's words");
    util_io::testing::write_file(dir / "out" / long_name, "older");
    auto r = restore_backup(dir / "bad.zip", dir / "out");
    ASSERT_FALSE(r) << filler;
    EXPECT_EQ(r.error().message(), "I/O error: Invalid checksum") << filler;
    EXPECT_EQ(read_file(dir / "out/ch1.md"), "the writer's words") << filler;
    EXPECT_EQ(read_file(dir / "out" / long_name), "restored") << filler;
    for (const auto& item : fs::directory_iterator(dir / "out")) {
      EXPECT_FALSE(item.path().filename().string().starts_with(".~")) << item.path();
    }
  }
}

// A name deeper than any path the system can open could never be written: it is refused before
// any folder along it is made (and a short archive of such names must not cost gigabytes).
TEST(ExtractZip, a_name_longer_than_any_path_is_refused_before_anything_is_made) {
  TempDir dir;
  std::string deep;
  for (int i = 0; i < 2100; ++i) deep += "x/";
  write_raw_zip(dir / "deep.zip", {{"a.md", "a"}, {deep + "f.md", "f"}});
  fs::create_directories(dir / "out");
  auto r = extract_zip(dir / "deep.zip", dir / "out");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "I/O error: File name too long");
  EXPECT_EQ(count_files(dir / "out"), 0u);
}

// An archive must not fill the writer's disk (where their saves go): an entry is never written
// past the size it declares, and an archive whose entries declare more than the destination's
// free space is refused before anything is written.
TEST(ExtractZip, an_archive_is_held_to_its_declared_sizes_and_to_the_free_space) {
  TempDir dir;
  write_raw_zip(dir / "lies.zip", {{"a.md", "a"}, {"big.md", std::string(300000, 'x'), false, false, 10}});
  auto lies = extract_zip(dir / "lies.zip", dir / "lies");
  ASSERT_FALSE(lies);
  EXPECT_EQ(lies.error().message(), "I/O error: the entry big.md holds more than the 10 bytes it declares");
  EXPECT_LE(fs::exists(dir / "lies/big.md") ? fs::file_size(dir / "lies/big.md") : 0, 10u);

  write_raw_zip(dir / "huge.zip", {{"a.md", "a"}, {"b.md", "b", false, false, std::uint64_t{1} << 61},
                                   {"c.md", "c", false, false, std::uint64_t{1} << 61}});
  fs::create_directories(dir / "out");
  auto huge = extract_zip(dir / "huge.zip", dir / "out");
  ASSERT_FALSE(huge);
  EXPECT_EQ(huge.error().kind, RestoreError::Kind::Io);
  EXPECT_TRUE(huge.error().message().starts_with("I/O error: refusing to extract " + (dir / "huge.zip").string() +
                                                 ": its files need 4611686018427387905 bytes and "))
      << huge.error().message();
  EXPECT_TRUE(huge.error().message().ends_with(" bytes are free there. Nothing has been extracted."))
      << huge.error().message();
  EXPECT_EQ(count_files(dir / "out"), 0u);
}

TEST(ExtractZip, restore_into_a_destination_below_a_file_reports_the_system_error) {
  TempDir dir;
  write_raw_zip(dir / "ok.zip", {{"a.md", "a"}});
  std::ofstream(dir / "file") << "x";
  auto r = restore_backup(dir / "ok.zip", dir / "file/below");
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().message().starts_with("I/O error: ")) << r.error().message();
}

// A destination the system reads cut short (a NUL byte in it) names a folder for every file and
// every temporary name beside it: the restore fails instead of trying names for ever.
TEST(ExtractZip, a_temporary_name_that_is_always_taken_fails_the_restore) {
  TempDir dir;
  write_raw_zip(dir / "ok.zip", {{"a.md", "a"}});
  fs::create_directories(dir / "out");
  const fs::path cut = dir.path().string() + "/out" + std::string(1, '\0') + "x";
  auto restore = std::async(std::launch::async, [&] { return restore_backup(dir / "ok.zip", cut); });
  if (restore.wait_for(20s) != std::future_status::ready) {
    ADD_FAILURE() << "the restore was still trying names after 20 s";
    std::_Exit(1);  // the spinning worker would keep the test from ending
  }
  auto r = restore.get();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "I/O error: File exists");
}

TEST(EnclosedName, rule_table) {
  struct Case {
    std::string name;
    std::optional<fs::path> rel;
  } cases[] = {{"a/../b", fs::path("b")}, {"../b", std::nullopt},   {"a/../../b", std::nullopt},
               {"/b", std::nullopt},      {"./x/./y", fs::path("x/y")}, {std::string("a\0b", 3), std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(enclosed_name(c.name), c.rel) << c.name;
}

}  // namespace
}  // namespace velmora::backup_service
