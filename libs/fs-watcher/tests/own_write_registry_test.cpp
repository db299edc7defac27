/*
 * Checks that a recorded content hash is recognised under its path, that each path's history is
 * bounded and ordered, and that different spellings of a path lead to one key. The fixture works
 * on real files in a temporary folder because own_write_key asks the file system to resolve links
 * and dots.
 */
#include "velmora/fs-watcher/own_write_registry.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "velmora/util-io/content_hash.hpp"
#include "velmora/util-io/testing/temp_dir.hpp"

namespace velmora::fs_watcher {
namespace {

namespace fs = std::filesystem;
using util_io::testing::TempDir;
using util_io::testing::write_file;

std::string hash_of(int n) { return util_io::content_hash("version " + std::to_string(n)); }

class OwnWriteRegistryTest : public ::testing::Test {
 protected:
  // The file has to exist for own_write_key to resolve the whole path and not just its folder.
  void SetUp() override { write_file(file_, "text"); }
  TempDir dir_;
  // Initialised from dir_, which therefore has to be declared before it.
  fs::path file_ = dir_ / "Chapter 1.md";
  OwnWriteRegistry registry_;
};

TEST_F(OwnWriteRegistryTest, recorded_hash_is_own_and_anything_else_is_not) {
  record_own_write(registry_, file_, hash_of(1));
  EXPECT_TRUE(is_own_write(registry_, file_, hash_of(1)));
  EXPECT_FALSE(is_own_write(registry_, file_, hash_of(2)));
  EXPECT_FALSE(is_own_write(registry_, dir_ / "Other.md", hash_of(1)));
}

TEST_F(OwnWriteRegistryTest, ninth_write_forgets_the_first) {
  for (int n = 1; n <= 9; ++n) record_own_write(registry_, file_, hash_of(n));
  // Eight hashes are kept per path, so after nine writes 2 to 9 remain, oldest first.
  std::vector<std::string> expected;
  for (int n = 2; n <= 9; ++n) expected.push_back(hash_of(n));
  EXPECT_EQ(own_write_hashes(registry_, file_), expected);
  EXPECT_FALSE(is_own_write(registry_, file_, hash_of(1)));
  // The failed lookup before this one changed nothing, so hash 2 is still there as the oldest.
  EXPECT_TRUE(is_own_write(registry_, file_, hash_of(2)));
}

TEST_F(OwnWriteRegistryTest, recording_a_known_hash_moves_it_to_the_newest_place) {
  for (int n : {1, 2, 1}) record_own_write(registry_, file_, hash_of(n));
  // The second record of 1 erases the first before appending, which leaves 2, 1 and no duplicate.
  EXPECT_EQ(own_write_hashes(registry_, file_), (std::vector{hash_of(2), hash_of(1)}));
}

TEST_F(OwnWriteRegistryTest, match_forgets_older_hashes_and_keeps_itself_for_the_echo) {
  for (int n : {1, 2, 3}) record_own_write(registry_, file_, hash_of(n));
  // The lookup itself changes the queue: matching 2 in 1, 2, 3 erases what stands before it and
  // keeps 2.
  ASSERT_TRUE(is_own_write(registry_, file_, hash_of(2)));
  EXPECT_EQ(own_write_hashes(registry_, file_), (std::vector{hash_of(2), hash_of(3)}));
  EXPECT_TRUE(is_own_write(registry_, file_, hash_of(2)));  // the second notification
  EXPECT_FALSE(is_own_write(registry_, file_, hash_of(1)));
}

TEST_F(OwnWriteRegistryTest, spellings_of_one_file_share_a_key) {
  fs::create_directory(dir_ / "sub");
  fs::create_directory_symlink(dir_.path(), dir_ / "link");
  // The path through sub and back, the one through the link and the canonical one all resolve to
  // the same file, hence to one queue.
  record_own_write(registry_, dir_ / "sub" / ".." / "Chapter 1.md", hash_of(1));
  EXPECT_TRUE(is_own_write(registry_, dir_ / "link" / "Chapter 1.md", hash_of(1)));
  EXPECT_TRUE(is_own_write(registry_, fs::canonical(file_), hash_of(1)));
}

TEST_F(OwnWriteRegistryTest, removed_file_keeps_its_key_through_its_folder) {
  fs::create_directory_symlink(dir_.path(), dir_ / "link");
  record_own_write(registry_, dir_ / "link" / "Chapter 1.md", hash_of(1));
  // The hash was recorded under the file's canonical path. With the file gone, the key is built
  // from the canonical folder plus the filename, which gives the same path.
  fs::remove(file_);
  EXPECT_TRUE(is_own_write(registry_, file_, hash_of(1)));
}

TEST_F(OwnWriteRegistryTest, key_falls_back_step_by_step) {
  fs::create_directory_symlink(dir_.path(), dir_ / "link");
  // The temporary folder's own path may contain links, so expected keys start from its canonical
  // form.
  const fs::path canonical_dir = fs::canonical(dir_.path());
  struct Case {
    fs::path given;
    fs::path expected;
  };
  // In order: the whole path resolves; only the folder resolves; the folder is missing, so the
  // path stays as given; there is no parent path to try, so the bare name stays too.
  const Case cases[] = {
      {dir_ / "link" / "Chapter 1.md", canonical_dir / "Chapter 1.md"},
      {dir_ / "link" / "gone.md", canonical_dir / "gone.md"},
      {dir_ / "no-such-folder" / "gone.md", dir_ / "no-such-folder" / "gone.md"},
      {"no-such-file-here.md", "no-such-file-here.md"},
  };
  for (const Case& c : cases) EXPECT_EQ(own_write_key(c.given), c.expected) << c.given;
}

TEST(HashRegistryState, holds_one_registry_shared_by_its_copies) {
  HashRegistryState state;
  ASSERT_NE(state.registry, nullptr);
  HashRegistryState copy = state;
  // The copy was made before this record, so finding the hash through it shows a shared registry,
  // not copied contents.
  record_own_write(*state.registry, "/nowhere/file.md", hash_of(1));
  EXPECT_TRUE(is_own_write(*copy.registry, "/nowhere/file.md", hash_of(1)));
}

}  // namespace
}  // namespace velmora::fs_watcher
