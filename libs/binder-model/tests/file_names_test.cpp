/*
 * Pins down the naming rules of the binder with tables of literal cases: cleaning a title into a
 * file name, recognising image extensions, excluding names and paths, and deciding which names may
 * be stored. The loops use non-fatal expectations and print the input, so one wrong row does not
 * hide the others. The last test feeds cleaned titles into the storable check, since cleaning
 * alone can still yield an empty or excluded name.
 */
#include "velmora/binder-model/file_names.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velmora::binder_model {
namespace {

TEST(SanitizeFileName, follows_the_table_of_cases) {
  struct Case {
    std::string input;
    std::string expected;
  };
  // The row holding a NUL passes its length, 15, because a string built from the bare literal
  // would end at the first NUL. The control-character row splits its literal since "\x01b" would
  // be read as one longer hex escape.
  const Case cases[] = {
      {"  a/b:c?  ", "a-b-c-"},
      {" .hidden. ", "hidden"},
      {"...", ""},
      {" \t\n ", ""},
      {"x\ty", "x\ty"},
      {"report.", "report"},
      {std::string("a\0b\"c*d<e>f\\g|h", 15), "a-b-c-d-e-f-g-h"},
      // Other control characters stay.
      {"a\x01"
       "b",
       "a\x01"
       "b"},
      // Unicode white space at the ends: no-break space, ideographic space, U+2028, U+0085.
      {"\xC2\xA0Title\xE3\x80\x80", "Title"},
      {"\xE2\x80\xA8\xC2\x85Title\xE2\x80\x8A", "Title"},
      // Zero-width space (U+200B) is not White_Space.
      {"\xE2\x80\x8BTitle", "\xE2\x80\x8BTitle"},
      // Inner white space and non-ASCII letters are kept.
      {"Chapitre  été", "Chapitre  été"},
      // Dots are stripped after trimming, so white space inside them survives.
      {". x .", " x "},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sanitize_file_name(c.input), c.expected) << "input: " << c.input;
  }
}

// A lone \xFF and a \xC3 without its continuation byte must come through unchanged, while the
// plain spaces around them are still trimmed.
TEST(SanitizeFileName, keeps_invalid_utf8_bytes) {
  EXPECT_EQ(sanitize_file_name(" \xFFname\xC3 "), "\xFFname\xC3");
}

TEST(IsImageExtension, accepts_exactly_the_five_lower_case_extensions) {
  for (const char* yes : {"png", "jpg", "gif", "webp", "jpeg"}) {
    EXPECT_TRUE(is_image_extension(yes)) << yes;
  }
  // Matching is exact: the caller must already have removed the dot, stray spaces and upper case.
  for (const char* no : {"JPG", "PNG", "svg", "tiff", "", ".png", "jpeg "}) {
    EXPECT_FALSE(is_image_extension(no)) << no;
  }
}

TEST(ExcludedNames, cover_dot_names_trash_and_conflicts_only) {
  for (const char* yes : {".git", ".", "..", ".velmora", "Trash", "conflicts"}) {
    EXPECT_TRUE(is_excluded_name(yes)) << yes;
  }
  for (const char* no : {"trash", "Trash.md", "Conflicts", "conflicts.md", "a.b", "StoryBible"}) {
    EXPECT_FALSE(is_excluded_name(no)) << no;
  }
}

// Empty components do not count as excluded: "a//b/" passes, yet "Trash" is still found behind a
// leading or doubled slash.
TEST(ExcludedNames, a_path_is_excluded_when_any_component_is) {
  for (const char* yes : {"Trash/Old.md", "Part/conflicts/x.md", "a/.hidden/b.md", ".git",
                          "/Trash/a", "a//Trash/"}) {
    EXPECT_TRUE(is_excluded_path(yes)) << yes;
  }
  for (const char* no : {"", "Part/Chapter 1.md", "a/Trash.md", "StoryBible/People/x.md",
                         "a//b/"}) {
    EXPECT_FALSE(is_excluded_path(no)) << no;
  }
}

TEST(StorableFileName, refuses_empty_excluded_and_multi_component_names) {
  for (const char* yes : {"Chapter 1.md", "Trash.md", "conflicts.flow.json", "map.png", "a-b"}) {
    EXPECT_TRUE(is_storable_file_name(yes)) << yes;
  }
  for (const char* no : {"", ".md", "Trash", "conflicts", ".hidden", "a/b"}) {
    EXPECT_FALSE(is_storable_file_name(no)) << no;
  }
  // The explicit length keeps the NUL inside the name; without it the test would only check "a".
  EXPECT_FALSE(is_storable_file_name(std::string("a\0b", 3)));
}

TEST(StorableFileName, tells_which_sanitised_titles_a_folder_cannot_take) {
  // What the node commands ask before they create a folder named after a title.
  EXPECT_FALSE(is_storable_file_name(sanitize_file_name("  ...  ")));
  EXPECT_FALSE(is_storable_file_name(sanitize_file_name(" Trash ")));
  EXPECT_FALSE(is_storable_file_name(sanitize_file_name("conflicts.")));
  // Accepted because cleaning strips the leading dot, leaving "hidden".
  EXPECT_TRUE(is_storable_file_name(sanitize_file_name(".hidden")));
}

}  // namespace
}  // namespace velmora::binder_model
