/*
 * Checks that copies kept under a project's conflicts folder hold exactly the text passed in or
 * read, and that a copy that cannot be kept ends in one warning. Each test has its own temporary
 * project root. The failure cases share one root and put real obstacles on disk, so their order
 * matters.
 */
#include "velmora/cloud-sync/retained_copies.hpp"

#include <gtest/gtest.h>

#include "velmora/util-io/testing/log_capture.hpp"
#include "velmora/util-io/testing/temp_dir.hpp"

namespace velmora::cloud_sync {
namespace {

namespace fs = std::filesystem;
using util_io::LogLevel;
using util_io::testing::LogCapture;
using util_io::testing::read_file;
using util_io::testing::TempDir;
using util_io::testing::write_file;

TEST(RetainedCopies, CreatesConflictsFolderAndReplacesEarlierCopy) {
  TempDir root;
  retain_conflict_copy(root.path(), "project.json.remote", "first");
  EXPECT_EQ(read_file(root / "conflicts/project.json.remote"), "first");
  retain_conflict_copy(root.path(), "project.json.remote", "second");
  EXPECT_EQ(read_file(root / "conflicts/project.json.remote"), "second");
}

TEST(RetainedCopies, LocalLayoutKeptByteForByte) {
  TempDir root;
  // The spacing and the missing final newline are deliberate: a copy that was parsed and written
  // out again, or given a newline, would differ.
  const std::string text = "{\n  \"version\": 1,\n  \"nodes\": []\n}";
  write_file(root / "project.json", text);
  retain_local_layout(root.path());
  EXPECT_EQ(read_file(root / "conflicts/project.json.local"), text);
}

TEST(RetainedCopies, FailuresAreWarningsOnly) {
  TempDir root;
  {
    LogCapture logs;
    retain_local_layout(root.path());
    ASSERT_EQ(logs.count(LogLevel::warn), 1u);
    EXPECT_TRUE(logs.records()[0].message.starts_with(
        "layout reconcile: could not read project.json to retain a copy of it: "));
    EXPECT_FALSE(fs::exists(root / "conflicts/project.json.local"));
  }
  {
    // A plain file under this name keeps the directory from being created, so the failure comes
    // before any copy is written.
    write_file(root / "conflicts", "a file in the folder's place");
    LogCapture logs;
    retain_conflict_copy(root.path(), "project.json.remote", "text");
    ASSERT_EQ(logs.count(LogLevel::warn), 1u);
    EXPECT_TRUE(logs.records()[0].message.starts_with(
        "layout reconcile: could not create conflicts dir: "));
  }
  {
    // The plain file has to go first, or create_directories could not build a path through it.
    fs::remove(root / "conflicts");
    fs::create_directories(root / "conflicts/project.json.remote");  // a folder in the file's place
    LogCapture logs;
    retain_conflict_copy(root.path(), "project.json.remote", "text");
    ASSERT_EQ(logs.count(LogLevel::warn), 1u);
    EXPECT_TRUE(logs.records()[0].message.starts_with(
        "layout reconcile: could not retain project.json.remote: I/O error writing "))
        << logs.records()[0].message;
  }
}

}  // namespace
}  // namespace velmora::cloud_sync
