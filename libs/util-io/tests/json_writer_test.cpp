/*
 * Fixes the exact text that the JSON writer produces, both through direct Writer calls and through
 * to_string on a whole value. Several tests feed the output back to parse, because the reader is
 * strict and must accept what is written here. A fault met while writing is held back and comes
 * out of finish(), so callers have to check that result.
 */
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "velmora/util-io/json.hpp"

namespace velmora::util_io::json {
namespace {

TEST(JsonWriter, floats_are_written_in_shortest_round_trip_form) {
  struct Case {
    float value;
    const char* text;
  };
  // Both sides of each switch to exponent form are covered: 1e-6 and 1e12 are spelled out, while
  // 1e-7 and 1e13 are not. Whole numbers keep ".0", so that they read back as floats.
  const Case cases[] = {
      {0.9f, "0.9"},           {1.0f, "1.0"},
      {1.25f, "1.25"},         {2.0f, "2.0"},
      {0.0f, "0.0"},           {-0.0f, "-0.0"},
      {-1.5f, "-1.5"},         {0.1f, "0.1"},
      {1e-7f, "1e-7"},         {1e-6f, "0.000001"},
      {3.4028235e38f, "3.4028235e38"},
      {1.17549435e-38f, "1.1754944e-38"},
      {16777216.0f, "16777216.0"}, {1e12f, "1000000000000.0"},
      {1e13f, "1e13"},         {123456.7f, "123456.7"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format_f32(c.value), c.text);
    // What is written reads back as the same float.
    auto v = parse(c.text);
    ASSERT_TRUE(v) << c.text;
    // Zero and negative zero compare equal here, so only the text check above guards the sign.
    EXPECT_EQ(get_f32(*v).value(), c.value) << c.text;
  }
  EXPECT_EQ(format_f64(0.1), "0.1");
  // A double stays in plain form for longer than a float: up to 1e15 here, against 1e12 above.
  EXPECT_EQ(format_f64(1e15), "1000000000000000.0");
  EXPECT_EQ(format_f64(1e16), "1e16");
  EXPECT_EQ(format_f64(1e-5), "0.00001");
  EXPECT_EQ(format_f64(1.7976931348623157e308), "1.7976931348623157e308");
}

TEST(JsonWriter, non_finite_numbers_are_a_fault_not_a_silent_null) {
  std::string out;
  Writer w(out);
  w.f32(std::numeric_limits<float>::infinity());
  EXPECT_FALSE(w.finish().has_value());
  // Asking again yields the same fault; finish() does not clear it.
  EXPECT_EQ(w.finish().error().message(), "cannot write a non-finite number");
}

TEST(JsonWriter, strings_escape_quote_backslash_and_controls_only) {
  std::string out;
  append_string(out, "a\"b\\c/d\b\f\n\r\t\x01\x1f\x7f\xc3\xa9\xf0\x9f\x98\x80");
  EXPECT_EQ(out, "\"a\\\"b\\\\c/d\\b\\f\\n\\r\\t\\u0001\\u001f\x7f\xc3\xa9\xf0\x9f\x98\x80\"");

  std::string nul;
  // The explicit length is needed because a plain C string would end at the leading zero byte.
  append_string(nul, std::string_view("\0x", 2));
  EXPECT_EQ(nul, "\"\\u0000x\"");
}

// Texts reach the writer from file names and other outside bytes; what it writes must stay
// readable by the strict reader, so an ill-formed sequence is written as U+FFFD.
TEST(JsonWriter, ill_formed_utf8_is_written_as_replacement_characters_the_reader_accepts) {
  struct Case {
    std::string_view given;
    std::string_view written;
  };
  // The number of replacements depends on how far a sequence could still have been valid. E2 80 is
  // a proper start that was cut off and gives one U+FFFD, while in ED A0 80 the second byte
  // already breaks the sequence, so each of the three bytes gives its own.
  const Case cases[] = {
      {"ok \xc3\xa9", "\"ok \xc3\xa9\""},
      {"a\xff" "b", "\"a\xef\xbf\xbd" "b\""},
      {"\xc0\xaf", "\"\xef\xbf\xbd\xef\xbf\xbd\""},          // overlong "/"
      {"\xed\xa0\x80x", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbdx\""},  // surrogate
      {"cut \xe2\x80", "\"cut \xef\xbf\xbd\""},                 // truncated at the end
      {"\xf4\x90\x80\x80\n", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\\n\""},  // past U+10FFFF
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.given));
    auto text = to_string(Value::object({Member{"name", {}, Value::string(std::string(c.given))}}),
                          Style::compact);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "{\"name\":" + std::string(c.written) + "}");
    auto back = parse(*text);
    ASSERT_TRUE(back) << back.error().message();
  }
}

TEST(JsonWriter, indented_form_uses_two_spaces_and_no_final_newline) {
  std::string out;
  Writer w(out);
  w.begin_object();
  w.key("version");
  w.u64(1);
  w.key("nodes");
  // Closing a container with nothing in it must leave the brackets together, with no line break
  // between them.
  w.begin_array();
  w.end_array();
  w.key("meta");
  w.begin_object();
  w.end_object();
  w.key("list");
  w.begin_array();
  w.begin_object();
  w.key("a");
  w.i64(-3);
  w.key("b");
  w.null();
  w.end_object();
  w.boolean(false);
  w.end_array();
  w.key("scale");
  w.f32(1.5f);
  w.end_object();
  ASSERT_TRUE(w.finish());
  EXPECT_EQ(out,
            "{\n"
            "  \"version\": 1,\n"
            "  \"nodes\": [],\n"
            "  \"meta\": {},\n"
            "  \"list\": [\n"
            "    {\n"
            "      \"a\": -3,\n"
            "      \"b\": null\n"
            "    },\n"
            "    false\n"
            "  ],\n"
            "  \"scale\": 1.5\n"
            "}");
}

TEST(JsonWriter, compact_form_has_no_white_space_and_round_trips) {
  // The text must already be in the writer's own form, since it is compared character by
  // character. The last number would be rounded if it passed through a double.
  const std::string text = R"({"a":[1,-2,1.5,"x\n",true,null,{}],"b":{"c":[]},"d":18446744073709551615})";
  auto v = parse(text);
  ASSERT_TRUE(v);
  EXPECT_EQ(to_string(*v, Style::compact).value(), text);
  auto empty = to_string(Value::array({}), Style::indented);
  EXPECT_EQ(empty.value(), "[]");
}

}  // namespace
}  // namespace velmora::util_io::json
