#include <gtest/gtest.h>

#include "test_app.hpp"
#include "velmora/app/commands/window_control.hpp"
#include "velmora/shell/plugins.hpp"

namespace velmora::shell {
namespace {

using app::Json;

class FakeWindows final : public app::WindowControl {
 public:
  std::expected<void, std::string> set_background(std::string_view label, app::Rgb c) override {
    calls.push_back({std::string(label), c});
    if (fail) return std::unexpected(std::string("current webview is not a WebviewWindow"));
    return {};
  }
  std::vector<std::pair<std::string, app::Rgb>> calls;
  bool fail = false;
};

app::Reply call(app::testing::TestApp& t, Json args, std::string window = "main") {
  std::promise<app::Reply> promise;
  app::Call c;
  c.name = "set_webview_background_cmd";
  c.payload = app::Payload::json(std::move(args));
  c.window_label = std::move(window);
  c.respond = [&promise](app::Reply r) { promise.set_value(std::move(r)); };
  EXPECT_TRUE(app::invoke_handler(t.app, std::move(c)));
  return promise.get_future().get();
}

TEST(WindowCommands, TheBackgroundColourIsThreeBytesForTheCallingWindow) {
  auto windows = std::make_shared<FakeWindows>();
  app::testing::TestApp t([windows](app::CommandRegistry& r) {
    app::register_all_commands(r);
    app::register_window_commands(r, windows);
  });
  auto ok = call(t, {{"rgb", {0, 0, 0}}}, "doc-0123456789ab");
  EXPECT_TRUE(ok.ok);
  EXPECT_EQ(ok.value, Json(nullptr));
  ASSERT_EQ(windows->calls.size(), 1u);
  EXPECT_EQ(windows->calls[0].first, "doc-0123456789ab");

  for (const Json& bad : {Json{{"rgb", {1, 2}}}, Json{{"rgb", {1, 2, 3, 4}}}, Json{{"rgb", {0, 0, 256}}},
                          Json{{"rgb", {0, -1, 0}}}, Json{{"rgb", "black"}}, Json::object()}) {
    auto r = call(t, bad);
    EXPECT_FALSE(r.ok) << bad.dump();
    ASSERT_TRUE(r.value.is_string()) << bad.dump();
    EXPECT_TRUE(r.value.get<std::string>().starts_with("invalid args `rgb` for command `set_webview_background_cmd`"))
        << r.value.dump();
  }
  EXPECT_EQ(windows->calls.size(), 1u) << "a refused colour changes nothing";

  windows->fail = true;
  auto refused = call(t, {{"rgb", {10, 20, 30}}});
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.value, Json("current webview is not a WebviewWindow"));
}

TEST(Plugins, TheOpenerTakesWebAndMailLinksAndExistingLocalPathsOnly) {
  util_io::testing::TempDir dir;
  util_io::testing::write_file(dir / "a.txt", "a");
  const std::pair<std::string, bool> cases[] = {
      {"https://velmora.app/help", true}, {"HTTP://example.com", true},  {"mailto:writer@example.com", true},
      {(dir / "a.txt").string(), true},    {dir.path().string(), true},   {(dir / "missing").string(), false},
      {"relative/a.txt", false},           {"file:///etc/passwd", false}, {"javascript:alert(1)", false},
      {"ftp://example.com/x", false},      {"https://", false},           {"https://x\n--help", false},
      {"", false},
  };
  for (const auto& [target, allowed] : cases) EXPECT_EQ(opener_may_open(target), allowed) << target;
}

TEST(Plugins, TheFileScopeIsPickedFilesAndProjectFolders) {
  util_io::testing::TempDir dir;
  util_io::testing::write_file(dir / "Novel.velmora/Manuscript/one.md", "x");
  util_io::testing::write_file(dir / "picked.docx", "x");
  util_io::testing::write_file(dir / "other.docx", "x");
  std::set<std::filesystem::path> picked{dir / "picked.docx"};
  std::vector<std::filesystem::path> folders{dir / "Novel.velmora"};
  EXPECT_TRUE(fs_scope_allows(dir / "picked.docx", picked, folders));
  EXPECT_TRUE(fs_scope_allows(dir / "Novel.velmora/Manuscript/one.md", picked, folders));
  EXPECT_FALSE(fs_scope_allows(dir / "other.docx", picked, folders));
  EXPECT_FALSE(fs_scope_allows(dir / "Novel.velmora/../other.docx", picked, folders));
  EXPECT_FALSE(fs_scope_allows(dir / "Novel.velmora2/x.md", picked, folders));
  EXPECT_FALSE(fs_scope_allows("relative.md", picked, folders));
}

TEST(Plugins, AFileInScopeIsReadWholeAndAnUnreadableOneFailsInsteadOfAnsweringNothing) {
  util_io::testing::TempDir dir;
  util_io::testing::write_file(dir / "Novel.velmora/Manuscript/one.md", "It was a cold night.\n");
  util_io::testing::write_file(dir / "secret.txt", "x");
  std::filesystem::create_directories(dir / "Novel.velmora/Pictures");
  const std::vector<std::filesystem::path> folders{dir / "Novel.velmora"};
  struct Case {
    std::filesystem::path path;
    std::expected<std::string, std::string> answer;
  };
  const Case cases[] = {
      {dir / "Novel.velmora/Manuscript/one.md", "It was a cold night.\n"},
      // A folder opens for reading but has no bytes to give: that is no empty file.
      {dir / "Novel.velmora/Pictures", std::unexpected("could not read " + (dir / "Novel.velmora/Pictures").string())},
      {dir / "Novel.velmora/missing.png", std::unexpected("could not read " + (dir / "Novel.velmora/missing.png").string())},
      {dir / "secret.txt", std::unexpected("forbidden path: " + (dir / "secret.txt").string())},
  };
  for (const auto& c : cases) EXPECT_EQ(read_in_fs_scope(c.path, {}, folders), c.answer) << c.path;
}

}  // namespace
}  // namespace velmora::shell
