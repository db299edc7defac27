// The window's menu accelerators in the real application, pressed as the keyboard sends them
// (through X11, so that GTK takes them before the page): behind a modal dialog or the settings
// sheet they wait, as the page's own shortcuts do, and Undo acts in the dialog's own field; once
// the dialog is gone they act again. With a popup window in front they act in the popup, or
// nowhere, never in the main window behind it. One launch with a fresh application-data folder.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

#include "suite_app.hpp"

namespace velmora::e2e {
namespace {

namespace fs = std::filesystem;

// What the menu's items would change in the page, in one value to compare.
constexpr const char* kPageState =
    "const place = document.getElementById('settings-place');"
    "const n = document.getElementById('menu-notice');"
    "return {project: !!document.getElementById('project-name'),"
    " distractionFree: !!document.querySelector('.app.distraction-free'),"
    " inspector: !!document.getElementById('inspector'),"
    " place: !!place && !place.hidden,"
    " notice: n ? n.textContent : null,"
    " toasts: document.querySelectorAll('.toast').length,"
    " documents: document.querySelectorAll('[role=treeitem][data-kind=document]').length,"
    " text: document.querySelector('.editor-host')?.editorView?.state.doc.toString() ?? null};";

class Menu : public SuiteApp<Menu> {
 protected:
  // The main window focused, then a key chord as the keyboard sends it.
  void keys(const std::string& chord) {
    const std::string main = window_named("Velmora");
    ASSERT_FALSE(main.empty());
    run("xdotool windowfocus --sync " + main);
    run("xdotool key --clearmodifiers " + chord);
  }
  int invoked() {
    return driver().execute("return document.querySelectorAll('#events [data-event=\"menu-invoke\"]').length;").get<int>();
  }
};

TEST_F(Menu, AcceleratorsWaitBehindAModalDialogAndActOnceItIsGone) {
  ASSERT_TRUE(create_project("Beacon"));
  ASSERT_FALSE(open_new_document().empty());
  type(".cm-content", "The lamp was lit.");
  ASSERT_TRUE(wait_saved());
  const fs::path file = fs::path(app->data) / "Projects" / "Beacon.velmora" / "Untitled.md";
  ASSERT_FALSE(head_of(read_text(file)).empty()) << read_text(file);

  struct Case {
    const char* dialog;
    std::function<void()> open;
    std::function<void()> close;
  };
  const Case cases[] = {
      {"#statistics-dialog", [&] { click("#open-statistics"); }, [&] { press(kEscape); }},
      {"#project-settings", [&] { click("#open-project-settings"); }, [&] { press(kEscape); }},
      {"#settings-place:not([hidden])", [&] { click("#open-settings"); }, [&] { press(kEscape); }},
      // Unsaved typing against an outside edit of the same file.
      {"#conflict-dialog",
       [&] {
         type(".cm-content", " Mine.");
         write_text(file, head_of(read_text(file)) + "Theirs.\n");
       },
       [&] { click("#conflict-keep-mine"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dialog);
    c.open();
    ASSERT_TRUE(shown(c.dialog));
    ASSERT_TRUE(wait_for("return document.querySelector(arguments[0]).contains(document.activeElement);", kWaitLimit,
                         {c.dialog}) == true);
    const Json before = driver().execute(kPageState);
    const int sent = invoked();
    // Add Comment, Typewriter, Distraction-Free, Inspector, Settings…, Close Project; then the
    // page's own New Document.
    for (const char* chord : {"ctrl+shift+m", "ctrl+shift+t", "ctrl+shift+d", "ctrl+m", "ctrl+comma", "ctrl+shift+w"}) {
      keys(chord);
    }
    keys("ctrl+n");
    // The shell sent every item: the page let them wait.
    ASSERT_TRUE(eventually([&] { return invoked() == sent + 6; })) << invoked() - sent;
    next_frames();
    EXPECT_EQ(driver().execute(kPageState), before);
    EXPECT_TRUE(shown(c.dialog));
    c.close();
    ASSERT_TRUE(gone(c.dialog));
  }

  // The Edit menu's Undo, chosen while a dialog is up, undoes the typing in the dialog's field
  // and nothing behind it.
  click("#open-project-settings");
  ASSERT_TRUE(shown("#project-settings"));
  click("#settings-word-target");
  const Json before = driver().execute(kPageState);
  keys("5 0 0");
  ASSERT_TRUE(wait_for("return document.getElementById('settings-word-target').value === '500';") == true);
  run("gdbus call --session --dest com.velmora.app --object-path /com/velmora/app --method org.gtk.Actions.Activate "
      "menu-invoke \"[<'editor.undo'>]\" \"{}\"");
  EXPECT_TRUE(wait_for("return document.getElementById('settings-word-target').value === '';") == true)
      << driver().execute("return document.getElementById('settings-word-target').value;");
  EXPECT_EQ(driver().execute(kPageState), before);
  press(kEscape);
  ASSERT_TRUE(gone("#project-settings"));

  // Without a dialog the same accelerator acts.
  keys("ctrl+shift+t");
  EXPECT_TRUE(wait_for("const n = document.getElementById('menu-notice'); return !!n && n.textContent.startsWith('Typewriter');") == true);
  EXPECT_NE(read_text(file).find("Mine."), std::string::npos) << read_text(file);
}

TEST_F(Menu, WithAPopupInFrontItsItemsActThereAndNeverInTheMainWindow) {
  const fs::path file = fs::path(app->data) / "Projects" / "Beacon.velmora" / "Untitled.md";
  ASSERT_NE(read_text(file).find("Mine."), std::string::npos) << "the test before leaves the document open";
  const int ready = log_lines(app->data, "ready for typing");
  click("#open-in-window");
  const std::string popup = window_named("Untitled.md");
  ASSERT_FALSE(popup.empty()) << "no popup window appeared";
  ASSERT_TRUE(eventually([&] { return log_lines(app->data, "ready for typing") > ready; }, std::chrono::seconds(20)));
  // The main window as the popup left it, once the test before's notice has gone (its items may
  // still be answering), read before the popup takes the focus: no WebDriver call comes between
  // the focus and the keys.
  ASSERT_TRUE(wait_for("return !document.getElementById('menu-notice');", std::chrono::seconds(10)) == true);
  const int sent = invoked();
  const Json before = driver().execute(kPageState);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  run("xdotool windowfocus --sync " + popup);
  run("xdotool key --clearmodifiers ctrl+End");
  run("xdotool type --delay 15 ' Lit twice.'");
  ASSERT_TRUE(eventually([&] { return read_text(file).find("Lit twice.") != std::string::npos; })) << read_text(file);

  // Add Comment, Typewriter, Distraction-Free, Inspector, Settings…, Close Project: the popup has
  // none of them, and the main window behind it is left as it was.
  for (const char* chord : {"ctrl+shift+m", "ctrl+shift+t", "ctrl+shift+d", "ctrl+m", "ctrl+comma", "ctrl+shift+w"}) {
    run("xdotool windowfocus --sync " + popup + " key --clearmodifiers " + chord);
  }
  // Undo undoes the popup's own typing.
  run("gdbus call --session --dest com.velmora.app --object-path /com/velmora/app --method org.gtk.Actions.Activate "
      "menu-invoke \"[<'editor.undo'>]\" \"{}\"");
  EXPECT_TRUE(eventually([&] { return read_text(file).find("Lit twice.") == std::string::npos; })) << read_text(file);
  EXPECT_NE(read_text(file).find("Mine."), std::string::npos) << read_text(file);
  next_frames();
  EXPECT_EQ(invoked(), sent);
  EXPECT_EQ(driver().execute(kPageState), before);
}

// A highlight check item clicked in the popup's menu bar, while the main window behind shows a
// dialog: the flag is the application's, and it switches (the dialog holds only what the main
// window's own menu bar sends), with the item's mark.
TEST_F(Menu, WithAPopupInFrontACheckItemSwitchesItsFlagBehindTheMainWindowsDialog) {
  const std::string popup = window_named("Untitled.md");
  ASSERT_FALSE(popup.empty()) << "the test before leaves the popup open";
  click("#open-statistics");
  ASSERT_TRUE(shown("#statistics-dialog"));
  const auto flag = [&] {
    const Json stored = invoke("plugin:store|get", {{"key", "ui.highlights"}})["value"];
    return stored.is_object() && stored.value("repetition", false);
  };
  const auto mark = [] {
    return run("gdbus call --session --dest com.velmora.app --object-path /com/velmora/app --method org.gtk.Actions.Describe "
               "highlight-0");
  };
  ASSERT_FALSE(flag());
  run("xdotool windowfocus --sync " + popup);
  // As a click on the item does: the shell's check action, the popup's window active.
  run("gdbus call --session --dest com.velmora.app --object-path /com/velmora/app --method org.gtk.Actions.Activate "
      "highlight-0 \"[]\" \"{}\"");
  EXPECT_TRUE(eventually(flag)) << "the flag stayed off";
  EXPECT_NE(mark().find("[<true>]"), std::string::npos) << mark();
  EXPECT_TRUE(shown("#statistics-dialog"));
  press(kEscape);
  EXPECT_TRUE(gone("#statistics-dialog"));
}

}  // namespace
}  // namespace velmora::e2e
