#include "velmora/util-io/timestamp.hpp"

#include <fmt/format.h>

#include <ctime>

namespace velmora::util_io {

namespace {

bool is_leap(std::uint64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

}  // namespace

// Civil calendar by subtraction, no time-zone database and no leap seconds, so that every
// machine renders the same moment as the same text.
std::string format_timestamp(std::uint64_t s) {
  const std::uint64_t second = s % 60;
  const std::uint64_t minute = (s / 60) % 60;
  const std::uint64_t hour = (s / 3600) % 24;
  std::uint64_t days = s / 86400;

  std::uint64_t year = 1970;
  for (;;) {
    const std::uint64_t length = is_leap(year) ? 366 : 365;
    if (days < length) break;
    days -= length;
    ++year;
  }
  const std::uint64_t month_lengths[12] = {31, is_leap(year) ? 29u : 28u, 31, 30, 31, 30,
                                           31, 31, 30, 31, 30, 31};
  unsigned month = 0;
  while (month < 11 && days >= month_lengths[month]) {
    days -= month_lengths[month];
    ++month;
  }
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", year, month + 1, days + 1, hour,
                     minute, second);
}

std::string now_timestamp() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const std::uint64_t seconds = now.tv_sec < 0 ? 0 : static_cast<std::uint64_t>(now.tv_sec);
  return format_timestamp(seconds);
}

}  // namespace velmora::util_io
