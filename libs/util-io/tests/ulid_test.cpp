/*
 * Checks how a ULID is built from a time and ten random bytes, and that fresh ones are valid,
 * distinct and dated now. Fixed parts give exact texts, and the same builder then supplies the
 * lower and upper bounds for generated ids. This works because the alphabet is in ascending byte
 * order, so ids sort by their time first.
 */
#include "velmora/util-io/ulid.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <set>

namespace velmora::util_io {
namespace {

// Milliseconds since the Unix epoch, the unit that ulid_from_parts takes.
std::uint64_t now_millis() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::system_clock::now().time_since_epoch())
                                        .count());
}

TEST(Ulid, renders_time_then_randomness_in_crockford_base32) {
  const unsigned char zeros[10] = {};
  const unsigned char ones[10] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  const unsigned char counting[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  EXPECT_EQ(ulid_from_parts(0, zeros), "00000000000000000000000000");
  EXPECT_EQ(ulid_from_parts(1469918176385, zeros), "01ARYZ6S410000000000000000");
  // 26 characters of 5 bits hold 130 bits for a 128-bit value, so the first character carries only
  // 3 bits and cannot exceed 7.
  EXPECT_EQ(ulid_from_parts(0xFFFFFFFFFFFFull, ones), "7ZZZZZZZZZZZZZZZZZZZZZZZZZ");
  // Ten characters of time come first, then sixteen of randomness: bytes 1 to 5 regroup into 5-bit
  // values 0, 4, 1, 0, 6, 1, 0, 5.
  EXPECT_EQ(ulid_from_parts(1700000000123, counting), "01HF7YAT3V041061050R3GG28A");
  // Only the low 48 bits of the time fit.
  EXPECT_EQ(ulid_from_parts(0x1000000000000ull, zeros), "00000000000000000000000000");
}

TEST(Ulid, new_ulids_are_unique_and_carry_the_current_time) {
  const unsigned char zeros[10] = {};
  const unsigned char ones[10] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  const std::uint64_t before = now_millis();
  std::set<std::string> seen;
  for (int i = 0; i < 2000; ++i) {
    const std::string id = new_ulid();
    ASSERT_EQ(id.size(), 26u);
    ASSERT_TRUE(is_crockford_base32(id)) << id;
    seen.insert(id);
  }
  const std::uint64_t after = now_millis();
  EXPECT_EQ(seen.size(), 2000u);
  // The set is sorted, so checking its first and last id bounds them all. All-zero randomness
  // gives the smallest id of a millisecond and all-one randomness the largest.
  EXPECT_GE(*seen.begin(), ulid_from_parts(before, zeros));
  EXPECT_LE(*seen.rbegin(), ulid_from_parts(after, ones));
}

TEST(Ulid, crockford_alphabet_excludes_i_l_o_u_and_lower_case) {
  EXPECT_TRUE(is_crockford_base32("0123456789ABCDEFGHJKMNPQRSTVWXYZ"));
  EXPECT_TRUE(is_crockford_base32("01ARYZ6S410000000000000000"));
  // The last entry is a two-byte UTF-8 letter, which covers bytes above 0x7F.
  for (const char* bad : {"", "I", "L", "O", "U", "abc", "01ARYZ6S4-", "A B", "\xC3\x89"}) {
    EXPECT_FALSE(is_crockford_base32(bad)) << bad;
  }
}

TEST(Ulid, random_bytes_fills_the_whole_buffer) {
  unsigned char a[64] = {};
  unsigned char b[64] = {};
  random_bytes(a, sizeof a);
  random_bytes(b, sizeof b);
  EXPECT_NE(std::string(a, a + 64), std::string(b, b + 64));
  // The last bytes are filled too: 16 zero bytes by chance is 2^-128.
  EXPECT_NE(std::string(a + 48, a + 64), std::string(16, '\0'));
  // A length of zero must be accepted even with a null buffer.
  random_bytes(nullptr, 0);
}

}  // namespace
}  // namespace velmora::util_io
