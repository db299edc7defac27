/*
 * Pins how JSON text becomes values and records, with the exact wording and position of the
 * faults. The first tests call parse alone; the record tests go on to read_object, which hands
 * each known member to a getter that fills a Record. Faults of both stages carry a line and
 * column, so a parsed value has to remember where it stood. parse keeps duplicate members and
 * leaves the choice to the next step: a repeated record field is a fault, while in maps and
 * free-form values the last one wins.
 */
#include <limits>
#include <map>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "velmora/util-io/json.hpp"

namespace velmora::util_io::json {
namespace {

// Success gives a text that equals no expected message, so input that wrongly parses fails its row
// with a readable difference.
std::string parse_fault(std::string_view bytes) {
  auto v = parse(bytes);
  if (v) return "(parsed)";
  return v.error().message();
}

TEST(JsonReader, syntax_faults_are_described_and_positioned) {
  struct Case {
    std::string input;
    std::string message;
  };
  const Case cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   \n  ", "EOF while parsing a value at line 2 column 2"},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      {"{} x", "trailing characters at line 1 column 4"},
      {"{}\n\n x", "trailing characters at line 3 column 2"},
      {"{}}", "trailing characters at line 1 column 3"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
      {"[1", "EOF while parsing a list at line 1 column 2"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"tru", "EOF while parsing a value at line 1 column 3"},
      {"trux", "expected ident at line 1 column 4"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"01", "invalid number at line 1 column 2"},
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"-x", "invalid number at line 1 column 2"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"1.x", "invalid number at line 1 column 3"},
      {"1e", "EOF while parsing a value at line 1 column 2"},
      {"1e+x", "invalid number at line 1 column 4"},
      {"1e400", "number out of range at line 1 column 5"},
      {"\"a\x01\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"\\x\"", "invalid escape at line 1 column 3"},
      {"\"\\u12\"", "EOF while parsing a string at line 1 column 6"},
      {"\"\\u12g5\"", "invalid escape at line 1 column 7"},
      {"\"\\ud800\"", "unexpected end of hex escape at line 1 column 8"},
      {"\"\\udc00\"", "lone leading surrogate in hex escape at line 1 column 7"},
      {"\"\xff\"", "invalid unicode code point at line 1 column 3"},
      {"\"\xc3\"", "invalid unicode code point at line 1 column 3"},
      {"x", "expected value at line 1 column 1"},
      {"[,1]", "expected value at line 1 column 2"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_fault(c.input), c.message) << "input: " << c.input;
  }
}

TEST(JsonReader, nesting_is_limited_to_127_levels_of_arrays_and_objects) {
  std::string ok = std::string(127, '[') + std::string(127, ']');
  EXPECT_TRUE(parse(ok).has_value());

  // One level more fails at the 128th opening bracket, before any closing bracket is reached.
  std::string deep = std::string(128, '[') + std::string(128, ']');
  EXPECT_EQ(parse_fault(deep), "recursion limit exceeded at line 1 column 128");

  // Objects and arrays count together.
  std::string mixed;
  // Each round adds two levels in six characters, so the 64th array opens level 128 at column 64 *
  // 6 = 384.
  for (int i = 0; i < 64; ++i) mixed += "{\"a\":[";
  mixed += "1";
  for (int i = 0; i < 64; ++i) mixed += "]}";
  EXPECT_EQ(parse_fault(mixed), "recursion limit exceeded at line 1 column 384");
}

TEST(JsonReader, keeps_members_in_order_with_duplicates_and_exact_numbers) {
  auto v = parse(R"({"b": 1, "a": -2, "b": 18446744073709551615, "c": 1.5, "d": -0, "e": 1e2,
                    "f": "\u00e9\ud83d\ude00\n", "g": 18446744073709551616})");
  ASSERT_TRUE(v) << v.error().message();
  const auto& m = v->members();
  // Eight entries for seven distinct keys: parse neither merges the two "b" members nor sorts
  // them.
  ASSERT_EQ(m.size(), 8u);
  EXPECT_EQ(m[0].key, "b");
  EXPECT_EQ(m[1].key, "a");
  EXPECT_EQ(m[2].key, "b");
  // The spelling picks the kind: plain digits give u64, a minus sign gives i64, and a fraction or
  // exponent gives f64, so 1e2 is a float although its value is whole.
  EXPECT_EQ(m[0].value.as_number(), (Number{Number::Kind::u64, 1, 0, 0}));
  EXPECT_EQ(m[1].value.as_number(), (Number{Number::Kind::i64, 0, -2, 0}));
  EXPECT_EQ(m[2].value.as_number().u, UINT64_MAX);
  EXPECT_EQ(m[3].value.as_number(), (Number{Number::Kind::f64, 0, 0, 1.5}));
  EXPECT_EQ(m[4].value.as_number().kind, Number::Kind::f64);  // "-0" is a float, as the others read it
  EXPECT_EQ(m[5].value.as_number(), (Number{Number::Kind::f64, 0, 0, 100.0}));
  EXPECT_EQ(m[6].value.as_string(), "\xc3\xa9\xf0\x9f\x98\x80\n");
  // One more than UINT64_MAX fits no integer kind, so it falls back to a float instead of failing.
  EXPECT_EQ(m[7].value.as_number().kind, Number::Kind::f64);
}

