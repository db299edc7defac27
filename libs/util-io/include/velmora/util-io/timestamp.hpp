// The one text form of a moment in every stored record: "YYYY-MM-DDTHH:MM:SS", UTC, whole
// seconds, no zone suffix. Pure functions; thread-safe.
#pragma once

#include <cstdint>
#include <string>

namespace velmora::util_io {

std::string format_timestamp(std::uint64_t seconds_since_epoch);
std::string now_timestamp();

}  // namespace velmora::util_io
