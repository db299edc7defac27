/*
 * Pins the text form of UTC seconds with a table of fixed values, then checks the current-time
 * function against clock readings. For years of four digits the text has a fixed width with the
 * largest unit first, so comparing strings compares times. The second test depends on that order.
 */
#include "velmora/util-io/timestamp.hpp"

#include <gtest/gtest.h>

#include <ctime>

namespace velmora::util_io {
namespace {

// The table covers leap days, ends of years and the step to a five-digit year, where the text
// grows from 19 to 20 characters.
TEST(Timestamp, formats_utc_seconds_as_fixed_text) {
  const struct {
    std::uint64_t seconds;
    const char* text;
  } cases[] = {
      {0, "1970-01-01T00:00:00"},
      {951782400, "2000-02-29T00:00:00"},
      {1700000000, "2023-11-14T22:13:20"},
      {4102444799, "2099-12-31T23:59:59"},
      {253402300800, "10000-01-01T00:00:00"},
      {59, "1970-01-01T00:00:59"},
      {68255999, "1972-02-29T23:59:59"},
      {94694399, "1972-12-31T23:59:59"},
      {951868800, "2000-03-01T00:00:00"},
      {4107542400, "2100-03-01T00:00:00"},  // 2100 is not a leap year
      {253402300799, "9999-12-31T23:59:59"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_timestamp(c.seconds), c.text) << c.seconds;
}

TEST(Timestamp, now_is_the_wall_clock_in_the_same_form) {
  const auto before = static_cast<std::uint64_t>(std::time(nullptr));
  const std::string now = now_timestamp();
  const auto after = static_cast<std::uint64_t>(std::time(nullptr));
  ASSERT_EQ(now.size(), 19u) << now;
  for (std::size_t i = 0; i < now.size(); ++i) {
    // Here '9' stands for any digit; the other characters must match exactly at their positions.
    const char expected = i == 4 || i == 7 ? '-' : i == 10 ? 'T' : i == 13 || i == 16 ? ':' : '9';
    if (expected == '9') {
      EXPECT_TRUE(now[i] >= '0' && now[i] <= '9') << now;
    } else {
      EXPECT_EQ(now[i], expected) << now;
    }
  }
  // The two readings enclose the call, so the test still holds when the second changes in between.
  EXPECT_LE(format_timestamp(before), now);
  EXPECT_GE(format_timestamp(after), now);
}

}  // namespace
}  // namespace velmora::util_io
