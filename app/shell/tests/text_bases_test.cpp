#include "velmora/shell/text_bases.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "velmora/util-io/utf8.hpp"

namespace velmora::shell {
namespace {

// The text as UTF-16 code units and back, the page's view of it.
std::u16string units_of(const std::string& utf8) {
  std::u16string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const util_io::Utf8Unit u = util_io::decode_utf8(utf8, i);
    if (u.code_point >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((u.code_point - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((u.code_point - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(u.code_point);
    }
    i += u.length;
  }
  return out;
}

std::string utf8_of(const std::u16string& units) {
  std::string out;
  for (std::size_t i = 0; i < units.size(); ++i) {
    char32_t c = units[i];
    if (c >= 0xD800 && c <= 0xDBFF) c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
    util_io::append_utf8(out, c);
  }
  return out;
}

bool is_low(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

app::Json change(const std::string& base, std::size_t head, std::size_t tail, const std::string& insert, std::size_t length,
                 const std::string& keep = "k2") {
  return app::Json::array({{{"path", {"args", "body"}}, {"keep", keep}, {"length", length}, {"base", base},
                            {"head", head}, {"tail", tail}, {"insert", insert}}});
}

app::Json args_with_body(app::Json body) { return {{"args", {{"path", "a.md"}, {"body", std::move(body)}}}}; }

// Every head and tail that fall between characters, in a text of one-, two-, three- and
// four-byte characters (a pair of units) and eight-byte runs of ASCII: the text made is the page's.
TEST(TextBases, AChangeMadeFromItsBaseIsThePagesTextForEveryHeadAndTail) {
  const std::string base = "abcdefghij é—😀 klmnopqrstuvwx 😀😀 ñ end";
  const std::u16string page = units_of(base);
  const std::string insert = "«new» 😀";
  TextBases bases;
  std::size_t made = 0;
  for (std::size_t head = 0; head <= page.size(); ++head) {
    for (std::size_t tail = 0; head + tail <= page.size(); ++tail) {
      if ((head < page.size() && is_low(page[head])) || (tail > 0 && is_low(page[page.size() - tail]))) continue;
      const std::u16string expected = page.substr(0, head) + units_of(insert) + page.substr(page.size() - tail);
      bases.keep("k1", std::make_shared<const std::string>(base));
      app::Json texts = change("k1", head, tail, insert, expected.size());
      auto found = find_bases(bases, texts);
      ASSERT_TRUE(found);
      app::Json args = args_with_body(nullptr);
      ASSERT_TRUE(apply_texts(args, texts, *found, bases)) << head << " " << tail;
      ASSERT_EQ(args["args"]["body"].get<std::string>(), utf8_of(expected)) << head << " " << tail;
      ASSERT_EQ(*bases.find("k2"), utf8_of(expected));
      ++made;
    }
  }
  EXPECT_GT(made, 500u);
}

TEST(TextBases, AWholeTextIsKeptAndTheNextChangeBuildsOnIt) {
  TextBases bases;
  const std::string first = "Night fell. 😀";
  app::Json whole = app::Json::array({{{"path", {"args", "body"}}, {"keep", "k1"}, {"length", units_of(first).size()}}});
  app::Json args = args_with_body(first);
  ASSERT_TRUE(apply_texts(args, whole, {}, bases));
  EXPECT_EQ(args["args"]["body"], first);
  app::Json texts = change("k1", 6, 4, "rose", units_of("Night rose. 😀").size());
  auto found = find_bases(bases, texts);
  ASSERT_TRUE(found);
  args = args_with_body(nullptr);
  ASSERT_TRUE(apply_texts(args, texts, *found, bases));
  EXPECT_EQ(args["args"]["body"], "Night rose. 😀");
}

// A change that does not fit its base, or a text that is not where it says, is refused and
// nothing of the call is kept.
TEST(TextBases, AChangeThatDoesNotFitIsRefusedAndNothingIsKept) {
  const std::string base = "ab😀cd";  // 6 units
  const struct {
    const char* name;
    app::Json texts;
    app::Json body;
    std::string error;
  } cases[] = {
      {"a head between the halves of a pair", change("k1", 3, 0, "x", 4), nullptr, "head and tail do not fit"},
      {"a tail between them", change("k1", 0, 3, "x", 4), nullptr, "head and tail do not fit"},
      {"head and tail overlapping", change("k1", 4, 4, "", 8), nullptr, "head and tail do not fit"},
      {"a head past the end", change("k1", 7, 0, "", 7), nullptr, "head and tail do not fit"},
      {"the wrong length", change("k1", 2, 2, "x", 6), nullptr, "its length is not 6"},
      {"a change where a string is", change("k1", 2, 2, "x", 5), "old", "a change needs null"},
      {"a whole text where null is", app::Json::array({{{"path", {"args", "body"}}, {"keep", "k2"}, {"length", 0}}}),
       nullptr, "a whole text needs a string"},
      {"a path to nothing", app::Json::array({{{"path", {"args", "none"}}, {"keep", "k2"}, {"length", 1}}}), "x",
       "path leads nowhere"},
      {"a path too deep", app::Json::array({{{"path", {"args", "body", "x"}}, {"keep", "k2"}, {"length", 1}}}), "x",
       "path must name 1 to 2 keys"},
      {"no keep", app::Json::array({{{"path", {"args", "body"}}, {"length", 1}}}), "x", "needs keep and length"},
      {"not a list", app::Json::object(), "x", "texts is not an array"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TextBases bases;
    bases.keep("k1", std::make_shared<const std::string>(base));
    auto found = find_bases(bases, c.texts);
    ASSERT_TRUE(found);
    app::Json args = args_with_body(c.body);
    auto applied = apply_texts(args, c.texts, *found, bases);
    ASSERT_FALSE(applied);
    EXPECT_NE(applied.error().find(c.error), std::string::npos) << applied.error();
    EXPECT_EQ(bases.find("k2"), nullptr);
  }
}

TEST(TextBases, TheLeastRecentlyUsedGoFirstByCountAndByBytes) {
  auto text = [](std::size_t n) { return std::make_shared<const std::string>(n, 'x'); };
  TextBases by_count(3, 1000);
  for (const char* id : {"a", "b", "c"}) by_count.keep(id, text(1));
  ASSERT_NE(by_count.find("a"), nullptr);  // "a" used again: "b" is now the oldest
  by_count.keep("d", text(1));
  EXPECT_EQ(by_count.find("b"), nullptr);
  for (const char* id : {"a", "c", "d"}) EXPECT_NE(by_count.find(id), nullptr) << id;

  TextBases by_bytes(10, 100);
  by_bytes.keep("a", text(60));
  by_bytes.keep("b", text(30));
  by_bytes.keep("c", text(30));
  EXPECT_EQ(by_bytes.find("a"), nullptr);
  EXPECT_NE(by_bytes.find("b"), nullptr);
  by_bytes.keep("huge", text(500));  // the newest stays, alone, whatever its size
  EXPECT_NE(by_bytes.find("huge"), nullptr);
  EXPECT_EQ(by_bytes.find("c"), nullptr);

  EXPECT_EQ(find_bases(by_bytes, change("gone", 0, 0, "", 0)).error(), "gone");
}

}  // namespace
}  // namespace velmora::shell
