#include "velmora/util-io/file_read.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "velmora/util-io/testing/temp_dir.hpp"

namespace velmora::util_io {
namespace {

using testing::TempDir;
using testing::write_file;

TEST(FileRead, reads_whole_files_and_heads_and_keeps_the_system_error) {
  TempDir dir;
  // Larger than one read buffer, so that reads are joined.
  const std::string big(200 * 1024, 'x');
  write_file(dir / "big.md", big);
  write_file(dir / "empty.md", "");
  EXPECT_EQ(read_file_bytes(dir / "big.md").value(), big);
  EXPECT_EQ(read_file_bytes(dir / "empty.md").value(), "");
  EXPECT_EQ(read_file_head(dir / "big.md", 70 * 1024).value(), big.substr(0, 70 * 1024));
  EXPECT_EQ(read_file_head(dir / "empty.md", 10).value(), "");

  EXPECT_EQ(read_file_bytes(dir / "missing.md").error(), std::errc::no_such_file_or_directory);
  // A folder opens but cannot be read.
  EXPECT_EQ(read_file_bytes(dir.path()).error(), std::errc::is_a_directory);
}

TEST(FileRead, reads_files_whose_reported_length_is_not_their_content) {
  // /proc files report a length of 0 yet hold text; the reader must not trust the length.
  const auto status = read_file_bytes("/proc/self/status");
  ASSERT_TRUE(status.has_value());
  EXPECT_NE(status->find("Name:"), std::string::npos);
  EXPECT_EQ(read_file_head("/proc/self/status", 5).value(), "Name:");
}

TEST(FileRead, trim_ascii_removes_only_ascii_white_space_at_both_ends) {
  struct Case {
    std::string_view text, trimmed;
  };
  const Case cases[] = {
      {"", ""},
      {" \t\r\n\f\v", ""},
      {"  word\n", "word"},
      {"\tinner  space\t", "inner  space"},
      {"\xC2\xA0nbsp\xC2\xA0", "\xC2\xA0nbsp\xC2\xA0"},  // U+00A0 is not ASCII white space
  };
  for (const auto& c : cases) EXPECT_EQ(trim_ascii(c.text), c.trimmed) << c.text;
}

}  // namespace
}  // namespace velmora::util_io
