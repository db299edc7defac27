/*
 * Drives the document commands through the application's dispatcher, JSON arguments in and a reply
 * out. The fixture creates a project first, because the commands under test act on the open one. A
 * write returns the content hash, a read gives the same hash back, and a write that expects
 * another hash is refused as a conflict. Calls refused for their arguments or their path are also
 * checked for what they leave behind: no file and no event.
 */
#include <gtest/gtest.h>

#include "test_app.hpp"
#include "velmora/util-io/testing/temp_dir.hpp"

namespace velmora::app {
namespace {

namespace fs = std::filesystem;
using testing::TestApp;
using util_io::testing::read_file;

constexpr const char* kId = "01ARZ3NDEKTSV4RRFFQ69G5FAV";

struct OpenApp : TestApp {
  fs::path root = dir.path() / "Novel.velmora";
  OpenApp() {
    Reply created = call("create_project_cmd", Json{{"path", root.string()}, {"name", "Novel"}, {"language", nullptr}});
    EXPECT_TRUE(created.ok) << created.value.dump();
  }
  // The outer "args" is the name of the command's one parameter, which is why a refusal names both
  // `args` and the field. `expected` is the hash the caller believes the stored file has.
  Json args(const std::string& path, const std::string& body, const std::string& expected) {
    return Json{{"args",
                 {{"path", path},
                  {"meta", {{"id", kId}, {"title", "Opening"}, {"synopsis", "A start"}, {"extra", {{"pov", "Ana"}}}}},
                  {"body", body},
                  {"expected_hash", expected}}}};
  }
};

TEST(DocumentCommands, a_save_and_a_read_round_trip_through_the_dispatcher) {
  OpenApp t;
  Reply saved = t.call("write_document_cmd", t.args("Opening.md", "First words.\n", ""));
  ASSERT_TRUE(saved.ok) << saved.value.dump();
  ASSERT_TRUE(saved.value.is_string());

  Reply read = t.call("read_document_cmd", Json{{"path", "Opening.md"}});
  ASSERT_TRUE(read.ok) << read.value.dump();
  EXPECT_EQ(read.value["ulid"], kId);
  EXPECT_EQ(read.value["synopsis"], "A start");
  EXPECT_EQ(read.value["extra"].dump(), R"({"pov":"Ana"})");
  EXPECT_EQ(read.value["body"], "First words.\n");
  EXPECT_EQ(read.value["content_hash"], saved.value);

  std::vector<std::string> names;
  for (const auto& e : t.events->events()) names.push_back(e.name);
  // The whole list is compared, in order: an extra event or a swap of the two fails.
  EXPECT_EQ(names, (std::vector<std::string>{"autosave_done", "document-changed"}));
  EXPECT_EQ(t.events->events()[1].payload.dump(),
            (Json{{"path", "Opening.md"}, {"new_hash", saved.value}}).dump());

  // The expected hash is not the stored one. The reply gives both, and "actual" is still the hash
  // the first save returned.
  Reply stale = t.call("write_document_cmd", t.args("Opening.md", "Other words.\n", "0000"));
  ASSERT_FALSE(stale.ok);
  EXPECT_EQ(stale.value["kind"], "conflict");
  EXPECT_EQ(stale.value["details"].dump(), (Json{{"expected", "0000"}, {"actual", saved.value}}).dump());
}

TEST(DocumentCommands, arguments_and_paths_are_checked_before_anything_is_written) {
  OpenApp t;
  Json missing = t.args("Opening.md", "x\n", "");
  // Only this field is dropped, so nothing else can cause the refusal.
  missing["args"].erase("expected_hash");
  Reply refused = t.call("write_document_cmd", missing);
  ASSERT_FALSE(refused.ok);
  EXPECT_EQ(refused.value, "invalid args `args` for command `write_document_cmd`: missing field `expected_hash`");

  Reply outside = t.call("write_document_cmd", t.args("../Escape.md", "x\n", ""));
  ASSERT_FALSE(outside.ok);
  EXPECT_EQ(outside.value.dump(), R"({"kind":"invalid_input","message":"Path is outside the project: ../Escape.md"})");
  // The project folder lies directly in the temporary folder, so "../Escape.md" would have landed
  // here.
  EXPECT_FALSE(fs::exists(t.dir.path() / "Escape.md"));
  EXPECT_TRUE(t.events->events().empty());
}

TEST(DocumentCommands, project_meta_reports_the_open_project) {
  OpenApp t;
  Reply meta = t.call("get_project_meta", Json::object());
  ASSERT_TRUE(meta.ok) << meta.value.dump();
  EXPECT_EQ(meta.value["identity"]["name"], "Novel");
  EXPECT_FALSE(meta.value.contains("font"));
}

}  // namespace
}  // namespace velmora::app
