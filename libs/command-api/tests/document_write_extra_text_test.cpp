// The editor's save of a document whose front matter a writer typed by hand: the extra it sends
// back is its read reply (numbers as JSON numbers, no tags), as the page returns it. What the
// page did not change keeps the writer's text; a changed value is written in the usual form.
#include <gtest/gtest.h>

#include "velmora/command-api/json_bridge.hpp"
#include "document_fixture.hpp"

namespace velmora::command_api {
namespace {

using testing::OpenProjectFixture;
using util_io::testing::read_file;
using util_io::testing::write_file;

constexpr const char* kId = "01ARZ3NDEKTSV4RRFFQ69G5FAV";

TEST(DocumentWriteExtraText, the_page_save_keeps_the_writers_text_of_what_it_did_not_change) {
  struct Case {
    const char* extra;    // the extra lines of the file
    const char* sent;     // the page's extra, or nullptr for the read reply's own
    const char* written;  // the extra lines after the save; nullptr: as they stood
  };
  const Case cases[] = {
      {"hex: 0x1F\nratio: 1.10\nup: +5\n", nullptr, nullptr},
      {"odd: .nan\nzero: -0.0\n", nullptr, nullptr},
      {"# who tells it\npov: Anna # the narrator\ntags: [Hero, Villain]\n", nullptr, nullptr},
      {"!k key: 1\n", nullptr, nullptr},
      // The page holds numbers as doubles: an integer past 2^53 comes back rounded.
      {"big: 9007199254740993\n", R"({"big":9007199254740992})", nullptr},
      {"ratio: 1.10\n", R"({"ratio":1.2})", "ratio: 1.2\n"},
      {"!k key: 1\n", R"({"key":2})", "!k key: 2\n"},
      {"mood: calm\n", R"({"mood":"calm","pov":"Ana"})", "mood: calm\npov: \"Ana\"\n"},
      // Inside a changed value, what stayed keeps its form, its tag and the keys the reply
      // could not show.
      {"dims: [1.10, 0x1F, 3]\n", R"({"dims":[1.1,31,4]})", "dims: \n  - 1.10\n  - 0x1F\n  - 4\n"},
      {"tags: [Hero, !l 007]\n", R"({"tags":["Hero","007","Villain"]})",
       "tags: \n  - \"Hero\"\n  - !l \"007\"\n  - \"Villain\"\n"},
      {"years:\n  1990: born\n  name: Ana\n", R"({"years":{"name":"Bo"}})",
       "years: \n  1990: \"born\"\n  name: \"Bo\"\n"},
      // A changed value of the same kind keeps its tag; one of another kind is written bare.
      {"code: !l 007\n", R"({"code":"008"})", "code: !l \"008\"\n"},
      {"code: !l 007\n", R"({"code":8})", "code: 8\n"},
      // The writer's comments stay, a changed entry's above its new lines.
      {"# how she feels\nmood: calm # now\n# to do\n", R"({"mood":"angry"})",
       "# how she feels\n# now\nmood: \"angry\"\n# to do\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.extra) + (c.sent != nullptr ? c.sent : ""));
    OpenProjectFixture f;
    write_file(f.root / "A.md", std::string("---\nid: ") + kId + "\ntitle: \"A\"\n" + c.extra + "---\n\nOld.\n");
    auto reply = read_document_with_meta("A.md", f.binder);
    ASSERT_TRUE(reply.has_value()) << reply.error().message;
    MetaArgs meta = OpenProjectFixture::meta(kId, "A");
    const Json wire = c.sent != nullptr ? Json::parse(c.sent) : Json::parse(document_reply_to_json(*reply))["extra"];
    meta.extra = to_strict_value(wire);
    auto saved = f.save("A.md", meta, "New.\n", reply->content_hash);
    ASSERT_TRUE(saved.has_value()) << saved.error().message;
    const std::string text = read_file(f.root / "A.md");
    const std::size_t title = text.find("title: \"A\"\n");
    ASSERT_NE(title, std::string::npos) << text;
    EXPECT_EQ(text.substr(title), std::string("title: \"A\"\n") + (c.written != nullptr ? c.written : c.extra) +
                                      "---\n\nNew.\n");
  }
}

TEST(DocumentWriteExtraText, the_page_save_keeps_the_writers_comments_around_the_known_keys) {
  OpenProjectFixture f;
  const std::string front_matter = std::string("---\n# a scene\nid: ") + kId +
                                   "\n# working title\ntitle: \"A\"\n# to do: the ending\n---\n";
  // A short file, and one longer than the head the save reads first.
  for (const std::string& old_body : {std::string("Old.\n"), std::string(200'000, 'o') + "\n"}) {
    SCOPED_TRACE(old_body.size());
    write_file(f.root / "A.md", front_matter + "\n" + old_body);
    auto reply = read_document_with_meta("A.md", f.binder);
    ASSERT_TRUE(reply.has_value()) << reply.error().message;
    auto saved = f.save("A.md", OpenProjectFixture::meta(kId, "A"), "New.\n", reply->content_hash);
    ASSERT_TRUE(saved.has_value()) << saved.error().message;
    std::string text = read_file(f.root / "A.md");
    // The vector this save stamped.
    const std::size_t rev = text.find("rev: {");
    ASSERT_NE(rev, std::string::npos) << text;
    text.erase(rev, text.find('\n', rev) + 1 - rev);
    EXPECT_EQ(text, front_matter + "\nNew.\n");
  }
}

}  // namespace
}  // namespace velmora::command_api
