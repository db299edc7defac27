/*
 * Checks UTF-8 decoding, validation, lossy repair, stepping by character, white space and the
 * display of paths. One table of first units serves the decoder, the lossy conversion and the
 * validator, so the three must agree on where an ill-formed unit ends. Validation is also compared
 * with a second implementation written here from the bit patterns. Failure messages print the
 * bytes in hex, since broken text would not print usefully.
 */
#include "velmora/util-io/utf8.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace velmora::util_io {
namespace {

// U+FFFD, the replacement character, encoded as UTF-8.
const std::string kFffd = "\xEF\xBF\xBD";

// Two upper-case digits for each byte with spaces between: "\xC3\xA9" gives "C3 A9".
std::string hex(std::string_view bytes) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : bytes) {
    // Where char is signed, a byte such as 0xC3 is negative, and the shift below would then give a
    // negative index.
    const auto b = static_cast<unsigned char>(c);
    if (!out.empty()) out += ' ';
    out += digits[b >> 4];
    out += digits[b & 0x0F];
  }
  return out;
}

// The first unit of each text; an invalid unit is the maximal ill-formed subsequence.
struct UnitCase {
  // A std::string rather than a C string, so that a NUL byte can be a test text.
  std::string text;
  char32_t code_point;
  // Bytes in the first unit, not in the whole text: 2 for "\xE2\x82" followed by "x".
  std::size_t length;
  bool valid;
};

// The second byte decides most invalid cases. After E0 it must be at least A0, after ED at most
// 9F, after F0 at least 90 and after F4 at most 8F; otherwise the lead stands alone with length 1.
// Some literals are split, as in "\xC3" "A", because a hex escape would otherwise take the
// following A as another digit.
const UnitCase kUnitCases[] = {
    // Valid, each length and the range edges.
    {"A", U'A', 1, true},
    {std::string(1, '\0'), 0, 1, true},
    {"\x7F", 0x7F, 1, true},
    {"\xC2\x80", 0x80, 2, true},
    {"\xC3\xA9", 0xE9, 2, true},
    {"\xDF\xBF", 0x7FF, 2, true},
    {"\xE0\xA0\x80", 0x800, 3, true},
    {"\xE2\x82\xAC", 0x20AC, 3, true},
    {"\xED\x9F\xBF", 0xD7FF, 3, true},
    {"\xEE\x80\x80", 0xE000, 3, true},
    {"\xEF\xBB\xBF", 0xFEFF, 3, true},
    {"\xEF\xBF\xBF", 0xFFFF, 3, true},
    {"\xF0\x90\x80\x80", 0x10000, 4, true},
    {"\xF0\x9F\x98\x80", 0x1F600, 4, true},
    {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4, true},
    // Overlong forms: the lead alone is the ill-formed unit.
    {"\xC0\xAF", 0, 1, false},
    {"\xC1\xBF", 0, 1, false},
    {"\xE0\x80\xAF", 0, 1, false},
    {"\xE0\x9F\xBF", 0, 1, false},
    {"\xF0\x80\x80\xAF", 0, 1, false},
    {"\xF0\x8F\xBF\xBF", 0, 1, false},
    // Surrogates.
    {"\xED\xA0\x80", 0, 1, false},
    {"\xED\xBF\xBF", 0, 1, false},
    // Above U+10FFFF, and bytes that never start a sequence.
    {"\xF4\x90\x80\x80", 0, 1, false},
    {"\xF5\x80\x80\x80", 0, 1, false},
    {"\xF8\x88\x80\x80\x80", 0, 1, false},
    {"\xFF", 0, 1, false},
    {"\x80", 0, 1, false},
    {"\xBF\xBF", 0, 1, false},
    // Truncated: the valid prefix of a sequence is one unit, at the end or before another byte.
    {"\xC3", 0, 1, false},
    {"\xC3" "A", 0, 1, false},
    {"\xE2\x82", 0, 2, false},
    {"\xE2\x82" "x", 0, 2, false},
    {"\xE2\x82\xC3\xA9", 0, 2, false},
    {"\xE0\xA0", 0, 2, false},
    {"\xF0\x9F", 0, 2, false},
    {"\xF0\x9F\x98", 0, 3, false},
    {"\xF0\x9F\x98" "A", 0, 3, false},
    {"\xF4\x8F\xBF", 0, 3, false},
};

