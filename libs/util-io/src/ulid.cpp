#include "velmora/util-io/ulid.hpp"

#include <sys/random.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstdio>

namespace velmora::util_io {

namespace {

constexpr char kAlphabet[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";

}  // namespace

void random_bytes(unsigned char* out, std::size_t count) {
  std::size_t filled = 0;
  while (filled < count) {
    const ssize_t got = getrandom(out + filled, count - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      // Identifiers drawn from a broken random source could collide with existing nodes;
      // there is no safe way to go on.
      std::perror("getrandom");
      std::abort();
    }
    filled += static_cast<std::size_t>(got);
  }
}

std::string ulid_from_parts(std::uint64_t unix_millis, const unsigned char (&random80)[10]) {
  // 128 bits, big-endian: 48 bits of time then 80 random bits. As 26 five-bit digits they are
  // read as a 130-bit number whose top two bits are zero.
  unsigned char bytes[16];
  for (int i = 0; i < 6; ++i) {
    bytes[i] = static_cast<unsigned char>(unix_millis >> (8 * (5 - i)));
  }
  for (int i = 0; i < 10; ++i) bytes[6 + i] = random80[i];
  const auto bit = [&](int k) -> unsigned {
    if (k < 2) return 0;
    const int b = k - 2;
    return (bytes[b / 8] >> (7 - b % 8)) & 1u;
  };
  std::string out(26, '0');
  for (int i = 0; i < 26; ++i) {
    unsigned digit = 0;
    for (int k = 0; k < 5; ++k) digit = (digit << 1) | bit(5 * i + k);
    out[static_cast<std::size_t>(i)] = kAlphabet[digit];
  }
  return out;
}

std::string new_ulid() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
  unsigned char random80[10];
  random_bytes(random80, sizeof random80);
  return ulid_from_parts(millis < 0 ? 0 : static_cast<std::uint64_t>(millis), random80);
}

bool is_crockford_base32(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    bool found = false;
    for (const char a : std::string_view(kAlphabet)) {
      if (a == c) {
        found = true;
        break;
      }
    }
    if (!found) return false;
  }
  return true;
}

bool is_well_formed_ulid(std::string_view text) {
  if (text.size() != 26 || text.front() < '0' || text.front() > '7') return false;
  return is_crockford_base32(text);
}

}  // namespace velmora::util_io
