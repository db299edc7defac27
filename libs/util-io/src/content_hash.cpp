#include "velmora/util-io/content_hash.hpp"

#include <blake3.h>

namespace velmora::util_io {

namespace {

// BLAKE3 detects the CPU's features on first use into an unguarded global: threads hashing at
// once race on it. One hash under a thread-safe static settles it before any other.
void detect_cpu_features_once() {
  static const bool detected = [] {
    blake3_hasher hasher;
    blake3_hasher_init(&hasher);
    unsigned char digest[BLAKE3_OUT_LEN];
    blake3_hasher_finalize(&hasher, digest, BLAKE3_OUT_LEN);
    return true;
  }();
  (void)detected;
}

}  // namespace

std::string content_hash(std::string_view bytes) {
  detect_cpu_features_once();
  blake3_hasher hasher;
  blake3_hasher_init(&hasher);
  blake3_hasher_update(&hasher, bytes.data(), bytes.size());
  unsigned char digest[BLAKE3_OUT_LEN];
  blake3_hasher_finalize(&hasher, digest, BLAKE3_OUT_LEN);

  static constexpr char kHex[] = "0123456789abcdef";
  std::string out(2 * BLAKE3_OUT_LEN, '0');
  for (std::size_t i = 0; i < BLAKE3_OUT_LEN; ++i) {
    out[2 * i] = kHex[digest[i] >> 4];
    out[2 * i + 1] = kHex[digest[i] & 0x0F];
  }
  return out;
}

}  // namespace velmora::util_io