// A record of every member kind the decoders use.
struct Record {
  std::uint32_t n = 0;
  std::string s;
  std::optional<std::string> o;
  std::map<std::string, std::uint64_t> m;
  std::size_t k = 0;
  float f = 1.0f;
  bool b = false;
};

// The order matters: get_variant yields an index into this list, so "gamma" becomes 2, and the
// fault message names the variants in the same order.
constexpr std::string_view kVariants[] = {"alpha", "beta", "gamma"};

// The callbacks write straight into r while read_object runs, so r may be half filled when a fault
// occurs; it is then dropped and only the error is returned. Optional fields that are absent keep
// the defaults of Record.
Result<Record> decode(std::string_view bytes) {
  auto v = parse(bytes);
  if (!v) return std::unexpected(v.error());
  Record r;
  auto st = read_object(*v, "struct Record",
                        {
                            required("n", [&](const Value& x) { return assign(r.n, get_u32(x)); }),
                            required("s", [&](const Value& x) { return assign(r.s, get_string(x)); }),
                            optional("o", [&](const Value& x) { return assign(r.o, get_optional(x, get_string)); }),
                            optional("m", [&](const Value& x) { return assign(r.m, get_map(x, get_u64)); }),
                            optional("k", [&](const Value& x) { return assign(r.k, get_variant(x, kVariants)); }),
                            optional("f", [&](const Value& x) { return assign(r.f, get_f32(x)); }),
                            optional("b", [&](const Value& x) { return assign(r.b, get_bool(x)); }),
                        });
  if (!st) return std::unexpected(st.error());
  return r;
}

std::string decode_fault(std::string_view bytes) {
  auto r = decode(bytes);
  if (r) return "(decoded)";
  return r.error().message();
}

TEST(JsonRecords, faults_read_like_the_other_readers_report_them) {
  struct Case {
    std::string input;
    std::string message;
  };
  // The position depends on what is at fault. A scalar is reported at its last character, so -1 in
  // the first such row gives column 7. An array or object is reported just before its opening
  // bracket, which gives column 5 for [] and column 0 when the bracket starts a line. A missing
  // field points at the closing brace, and a duplicate at the character before the second colon,
  // hence column 6 where a space follows the key.
  const Case cases[] = {
      {R"({"s":"x"})", "missing field `n` at line 1 column 9"},
      {"{\n  \"s\": \"x\"\n}", "missing field `n` at line 3 column 1"},
      {R"({"n":1,"n":2,"s":"x"})", "duplicate field `n` at line 1 column 10"},
      {"{\n  \"n\": 1,\n  \"n\" : 2\n}", "duplicate field `n` at line 3 column 6"},
      {R"({"n":-1,"s":"x"})", "invalid value: integer `-1`, expected u32 at line 1 column 7"},
      {R"({"n":4294967296,"s":"x"})", "invalid value: integer `4294967296`, expected u32 at line 1 column 15"},
      {R"({"n":1.5,"s":"x"})", "invalid type: floating point `1.5`, expected u32 at line 1 column 8"},
      {R"({"n":1e0,"s":"x"})", "invalid type: floating point `1.0`, expected u32 at line 1 column 8"},
      {R"({"n":-0,"s":"x"})", "invalid type: floating point `-0.0`, expected u32 at line 1 column 7"},
      {R"({"n":"1","s":"x"})", "invalid type: string \"1\", expected u32 at line 1 column 8"},
      {R"({"n":[],"s":"x"})", "invalid type: sequence, expected u32 at line 1 column 5"},
      {R"({"n": {},"s":"x"})", "invalid type: map, expected u32 at line 1 column 6"},
      {R"({"n":null,"s":"x"})", "invalid type: null, expected u32 at line 1 column 9"},
      {R"({"n":true,"s":"x"})", "invalid type: boolean `true`, expected u32 at line 1 column 9"},
      {R"({"n":1,"s":null})", "invalid type: null, expected a string at line 1 column 15"},
      {R"({"n":1,"s":"x","o":5})", "invalid type: integer `5`, expected a string at line 1 column 20"},
      {R"({"n":1,"s":"x","m":[]})", "invalid type: sequence, expected a map at line 1 column 19"},
      {R"({"n":1,"s":"x","m":{"a":-1}})", "invalid value: integer `-1`, expected u64 at line 1 column 26"},
      {R"({"n":1,"s":"x","k":"delta"})", "unknown variant `delta`, expected one of `alpha`, `beta`, `gamma` at line 1 column 26"},
      {R"({"n":1,"s":"x","k":"Alpha"})", "unknown variant `Alpha`, expected one of `alpha`, `beta`, `gamma` at line 1 column 26"},
      {R"({"n":1,"s":"x","k":3})", "expected value at line 1 column 20"},
      {R"({"n":1,"s":"x","f":"1"})", "invalid type: string \"1\", expected f32 at line 1 column 22"},
      {R"({"n":1,"s":"x","b":0})", "invalid type: integer `0`, expected a boolean at line 1 column 20"},
      {R"({"n":1,"s":"a\"\n"})", "(decoded)"},
      {"[1]", "invalid type: sequence, expected struct Record at line 1 column 0"},
      {"{\"n\":\n[\n1\n],\"s\":\"x\"}", "invalid type: sequence, expected u32 at line 2 column 0"},
      {"{\"s\":\"x\",\n \"n\": {\n}}", "invalid type: map, expected u32 at line 2 column 6"},
      {R"("x")", "invalid type: string \"x\", expected struct Record at line 1 column 3"},
      {R"({"n":1,"s":5})", "invalid type: integer `5`, expected a string at line 1 column 12"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decode_fault(c.input), c.message) << "input: " << c.input;
  }
}

