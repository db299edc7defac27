// Node ULIDs: 26 characters of Crockford base-32, 48-bit millisecond time then 80 random bits
// from the operating system. Thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velmora::util_io {

std::string new_ulid();
std::string ulid_from_parts(std::uint64_t unix_millis, const unsigned char (&random80)[10]);
bool is_crockford_base32(std::string_view text);
// A ULID in its canonical text: 26 upper-case Crockford base-32 characters, the first 0-7 (so
// the time fits 48 bits). Ids that become file names are checked with it.
bool is_well_formed_ulid(std::string_view text);

// `count` bytes from the operating system's random source.
void random_bytes(unsigned char* out, std::size_t count);

}  // namespace velmora::util_io
