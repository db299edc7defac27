// A document open in a popup window while the main window renames it: the popup's typing after
// the rename is saved in the renamed file, and no file comes back under the old name. The popup
// is not under WebDriver's control: it is found, focused and typed into through X11 (xdotool),
// while WebDriver drives the main window. One launch with a fresh application-data folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "suite_app.hpp"

namespace velmora::e2e {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class PopupPaths : public SuiteApp<PopupPaths> {};

TEST_F(PopupPaths, TypingAfterARenameGoesToTheRenamedFile) {
  ASSERT_TRUE(create_project("Tides"));
  const fs::path root = fs::path(app->data) / "Projects" / "Tides.velmora";
  const std::string ulid = open_new_document();
  ASSERT_FALSE(ulid.empty());
  type(".cm-content", "Main window words.");
  ASSERT_TRUE(file_holds(root / "Untitled.md", "Main window words.", 10s));

  click("#open-in-window");
  const std::string popup = window_named("Untitled.md");
  ASSERT_FALSE(popup.empty()) << "no popup window appeared";
  ASSERT_TRUE(type_in_popup(popup, " Before.", root / "Untitled.md")) << read_text(root / "Untitled.md");

  // The main window renames the document the popup shows.
  const std::string row = "[role=treeitem][data-ulid='" + ulid + "']";
  click(row);
  driver().execute(
      "const t = document.getElementById('binder-tree'); t.focus();"
      "t.dispatchEvent(new KeyboardEvent('keydown', {key: 'F2', bubbles: true}));");
  ASSERT_TRUE(wait_for("return document.activeElement && document.activeElement.id === 'rename-field';") == true);
  driver().command("POST", "/element/" + element("#rename-field") + "/value", {{"text", std::string("Renamed") + kEnter}});
  ASSERT_TRUE(wait_for("const r = document.querySelector(arguments[0] + ' .title'); return r && r.textContent === 'Renamed';", kWaitLimit, {row}) == true)
      << text_of(".toasts");
  ASSERT_TRUE(eventually([&] { return fs::exists(root / "Renamed.md") && !fs::exists(root / "Untitled.md"); }));

  ASSERT_TRUE(type_in_popup(popup, " After.", root / "Renamed.md")) << read_text(root / "Renamed.md") << " | " << text_of(".toasts");
  const std::string file = read_text(root / "Renamed.md");
  for (const char* words : {"Main window words.", " Before."}) EXPECT_NE(file.find(words), std::string::npos) << file;
  EXPECT_FALSE(fs::exists(root / "Untitled.md")) << read_text(root / "Untitled.md");
}

// The main window's page reloads (a reload, a crashed web process) while a popup shows its
// document: the popup keeps saving, the page comes back at the home screen, and opening the
// project again closes the popup only once its typing is saved.
TEST_F(PopupPaths, AReloadOfTheMainPageLosesNoWordTypedInEitherWindow) {
  const fs::path root = fs::path(app->data) / "Projects" / "Tides.velmora";
  const fs::path file = root / "Renamed.md";
  // The popup of the test before, titled with the path it was opened with.
  const std::string popup = window_named("Untitled.md");
  ASSERT_FALSE(popup.empty()) << "the test before leaves the popup open";
  run("xdotool windowfocus --sync " + popup);
  run("xdotool key --clearmodifiers ctrl+End");
  run("xdotool type --delay 15 ' Typed as the page went.'");
  driver().command("POST", "/refresh", Json::object());
  ASSERT_TRUE(shown("#device-projects [data-root]", 20s));
  EXPECT_TRUE(file_holds(file, "Typed as the page went.", 10s)) << read_text(file);
  ASSERT_TRUE(type_in_popup(popup, " Typed after.", file)) << read_text(file);

  click("#device-projects [data-root='" + root.string() + "']");
  ASSERT_TRUE(wait_for("const n = document.getElementById('project-name'); return n && n.textContent.includes('Tides');") == true);
  EXPECT_TRUE(eventually([] { return run("xdotool search --onlyvisible --name '^Untitled.md$'").empty(); }))
      << "the popup outlived the project's reopening";
  for (const char* words : {"Typed as the page went.", " Typed after."}) EXPECT_NE(read_text(file).find(words), std::string::npos) << read_text(file);

  // The main window's own typing, just before its page reloads.
  const std::string row = "[role=treeitem][data-kind=document]";
  click(row);
  ASSERT_TRUE(wait_for("return !!document.getElementById('editor').dataset.ulid;") == true);
  driver().execute("const v = document.querySelector('.editor-host').editorView; v.focus(); v.dispatch({selection: {anchor: v.state.doc.length}});");
  type(".cm-content", " Main before the reload.");
  driver().command("POST", "/refresh", Json::object());
  EXPECT_TRUE(file_holds(file, "Main before the reload.", 10s)) << read_text(file);
  ASSERT_TRUE(shown("#device-projects [data-root]", 20s));
}

// "Open in new window" clicked twice at once: one popup, the document handed to it, no error.
TEST_F(PopupPaths, TwoClicksOnOpenInWindowGiveOnePopup) {
  const fs::path root = fs::path(app->data) / "Projects" / "Tides.velmora";
  click("#device-projects [data-root='" + root.string() + "']");
  const std::string row = "[role=treeitem][data-kind=document]";
  click(row);
  ASSERT_TRUE(wait_for("return !!document.getElementById('editor').dataset.ulid;") == true);
  driver().execute("const b = document.getElementById('open-in-window'); b.click(); b.click();");
  ASSERT_FALSE(window_named("Renamed.md").empty()) << "no popup window appeared";
  // Both calls answered: the document stays with the popup.
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(run("xdotool search --onlyvisible --name '^Renamed.md$' | wc -l"), "1");
  EXPECT_EQ(driver().execute("return document.getElementById('editor').dataset.ulid;"), "");
  EXPECT_EQ(text_of(".toasts"), "");
}

// A snapshot restored (by an agent, or from the main window) while a popup shows the document:
// the popup takes the restored text, so its typing after the restore is saved on top of it
// instead of running into the file it never saw.
TEST_F(PopupPaths, APopupTakesTheTextOfARestore) {
  const fs::path file = fs::path(app->data) / "Projects" / "Tides.velmora" / "Renamed.md";
  // The popup of the test before.
  const std::string popup = window_named("Renamed.md");
  ASSERT_FALSE(popup.empty()) << "the test before leaves the popup open";
  const Json ulid = driver().execute("const r = document.querySelector('[role=treeitem][data-kind=document]'); return r ? r.dataset.ulid : null;");
  ASSERT_TRUE(ulid.is_string());
  ASSERT_TRUE(type_in_popup(popup, " Kept.", file)) << read_text(file);
  const auto invoke = [&](const std::string& name, const Json& args) {
    return driver().execute_async(
        "const [name, args, done] = arguments; window.__VELMORA__.invoke(name, args).then(done, (e) => done({failed: String(e.message || e)}));",
        {name, args});
  };
  const Json snapshot = invoke("create_snapshot_cmd", {{"ulid", ulid}, {"label", "Before the cut"}});
  ASSERT_TRUE(snapshot.contains("id")) << snapshot;
  ASSERT_TRUE(type_in_popup(popup, " Cut later.", file)) << read_text(file);
  const Json restored = invoke("restore_snapshot_cmd", {{"snapshotId", snapshot["id"]}, {"ulid", ulid}});
  ASSERT_TRUE(restored.is_string()) << restored;
  ASSERT_EQ(read_text(file).find("Cut later."), std::string::npos) << read_text(file);

  ASSERT_TRUE(type_in_popup(popup, " After the restore.", file)) << read_text(file);
  const std::string body = body_of(read_text(file));
  EXPECT_NE(body.find("Kept."), std::string::npos) << body;
  EXPECT_NE(body.find("After the restore."), std::string::npos) << body;
  EXPECT_EQ(body.find("Cut later."), std::string::npos) << body;
}

}  // namespace
}  // namespace velmora::e2e
