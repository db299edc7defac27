// A save that could not be read back is refused with invalid_input naming the reader's limit,
// and the document on disk stays as it was.
#include <gtest/gtest.h>

#include "test_app.hpp"
#include "velmora/util-io/testing/temp_dir.hpp"

namespace velmora::app {
namespace {

namespace fs = std::filesystem;
using testing::TestApp;

// Wraps a string in the given number of arrays: nested(2) is [["leaf"]], and nested(0) is the
// string alone.
Json nested(std::size_t levels) {
  Json value = "leaf";
  for (std::size_t i = 0; i < levels; ++i) value = Json::array({std::move(value)});
  return value;
}

TEST(UnreadableSaves, metadata_past_the_readers_limits_is_refused_before_writing) {
  TestApp t;
  const fs::path root = t.dir.path() / "Novel.velmora";
  ASSERT_TRUE(t.call("create_project_cmd", Json{{"path", root.string()}, {"name", "Novel"}, {"language", nullptr}}).ok);
  // Sends one save of Deep.md with the given extras and keywords. A null meta_extra leaves the
  // field out altogether, so the keyword case is not affected by it.
  auto save = [&](Json meta_extra, Json keywords) {
    Json meta{{"id", "01ARZ3NDEKTSV4RRFFQ69G5FAV"}, {"title", "Deep"}, {"keywords", std::move(keywords)}};
    if (!meta_extra.is_null()) meta["extra"] = std::move(meta_extra);
    return t.call("write_document_cmd",
                  Json{{"args", {{"path", "Deep.md"}, {"meta", meta}, {"body", "Words.\n"}, {"expected_hash", ""}}}});
  };
  struct Case {
    const char* name;
    Json extra;
    std::size_t keywords;
    std::string limit;
  };
  // Each row passes one limit by the smallest step: 256 arrays below a mapping make more than 256
  // levels, and 100,001 keywords are one more than 100,000 values. The other quantity stays at
  // none, so the message can only come from the limit under test.
  const Case cases[] = {
      {"extra nested 256 levels", Json{{"deep", nested(256)}}, 0, "nesting deeper than 256 levels"},
      {"100,001 keywords", nullptr, 100'001, "front matter expands to more than 100000 values"},
  };
  for (const auto& c : cases) {
    Reply reply = save(c.extra, Json(std::vector<std::string>(c.keywords, "k")));
    ASSERT_FALSE(reply.ok) << c.name << " was answered with " << reply.value.dump().substr(0, 80);
    EXPECT_EQ(reply.value["kind"], "invalid_input") << c.name;
    const std::string message = reply.value["message"].get<std::string>();
    EXPECT_TRUE(message.starts_with("Front matter would not read back, not written: " + c.limit)) << message;
    // The file did not exist before, so a refusal that came after the writing began would show
    // here.
    EXPECT_FALSE(fs::exists(root / "Deep.md")) << c.name;
  }
  // 250 levels leave room for the mappings around them; the save succeeds and the document reads
  // back, so the limit does not refuse deep but readable data.
  Reply fits = save(Json{{"deep", nested(250)}}, Json::array());
  ASSERT_TRUE(fits.ok) << fits.value.dump();
  EXPECT_TRUE(t.call("read_document_cmd", Json{{"path", "Deep.md"}}).ok);
}

}  // namespace
}  // namespace velmora::app