TEST(DecodeUtf8, takes_one_character_or_one_maximal_ill_formed_subsequence) {
  for (const UnitCase& c : kUnitCases) {
    const Utf8Unit unit = decode_utf8(c.text, 0);
    EXPECT_EQ(unit.valid, c.valid) << hex(c.text);
    EXPECT_EQ(unit.length, c.length) << hex(c.text);
    // Invalid rows hold 0 only as a filler, so their code point is not compared.
    if (c.valid) {
      EXPECT_EQ(unit.code_point, c.code_point) << hex(c.text);
    }
  }
}

TEST(DecodeUtf8, decodes_at_an_offset) {
  const std::string text = "ab\xE2\x82\xAC";
  const Utf8Unit unit = decode_utf8(text, 2);
  EXPECT_TRUE(unit.valid);
  // E2 82 AC carries the bits 2, 02 and 2C: 0x2000 + 0x80 + 0x2C = 0x20AC.
  EXPECT_EQ(unit.code_point, 0x20ACu);
  EXPECT_EQ(unit.length, 3u);
}

// The validity rule stated independently: the bit patterns of a lead and its continuation
// bytes, then the shortest form, no surrogate and nothing above U+10FFFF.
bool valid_by_scalar_rule(const std::vector<unsigned char>& b) {
  // The bytes must not be empty, since b[0] is read at once. The whole vector has to be exactly
  // one character; a valid character followed by anything else is false.
  std::size_t len = 0;
  std::uint32_t cp = 0;
  if (b[0] < 0x80) return b.size() == 1;
  if ((b[0] & 0xE0) == 0xC0) {
    len = 2;
    cp = b[0] & 0x1F;
  } else if ((b[0] & 0xF0) == 0xE0) {
    len = 3;
    cp = b[0] & 0x0F;
  } else if ((b[0] & 0xF8) == 0xF0) {
    len = 4;
    cp = b[0] & 0x07;
  } else {
    return false;
  }
  if (b.size() != len) return false;
  for (std::size_t i = 1; i < len; ++i) {
    if ((b[i] & 0xC0) != 0x80) return false;
    cp = (cp << 6) | (b[i] & 0x3F);
  }
  // The smallest value that needs this many bytes, which rejects overlong forms: C0 AF has the
  // right bit patterns but decodes to 0x2F, below 0x80.
  const std::uint32_t min = len == 2 ? 0x80 : len == 3 ? 0x800 : 0x10000;
  return cp >= min && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
}

TEST(IsValidUtf8, agrees_with_the_scalar_value_rule_for_every_two_and_three_byte_text) {
  // Counted and checked once at the end, so that a broken rule gives one failure instead of
  // thousands.
  std::size_t disagreements = 0;
  for (unsigned a = 0x80; a <= 0xFF; ++a) {
    for (unsigned b = 0; b <= 0xFF; ++b) {
      const std::vector<unsigned char> two{static_cast<unsigned char>(a),
                                           static_cast<unsigned char>(b)};
      const std::string text2(two.begin(), two.end());
      if (is_valid_utf8(text2) != valid_by_scalar_rule(two)) ++disagreements;
      // Only the leads E0 to EF begin a three-byte character. The second byte takes all 256 values
      // and the third just the continuation range 80 to BF.
      if (a < 0xE0 || a > 0xEF) continue;
      for (unsigned c = 0x80; c <= 0xBF; ++c) {
        const std::vector<unsigned char> three{two[0], two[1], static_cast<unsigned char>(c)};
        const std::string text3(three.begin(), three.end());
        if (is_valid_utf8(text3) != valid_by_scalar_rule(three)) ++disagreements;
      }
    }
  }
  EXPECT_EQ(disagreements, 0u);
}

