/*
 * Tests the text side of a page's call: repairing halves of surrogate pairs, extracting the
 * arguments, limiting nesting, putting separately carried texts back, and counting UTF-16 units.
 * Most cases feed a whole call message as JSON text and inspect the arguments that come out, so
 * repair and parsing are tested together. The depth and length counters are tested directly.
 */
#include <gtest/gtest.h>

#include "velmora/shell/call_text.hpp"

namespace velmora::shell {
namespace {

TEST(CallText, HalfCharactersReadAsTheReplacementCharacterAndEverythingElseAsWritten) {
  struct Case {
    const char* name;
    std::string_view text;       // the JSON string's body, as JSC's stringify writes it
    std::string_view expected;   // the UTF-8 text the command receives
  };
  // The inputs are raw strings, so the parser sees the backslashes as written. Expected values are
  // split before "cd" because C++ would otherwise take those letters as more digits of the \xBD
  // escape.
  const Case cases[] = {
      {"a lone high half", R"(ab\ud800cd)", "ab\xEF\xBF\xBD" "cd"},
      {"a lone low half", R"(ab\udc00cd)", "ab\xEF\xBF\xBD" "cd"},
      {"upper-case hexadecimal", R"(\uD800)", "\xEF\xBF\xBD"},
      {"at the very end", R"(ab\ud800)", "ab\xEF\xBF\xBD"},
      {"a pair is one character", R"(\ud83d\ude00)", "\xF0\x9F\x98\x80"},
      {"a high half before a pair", R"(\ud800\ud83d\ude00)", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
      {"two low halves", R"(\udc00\udc01)", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"an escaped backslash is no escape", R"(\\ud800 \ud800)", "\\ud800 \xEF\xBF\xBD"},
      {"other escapes and characters", R"(\"q\" \n \u00e9 é 😀 \ud800)", "\"q\" \n \xC3\xA9 é 😀 \xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    const std::string message = R"({"cmd":"x","args":{"text":")" + std::string(c.text) + R"("},"key":"k"})";
    app::Json args = call_arguments(message);
    ASSERT_TRUE(args.contains("text")) << c.name << ": " << args.dump();
    EXPECT_EQ(args["text"].get<std::string>(), c.expected) << c.name;
  }
}

TEST(CallText, AWellFormedTextIsKeptByteForByteAndAMalformedCallHasNoArguments) {
  const std::string whole = R"({"cmd":"x","args":{"a":"\ud83d\ude00 \\u","n":[1,2.5,null]},"key":"k"})";
  // A complete pair and an escaped backslash before "u" both look like escapes to mend, yet must
  // pass through unchanged.
  EXPECT_EQ(mend_half_characters(whole), whole);
  EXPECT_EQ(call_arguments(whole).dump(), R"({"a":"😀 \\u","n":[1,2.5,null]})");
  // The bad inputs are a cut-off escape, a top-level array, a call without arguments, empty text
  // and unfinished JSON. Each yields an empty object instead of an exception.
  for (std::string_view bad : {R"({"cmd":"x","args":{"t":"\ud8"}})", "[1]", R"({"cmd":"x"})", "", R"({"args":)"}) {
    EXPECT_EQ(call_arguments(bad), app::Json::object()) << bad;
  }
}

TEST(CallText, NestingIsCountedOverArraysAndObjectsButNotInsideStrings) {
  // Even levels are arrays and odd levels objects, so both kinds count. The second loop walks back
  // down to close them in reverse: nested(3) is [{"a":[]}].
  auto nested = [](std::size_t depth) {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) text += i % 2 ? R"({"a":)" : "[";
    for (std::size_t i = depth; i-- > 0;) text += i % 2 ? "}" : "]";
    return text;
  };
  // Stray closers must not push the depth below zero: "]]][[" reaches 2 and exceeds the limit of
  // 1, where a running sum would end at -1.
  const struct {
    const char* name;
    std::string text;
    std::size_t limit;
    bool deeper;
  } cases[] = {
      {"at the limit", nested(kMaxCallNesting), kMaxCallNesting, false},
      {"one beyond it", nested(kMaxCallNesting + 1), kMaxCallNesting, true},
      {"a hundred thousand arrays", std::string(100000, '[') + std::string(100000, ']'), kMaxCallNesting, true},
      {"siblings do not add up", "[[],[],[[]],{}]", 3, false},
      {"brackets in a string", R"(["[[[[{{{{"])", 1, false},
      {"an escaped quote keeps the string open", R"(["\"[[[[", "\\"])", 1, false},
      {"an escaped backslash closes it", R"(["\\"][[[)", 2, true},
      {"a stray closer does not lend depth", "]]][[", 1, true},
  };
  for (const auto& c : cases) EXPECT_EQ(nested_deeper_than(c.text, c.limit), c.deeper) << c.name;
}

// A long text read from the page's value comes back under its key, in its place among the others;
// the count of UTF-16 units tells a whole conversion from one that stopped at half a character.
TEST(CallText, ALiftedTextIsPutBackUnderItsKeyAndItsUnitsAreCounted) {
  // The zero byte is appended with an explicit length, since a plain literal would end at it. It
  // shows that lifted text is not treated as a C string.
  const std::string text = "\"q\" \\ \n " + std::string("\0", 1) + " é 😀";
  app::Json args = call_arguments(R"({"cmd":"x","args":{"path":"a.md","body":null,"n":1},"key":"k"})",
                                  {{{"body"}, text}});
  EXPECT_EQ(args.dump(), app::Json({{"path", "a.md"}, {"body", text}, {"n", 1}}).dump());
  // The path is relative to the call's arguments, so its first step "args" is an argument that
  // happens to share the outer key's name.
  app::Json inner = call_arguments(R"({"cmd":"x","args":{"args":{"meta":{},"body":null}},"key":"k"})",
                                   {{{"args", "body"}, text}});
  EXPECT_EQ(inner.dump(), app::Json({{"args", {{"meta", app::Json::object()}, {"body", text}}}}).dump());
  EXPECT_EQ(call_arguments(R"({"cmd":"x","args":[1]})", {{{"body"}, text}}), app::Json::array({1}));
  // A path to no null is left alone.
  const std::string kept = R"({"cmd":"x","args":{"path":"a.md","o":{"t":"x"}},"key":"k"})";
  // The paths lead to a string, to a missing key, to a nested string, and nowhere at all.
  for (const std::vector<std::string>& path : {std::vector<std::string>{"path"}, {"missing", "x"}, {"o", "t"}, {}}) {
    EXPECT_EQ(call_arguments(kept, {{path, text}}).dump(), R"({"path":"a.md","o":{"t":"x"}})");
  }
  // A character of up to three UTF-8 bytes is one unit and a four-byte one is two. The long case
  // mixes them between ASCII runs: 8 + 1 + 7 + 2 + 8 = 26.
  const struct {
    std::string_view utf8;
    std::size_t units;
  } cases[] = {{"", 0}, {"ab", 2}, {"\xC3\xA9", 1}, {"\xE2\x80\x94", 1}, {"\xF0\x9F\x98\x80", 2}, {std::string_view("a\0b", 3), 3},
               {"abcdefgh\xC3\xA9" "abcdefg\xF0\x9F\x98\x80ijklmnop", 26}};
  for (const auto& c : cases) EXPECT_EQ(utf16_length(c.utf8), c.units) << c.utf8;
}

}  // namespace
}  // namespace velmora::shell
