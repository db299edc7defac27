/*
 * Runs one set of rename tests against two functions that must refuse to overwrite an existing
 * target, then checks the swap of two names on its own. The test parameter carries the function
 * under test, so every TEST_P body runs once for each variant and has to hold for both. Success is
 * an empty std::error_code, which converts to false, so EXPECT_FALSE around a rename means that it
 * worked. Each scenario builds its files in a TempDir of its own, so nothing carries over between
 * them.
 */
#include "velmora/util-io/rename_no_replace.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <system_error>

#include "velmora/util-io/testing/temp_dir.hpp"

namespace velmora::util_io {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::read_file;
using testing::write_file;

using RenameFn = std::function<std::error_code(const fs::path&, const fs::path&)>;

// The name becomes part of the generated test name, so it may hold only letters, digits and
// underscores and must differ between variants.
struct Variant {
  const char* name;
  RenameFn rename;
};

class RenameNoReplace : public ::testing::TestWithParam<Variant> {};

TEST_P(RenameNoReplace, moves_a_file_to_a_free_name) {
  TempDir dir;
  write_file(dir / "Old.md", "words");
  EXPECT_FALSE(GetParam().rename(dir / "Old.md", dir / "New.md"));
  EXPECT_FALSE(fs::exists(dir / "Old.md"));
  EXPECT_EQ(read_file(dir / "New.md"), "words");
}

TEST_P(RenameNoReplace, moves_a_folder_with_its_contents) {
  TempDir dir;
  write_file(dir / "A" / "One.md", "one");
  EXPECT_FALSE(GetParam().rename(dir / "A", dir / "B"));
  EXPECT_EQ(read_file(dir / "B" / "One.md"), "one");
}

TEST_P(RenameNoReplace, refuses_to_replace_an_existing_target) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make_target;
  };
  const Case cases[] = {
      {"file", [](const fs::path& p) { write_file(p, "theirs"); }},
      {"empty folder", [](const fs::path& p) { fs::create_directory(p); }},
      {"dangling link", [](const fs::path& p) { fs::create_symlink(p.parent_path() / "nowhere", p); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh folder for each case, so that the target made by one case is not in the way of the
    // next.
    TempDir dir;
    write_file(dir / "Old.md", "mine");
    c.make_target(dir / "Trash.md");
    const std::error_code ec = GetParam().rename(dir / "Old.md", dir / "Trash.md");
    // Comparing with std::errc matches by error condition, so a system error code for "exists" is
    // accepted too.
    EXPECT_EQ(ec, std::errc::file_exists);
    EXPECT_EQ(read_file(dir / "Old.md"), "mine");
    // symlink_status does not follow links, so the dangling link counts as present; fs::exists
    // would follow it and report false.
    EXPECT_TRUE(fs::symlink_status(dir / "Trash.md").type() != fs::file_type::not_found);
  }
  // The loop shows only that the target's name survives; this pair shows that its bytes do too.
  TempDir dir;
  write_file(dir / "Old.md", "mine");
  write_file(dir / "Taken.md", "theirs");
  EXPECT_EQ(GetParam().rename(dir / "Old.md", dir / "Taken.md"), std::errc::file_exists);
  EXPECT_EQ(read_file(dir / "Taken.md"), "theirs");
}

TEST_P(RenameNoReplace, reports_a_missing_source) {
  TempDir dir;
  EXPECT_EQ(GetParam().rename(dir / "missing.md", dir / "New.md"),
            std::errc::no_such_file_or_directory);
  EXPECT_FALSE(fs::exists(dir / "New.md"));
}

INSTANTIATE_TEST_SUITE_P(
    Calls, RenameNoReplace,
    ::testing::Values(Variant{"renameat2", &rename_no_replace},
                      Variant{"existence_check", &detail::rename_after_existence_check}),
    [](const ::testing::TestParamInfo<Variant>& info) { return std::string(info.param.name); });

TEST(RenameExchange, swaps_two_names_and_needs_both) {
  TempDir dir;
  write_file(dir / "A.md", "a");
  write_file(dir / "B.md", "b");
  ASSERT_FALSE(rename_exchange(dir / "A.md", dir / "B.md"));
  EXPECT_EQ(read_file(dir / "A.md"), "b");
  EXPECT_EQ(read_file(dir / "B.md"), "a");
  // A failed swap must change neither side: A.md keeps the "b" it got from the first swap and the
  // missing name is not created.
  EXPECT_EQ(rename_exchange(dir / "A.md", dir / "missing.md"), std::errc::no_such_file_or_directory);
  EXPECT_EQ(read_file(dir / "A.md"), "b");
  EXPECT_FALSE(fs::exists(dir / "missing.md"));
  EXPECT_TRUE(exchange_unsupported(std::make_error_code(std::errc::invalid_argument)));
  EXPECT_FALSE(exchange_unsupported(std::make_error_code(std::errc::no_such_file_or_directory)));
}

}  // namespace
}  // namespace velmora::util_io
