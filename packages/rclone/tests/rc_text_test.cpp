#include "velmora/rclone/rc_text.hpp"

#include <gtest/gtest.h>

using namespace velmora::rclone;

TEST(SplitFilterRules, signs_bare_patterns_and_blanks) {
  auto rules = split_filter_rules({"+   keep.md  ", "- *.part", "conflicts/**", "   ", "", "-", "+x", "- "});
  EXPECT_EQ(rules.include, (std::vector<std::string>{"keep.md"}));
  // "-" and "+x" are bare patterns; "- " trims to the bare "-".
  EXPECT_EQ(rules.exclude, (std::vector<std::string>{"*.part", "conflicts/**", "-", "+x", "-"}));
}

TEST(StripAnsi, removes_escape_sequences_only) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"\x1b[31mfailed: disk full\x1b[0m", "failed: disk full"},
      {"plain text \xc3\xa9", "plain text \xc3\xa9"},
      {"a\x1b" "b", "ab"},
      {"cut \x1b[12", "cut "},
      {"\x1b[1;32mok\x1b[0m and \x1b[Kmore", "ok and more"},
  };
  for (const auto& c : cases) EXPECT_EQ(strip_ansi(c.in), c.out) << c.in;
}

TEST(LockFileFromError, finds_the_quoted_lock_path_in_either_text) {
  EXPECT_EQ(lock_file_from_error("prior lock file found: \"/w/a..b.lck\""), "/w/a..b.lck");
  EXPECT_EQ(lock_file_from_error("prior lock file found: /w/a..b.lck"), "/w/a..b.lck");  // rclone 1.60's form
  EXPECT_EQ(lock_file_from_error("lock at '/w/a..b.lck'"), std::nullopt);
  EXPECT_EQ(lock_file_from_error("prior lock file found", std::string_view("prior lock file found: '/w/x.lck'")),
            "/w/x.lck");
  EXPECT_EQ(lock_file_from_error("prior lock file found: \"lck\""), std::nullopt);
}