// Keys match by case: if "N" counted as "n", the later "n" would be a duplicate fault. The "n"
// inside "extra" belongs to the skipped value and never reaches the record.
TEST(JsonRecords, unknown_keys_are_skipped_and_maps_keep_the_last_value) {
  auto r = decode(R"({"N":1,"extra":{"deep":[[{}]],"n":"x"},"n":7,"s":"x","o":null,
                      "m":{"b":2,"a":1,"b":3},"k":"gamma","f":0.9,"b":true})");
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(r->n, 7u);
  EXPECT_EQ(r->o, std::nullopt);
  EXPECT_EQ(r->m, (std::map<std::string, std::uint64_t>{{"a", 1}, {"b", 3}}));
  EXPECT_EQ(r->k, 2u);
  EXPECT_EQ(r->f, 0.9f);
  EXPECT_TRUE(r->b);

  // The largest values that fit u32 and u64, and an integer where a float is wanted, which get_f32
  // accepts.
  auto whole = decode(R"({"n":4294967295,"s":"","f":3,"m":{"x":18446744073709551615}})");
  ASSERT_TRUE(whole) << whole.error().message();
  EXPECT_EQ(whole->n, 4294967295u);
  EXPECT_EQ(whole->f, 3.0f);
  EXPECT_EQ(whole->m.at("x"), UINT64_MAX);

  // Beyond the float range: the largest finite float, which can be written and read back.
  EXPECT_EQ(decode(R"({"n":1,"s":"","f":1e39})")->f, std::numeric_limits<float>::max());
  EXPECT_EQ(decode(R"({"n":1,"s":"","f":-1e300})")->f, std::numeric_limits<float>::lowest());
  // Too small for any float, so it becomes zero without a fault.
  EXPECT_EQ(decode(R"({"n":1,"s":"","f":1e-50})")->f, 0.0f);
}

TEST(JsonRecords, free_form_values_keep_last_duplicates_in_byte_order) {
  auto v = parse(R"({"z":1,"B":{"y":[{"b":1,"a":2}],"x":null},"a":true,"z":2,"\u00e9":0})");
  ASSERT_TRUE(v);
  auto any = get_any(*v);
  ASSERT_TRUE(any);
  auto text = to_string(*any, Style::compact);
  ASSERT_TRUE(text);
  // Sorting by bytes puts "B" (0x42) before "a" (0x61) and the key that starts with 0xC3 last. The
  // object inside the array is sorted as well.
  EXPECT_EQ(*text, "{\"B\":{\"x\":null,\"y\":[{\"a\":2,\"b\":1}]},\"a\":true,\"z\":2,\"\xc3\xa9\":0}");

  auto null_value = parse("null");
  // A bare null is refused, although the null under "x" above is kept; get_optional turns it into
  // an absent value instead.
  EXPECT_EQ(get_any(*null_value).error().message(),
            "invalid type: null, expected any valid JSON value at line 1 column 4");
  EXPECT_EQ(get_optional(*null_value, get_any).value(), std::nullopt);
}

}  // namespace
}  // namespace velmora::util_io::json
