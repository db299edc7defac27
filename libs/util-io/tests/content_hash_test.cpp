/*
 * Checks content_hash against fixed hex digests, against the b3sum command on the same bytes, and
 * for a new result after a small edit. The random inputs are written to a temporary folder because
 * b3sum reads files, while content_hash takes the bytes from memory. The shell must be able to
 * find b3sum, or the comparison test fails.
 */
#include "velmora/util-io/content_hash.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "velmora/util-io/testing/temp_dir.hpp"

namespace velmora::util_io {
namespace {

// Gives back the bare hex digest: --no-names drops the file name and the last loop strips the line
// end. Neither "popen failed" nor empty output can equal a digest, so a fault here shows up as a
// failed comparison.
std::string b3sum_of(const std::filesystem::path& file) {
  const std::string command = "b3sum --no-names '" + file.native() + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return "popen failed";
  std::string out;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  ::pclose(pipe);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

TEST(ContentHash, published_vectors) {
  EXPECT_EQ(content_hash(""), "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262");
  EXPECT_EQ(content_hash("abc"),
            "6437b3ac38465133ffb63b75273a8db548c558465d79db03fd359c6cd5bd9d85");
}

// Sizes around the 64-byte block and 1024-byte chunk boundaries, and inputs long enough for
// the SIMD paths that hash many chunks at once.
TEST(ContentHash, agrees_with_b3sum_on_random_inputs) {
  testing::TempDir dir;
  // The fixed seed gives the same bytes on each run, so a failing size can be repeated.
  std::mt19937_64 rng(20240611);
  const std::size_t sizes[] = {0,    1,    63,   64,    65,    1023,  1024,
                               1025, 2048, 4097, 16385, 65536, 1048577, 8388611};
  for (const std::size_t size : sizes) {
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(rng());
    const auto file = dir / ("input-" + std::to_string(size));
    testing::write_file(file, bytes);
    EXPECT_EQ(content_hash(bytes), b3sum_of(file)) << "size " << size;
  }
}

TEST(ContentHash, one_changed_byte_anywhere_changes_the_hash) {
  const std::string doc = "---\ntitle: One\nrev:\n  ABCDEFGH: 1\n---\n\nIt was a dark night.\n";
  const std::string original = content_hash(doc);
  EXPECT_EQ(content_hash(doc), original);
  for (std::size_t i = 0; i < doc.size(); ++i) {
    std::string changed = doc;
    // Flipping the lowest bit yields a different byte whatever the old value was.
    changed[i] = static_cast<char>(changed[i] ^ 0x01);
    EXPECT_NE(content_hash(changed), original) << "byte " << i;
  }
  EXPECT_NE(content_hash(doc + "\n"), original);
}

}  // namespace
}  // namespace velmora::util_io