TEST(Utf8Lossy, replaces_each_maximal_ill_formed_subsequence_by_one_replacement_character) {
  for (const UnitCase& c : kUnitCases) {
    // The result must be the first unit, kept or replaced, followed by the conversion of the rest.
    // This fails if a unit's end is misjudged: for "\xE2\x82" "x" one replacement must stand
    // before the "x", not two.
    const std::string first = c.valid ? c.text.substr(0, c.length) : kFffd;
    EXPECT_EQ(utf8_lossy(c.text), first + utf8_lossy(c.text.substr(c.length))) << hex(c.text);
  }
  const struct {
    std::string bytes;
    std::string text;
  } cases[] = {
      {"", ""},
      {"caf\xC3\xA9 \xE2\x82\xAC", "caf\xC3\xA9 \xE2\x82\xAC"},
      {"a\xFF" "b", "a" + kFffd + "b"},
      {"bad\xFF\xC3name.md", "bad" + kFffd + kFffd + "name.md"},
      {"\xE2\x82" "x", kFffd + "x"},
      {"end\xF0\x9F\x98", "end" + kFffd},
      {"\xC0\xAF", kFffd + kFffd},
      {"\xE0\x80" "A", kFffd + kFffd + "A"},
      {"\xED\xA0\x80", kFffd + kFffd + kFffd},
      {"\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd},
      {"\xE2\x82\xE2\x82\xAC", kFffd + "\xE2\x82\xAC"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8_lossy(c.bytes), c.text) << hex(c.bytes);
    // The output must itself be valid, whatever the input bytes were.
    EXPECT_TRUE(is_valid_utf8(utf8_lossy(c.bytes))) << hex(c.bytes);
  }
}

// The prefix is a byte count and ends on a character boundary: "ab\xE2\x82" gives 2, because the
// cut-off character does not count.
TEST(ValidUtf8Prefix, stops_before_the_first_ill_formed_subsequence) {
  const struct {
    std::string bytes;
    std::size_t prefix;
  } cases[] = {
      {"", 0},
      {"ok\xFFrest", 2},
      {"caf\xC3\xA9", 5},
      {"ab\xE2\x82", 2},
      {"x\xED\xA0\x80", 1},
      {"\xC0\xAF", 0},
      {"\xF4\x8F\xBF\xBF", 4},
      {"ok\xF4\x90\x80\x80", 2},
      {"\xF0\x9F\x98\x80\xF0\x9F\x98", 4},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(valid_utf8_prefix(c.bytes), c.prefix) << hex(c.bytes);
    // A text is valid exactly when its valid prefix is the whole of it.
    EXPECT_EQ(is_valid_utf8(c.bytes), c.prefix == c.bytes.size()) << hex(c.bytes);
  }
  for (const UnitCase& c : kUnitCases) {
    // Cut to its first unit, a text is valid or not by that unit alone, so the bytes after it
    // cannot affect the answer.
    EXPECT_EQ(is_valid_utf8(c.text.substr(0, c.length)), c.valid) << hex(c.text);
  }
}

TEST(NextCodePoint, walks_text_by_characters_and_steps_over_an_ill_formed_unit_whole) {
  const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
  std::vector<char32_t> seen;
  // next_code_point moves this offset itself; the loop ends only because each call steps forward.
  // The four characters take 1 + 2 + 3 + 4 = 10 bytes.
  std::size_t pos = 0;
  while (pos < text.size()) seen.push_back(next_code_point(text, pos));
  EXPECT_EQ(seen, (std::vector<char32_t>{U'a', 0xE9, 0x20AC, 0x1F600}));
  EXPECT_EQ(pos, text.size());

  const std::string broken = "\xE2\x82" "x";
  pos = 0;
  EXPECT_EQ(next_code_point(broken, pos), 0xFFFDu);
  // Both bytes of the cut-off character are passed in one step, so the next call would start at
  // "x".
  EXPECT_EQ(pos, 2u);
}

// The property itself, not a neighbour of it: no-break spaces are in, U+200B and U+180E out.
TEST(IsWhiteSpace, holds_exactly_for_the_twenty_five_white_space_code_points) {
  // These 9, the 5 control characters from 0x09 and the 11 spaces from 0x2000 make the 25.
  std::vector<char32_t> expected = {0x85, 0xA0, 0x1680, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000, 0x20};
  for (char32_t c = 0x09; c <= 0x0D; ++c) expected.push_back(c);
  for (char32_t c = 0x2000; c <= 0x200A; ++c) expected.push_back(c);
  std::vector<char32_t> found;
  // Tries every value up to the last code point, so a wrongly accepted character is caught as well
  // as a missing one.
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (is_white_space(c)) found.push_back(c);
  }
  // The scan finds code points in ascending order, so the expected list has to be sorted before
  // the two are compared.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(found, expected);
}

TEST(PathDisplay, shows_the_path_bytes_with_invalid_sequences_replaced) {
  // Only the stray FF byte is replaced; the valid two-byte letter later in the same path is kept.
  EXPECT_EQ(path_display(std::filesystem::path("/p/gone\xFF/n\xC3\xA9.md")),
            "/p/gone" + kFffd + "/n\xC3\xA9.md");
  EXPECT_EQ(path_display(std::filesystem::path("relative/a b.md")), "relative/a b.md");
  EXPECT_EQ(path_display(std::filesystem::path()), "");
}

}  // namespace
}  // namespace velmora::util_io
