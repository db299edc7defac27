/*
 * Tests the gate between page scripts and native commands, and the scripts sent the other way. A
 * call passes when the page's origin, the invoke key and the window's permitted commands all
 * agree; otherwise a message names the reason. The remaining tests check the key's form and that
 * text placed into generated JavaScript cannot break out of its quotes.
 */
#include <gtest/gtest.h>

#include "velmora/shell/ipc.hpp"

namespace velmora::shell {
namespace {

constexpr std::string_view kPage = "velmora-app://localhost/index.html";
// As long as a drawn key, so comparisons run at the real length.
const std::string kKey(64, 'a');

TEST(Ipc, CallsAreRefusedForAnotherOriginAWrongKeyOrACommandOutsideTheWindowsSet) {
  struct Case {
    std::string_view page, key, label, command;
    // Empty means the call must be let through; otherwise the exact message is expected.
    std::optional<std::string_view> refusal;
  };
  // The same length as kKey, so its content alone must cause the refusal. The table adds an empty
  // key and "aaaa", a correct but too short beginning.
  const std::string wrong(64, 'b');
  // Origin cases vary scheme and host separately, since both must match. Labels decide the command
  // set: "doc-" windows may write documents but not open projects. The suffix is lower-case
  // hexadecimal, so "doc-0123456789AB" is no known window and is refused even get_app_version, as
  // is "popup".
  const Case cases[] = {
      {kPage, kKey, "main", "get_app_version", std::nullopt},
      {kPage, kKey, "main", "open_project_cmd", std::nullopt},
      {kPage, kKey, "main", "plugin:store|get", std::nullopt},
      {kPage, wrong, "main", "get_app_version", "invoke refused: missing or wrong invoke key"},
      {kPage, "", "main", "get_app_version", "invoke refused: missing or wrong invoke key"},
      {kPage, "aaaa", "main", "get_app_version", "invoke refused: missing or wrong invoke key"},
      {"https://example.com/index.html", kKey, "main", "get_app_version",
       "invoke refused: the calling page is not the application's own origin"},
      {"velmora-app://elsewhere/index.html", kKey, "main", "get_app_version",
       "invoke refused: the calling page is not the application's own origin"},
      {"file:///tmp/index.html", kKey, "main", "get_app_version",
       "invoke refused: the calling page is not the application's own origin"},
      {"", kKey, "main", "get_app_version", "invoke refused: the calling page is not the application's own origin"},
      {kPage, kKey, "main", "restore_backup_cmd", "invoke refused: window `main` may not call `restore_backup_cmd`"},
      {kPage, kKey, "doc-0123456789ab", "write_document_cmd", std::nullopt},
      {kPage, kKey, "doc-0123456789ab", "plugin:store|set", std::nullopt},
      {kPage, kKey, "doc-0123456789ab", "open_project_cmd",
       "invoke refused: window `doc-0123456789ab` may not call `open_project_cmd`"},
      {kPage, kKey, "notes-0123456789ab", "restore_backup_cmd",
       "invoke refused: window `notes-0123456789ab` may not call `restore_backup_cmd`"},
      {kPage, kKey, "entry-0123456789ab", "read_story_entry_cmd", std::nullopt},
      {kPage, kKey, "mascot", "mascot_execute_action", std::nullopt},
      {kPage, kKey, "mascot", "write_document_cmd", "invoke refused: window `mascot` may not call `write_document_cmd`"},
      {kPage, kKey, "doc-0123456789AB", "get_app_version",
       "invoke refused: window `doc-0123456789AB` may not call `get_app_version`"},
      {kPage, kKey, "popup", "get_app_version", "invoke refused: window `popup` may not call `get_app_version`"},
  };
  for (const auto& c : cases) {
    // The second field is the key the caller presented and the third the one it is held against;
    // swapping them would go unnoticed by the compiler.
    auto got = refuse_call({c.page, c.key, kKey, c.label, c.command});
    if (c.refusal) {
      ASSERT_TRUE(got.has_value()) << c.label << " " << c.command << " " << c.page;
      EXPECT_EQ(*got, *c.refusal);
    } else {
      // value_or lets the failure message print the unexpected refusal without reading an empty
      // optional.
      EXPECT_FALSE(got.has_value()) << c.label << " " << c.command << ": " << got.value_or("");
    }
  }
}

TEST(Ipc, TheInvokeKeyIsDrawnFreshPerProcessAndOnlyTheBridgeCarriesIt) {
  std::string a = draw_invoke_key();
  std::string b = draw_invoke_key();
  // 64 hexadecimal digits at four bits each make 256 bits.
  EXPECT_EQ(a.size(), 64u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(a, b);
  std::string script = bridge_script(a, "main");
  EXPECT_NE(script.find("\"" + a + "\""), std::string::npos);
  EXPECT_NE(script.find("messageHandlers.velmora"), std::string::npos);
}

TEST(Ipc, EventScriptsQuoteTheNameAndCarryThePayloadAsJson) {
  // The payload is already JSON and goes in as it stands, whereas the name is quoted by the
  // function. The leading && makes the script do nothing on a page where the bridge object is not
  // set.
  EXPECT_EQ(event_script("velm-file-opened", "\"/a/b.velm\""),
            "window.__VELMORA__ && window.__VELMORA__.__emit(\"velm-file-opened\", \"/a/b.velm\");");
  EXPECT_TRUE(is_valid_event_name("menu-invoke"));
  EXPECT_TRUE(is_valid_event_name("app_ready"));
  // This name would end the string literal and start a statement of its own.
  EXPECT_FALSE(is_valid_event_name("a\"); alert(1); (\""));
  EXPECT_FALSE(is_valid_event_name(""));
  // A label that could close the string literal stays inside it.
  std::string script = bridge_script("k", "x\"</script>");
  EXPECT_NE(script.find("\"x\\\"\\u003c/script>\""), std::string::npos);
}

}  // namespace
}  // namespace velmora::shell
