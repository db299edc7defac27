#include "velmora/binder-model/rel_path.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velmora::binder_model {
namespace {

TEST(NormalizeRelPath, follows_the_table_of_cases) {
  struct Case {
    std::string base;
    std::string path;
    std::string expected;
  };
  const Case cases[] = {
      {"/p", "/p/a//b/", "a/b"},
      {"", "./a/./b", "./a/b"},
      {"", "a/../b", "a/../b"},
      {"/p", "/p", ""},
      {"", "", ""},
      {"/p/", "/p/a", "a"},
      {"/p", "/p/./a/b.md", "a/b.md"},
      {"/p", "/p/../x", "../x"},
      // Compared by component, not by text: "/pq" is not under "/p".
      {"/p", "/pq/a", "//pq/a"},
      // Outside the base the path stays whole, its root becoming the component "/".
      {"/p", "/q/a", "//q/a"},
      {"/p", "a/b", "a/b"},
      {"", "//a///b", "//a/b"},
      {"", "a\\b/c", "a\\b/c"},
      {"", "././a", "./a"},
      {".", "./a", "a"},
      {"", "Part- One/Chapter 1.md", "Part- One/Chapter 1.md"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(normalize_rel_path(c.base, c.path), c.expected)
        << "base: " << c.base << " path: " << c.path;
  }
}

TEST(NormalizeRelPath, replaces_invalid_utf8_per_ill_formed_sequence) {
  EXPECT_EQ(normalize_rel_path("/p", "/p/a\xFF" "b/\xC3\xA9t\xC3\xA9"),
            "a\xEF\xBF\xBD" "b/\xC3\xA9t\xC3\xA9");
  // A truncated three-byte sequence is one replacement; a surrogate is three.
  EXPECT_EQ(normalize_rel_path("", "\xE2\x82" "x"), "\xEF\xBF\xBD" "x");
  EXPECT_EQ(normalize_rel_path("", "\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
}

}  // namespace
}  // namespace velmora::binder_model
