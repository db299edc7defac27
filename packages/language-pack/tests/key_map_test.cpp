/*
 * Checks that an encoded key table answers exact lookups and that damaged tables are refused on
 * opening.
 */
#include <gtest/gtest.h>

#include "velmora/language-pack/key_map.hpp"

namespace velmora::language_pack {
namespace {

TEST(KeyMap, EncodedTableAnswersExactKeys) {
  // "was" is given twice: the first value, 1, must win over 9, and the size counts 3 keys, not 4.
  const std::string bytes = encode_key_map({{"was", 1}, {"be", 0}, {"ámbar", 7}, {"was", 9}});
  auto map = KeyMap::open(bytes);
  ASSERT_TRUE(map) << map.error();
  EXPECT_EQ(map->size(), 3u);
  EXPECT_EQ(map->get("was"), 1u);
  EXPECT_EQ(map->get("be"), 0u);
  EXPECT_EQ(map->get("ámbar"), 7u);
  EXPECT_EQ(map->get("wa"), std::nullopt);
  EXPECT_EQ(map->get(""), std::nullopt);
  EXPECT_EQ(KeyMap::open(encode_key_map({}))->size(), 0u);
}

TEST(KeyMap, DamagedTablesAreRefused) {
  const std::string good = encode_key_map({{"a", 1}, {"b", 2}});
  std::string swapped = good;
  // The offsets come to 20 and 33, one entry apart, so the length stays right and only the key
  // order is broken.
  std::swap(swapped[16 + 4], swapped[16 + 4 + 1 + 8 + 4]);  // "b" before "a"
  for (const std::string& bad : {std::string("[1,2]"), good.substr(0, good.size() - 1), good + "x", swapped}) {
    EXPECT_FALSE(KeyMap::open(bad));
  }
}

}  // namespace
}  // namespace velmora::language_pack
