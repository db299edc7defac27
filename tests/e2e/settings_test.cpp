// The project settings form in the real application, beside the other places that write the
// same metadata: a writing mode switched by its shortcut while the form is open, and a value
// written by another window meanwhile, both stay when the form is saved; the form writes what the
// writer changed in it. Read back from project.json and settings.json on disk. The thesaurus
// panel, closed from inside, gives the focus back to the text.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "suite_app.hpp"

namespace velmora::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class Settings : public SuiteApp<Settings> {
 protected:
  // A dialog an earlier test left open (when it failed) closed, so that each test starts on the
  // project's view.
  void SetUp() override {
    for (int i = 0; i < 3 && driver().execute("return !!document.querySelector('.backdrop');") == true; ++i) {
      press(kEscape);
    }
  }
};

TEST_F(Settings, ASaveOfTheFormKeepsWhatWasWrittenWhileItWasOpen) {
  ASSERT_TRUE(create_project("Harbour"));
  const fs::path root = fs::path(app->data) / "Projects" / "Harbour.velmora";
  click("#open-project-settings");
  ASSERT_TRUE(shown("#settings-identity-author"));

  // Typewriter scrolling switched by another window, the form still open (the menu's shortcut
  // waits while the dialog is open); another window's compile writes its last output path.
  Json mode = invoke("get_project_meta")["value"];
  mode["writing_mode"]["typewriter"] = true;
  ASSERT_EQ(invoke("set_project_meta", {{"args", mode}})["ok"], true);
  ASSERT_TRUE(eventually([&] { return read_text(root / "project.json").find("\"typewriter\": true") != std::string::npos; }))
      << read_text(root / "project.json");
  Json meta = invoke("get_project_meta")["value"];
  meta["compile_options"]["last_output_path"] = "/tmp/Harbour.epub";
  ASSERT_EQ(invoke("set_project_meta", {{"args", meta}})["ok"], true);

  type("#settings-identity-author", "Ana Ruiz");
  click("#settings-save");
  ASSERT_TRUE(gone("#project-settings")) << text_of("#project-settings");

  const std::string layout = read_text(root / "project.json");
  EXPECT_NE(layout.find("\"typewriter\": true"), std::string::npos) << layout;
  EXPECT_NE(layout.find("/tmp/Harbour.epub"), std::string::npos) << layout;
  EXPECT_NE(read_text(root / "settings.json").find("\"author\": \"Ana Ruiz\""), std::string::npos) << read_text(root / "settings.json");
  // The editor shows the mode the file holds.
  EXPECT_TRUE(wait_for("return document.getElementById('editor').dataset.typewriter === 'on';") == true);
}

// In Spanish the text size is written with a decimal comma, as the form's label shows it.
TEST_F(Settings, TheTextSizeTakesTheDecimalCommaOfSpanish) {
  const fs::path root = fs::path(app->data) / "Projects" / "Harbour.velmora";
  set_locale("es");
  click("#open-project-settings");
  ASSERT_TRUE(shown("#settings-font-scale"));
  EXPECT_NE(text_of("#project-settings").find("× 1,0"), std::string::npos);
  clear("#settings-font-scale");
  type("#settings-font-scale", "1,25");
  EXPECT_EQ(driver().execute("return document.getElementById('settings-font-scale').value;"), "1,25");
  click("#settings-save");
  EXPECT_TRUE(gone("#project-settings")) << text_of("#project-settings");
  EXPECT_NE(read_text(root / "project.json").find("\"font_scale\": 1.25"), std::string::npos) << read_text(root / "project.json");
  set_locale("en");
}

// A field the writer clicks the moment the form opens, before it has painted once: the form's
// own opening leaves the focus there, so the keys typed next go into that field.
TEST_F(Settings, AFieldFocusedAsTheFormOpensKeepsTheFocus) {
  const Json focused = driver().execute_async(
      "const done = arguments[0];"
      "document.getElementById('open-project-settings').click();"
      "(async () => {"
      "  for (let i = 0; i < 1000 && !document.getElementById('settings-font-scale'); ++i) await Promise.resolve();"
      "  const field = document.getElementById('settings-font-scale');"
      "  if (field) field.focus();"
      "  done(!!field && document.activeElement === field);"
      "})();");
  ASSERT_EQ(focused, true) << "the form was not there before its first paint";
  next_frames();  // the form's opening has run
  EXPECT_EQ(driver().execute("return document.activeElement.id;"), "settings-font-scale");
  press(kEscape);
  ASSERT_TRUE(gone("#project-settings"));
}

// The writing panel takes a distraction-free width that the settings form takes, and a width it
// refuses shows the one in use again instead of staying in the field as if it applied.
TEST_F(Settings, TheWritingPanelsWidthIsTheFormsAndARefusedOneIsNotShownAsApplied) {
  const fs::path root = fs::path(app->data) / "Projects" / "Harbour.velmora";
  click("#writing-toggle");
  ASSERT_TRUE(shown("#writing-df-width"));
  set_value("#writing-df-width", "2000");
  EXPECT_TRUE(eventually([&] { return read_text(root / "project.json").find("\"df_content_width\": 2000") != std::string::npos; }))
      << read_text(root / "project.json");
  for (const char* refused : {"5", "abc", "", "90000"}) {
    set_value("#writing-df-width", refused);
    EXPECT_EQ(driver().execute("return document.getElementById('writing-df-width').value;"), "2000") << refused;
  }
  EXPECT_NE(read_text(root / "project.json").find("\"df_content_width\": 2000"), std::string::npos) << read_text(root / "project.json");
  driver().execute("document.getElementById('writing-panel').dispatchEvent(new KeyboardEvent('keydown', {key: 'Escape', bubbles: true}));");
  ASSERT_TRUE(gone("#writing-panel"));
}

// The thesaurus panel, closed by Escape or its button while the focus is in it, gives the focus
// back to the text, not to the page's body, where the keyboard would lose its place.
TEST_F(Settings, TheThesaurusPanelClosedFromInsideGivesTheFocusBackToTheText) {
  ASSERT_FALSE(open_new_document().empty());
  type(".cm-content", "The house stood.");
  const std::string in_text = "return !!document.activeElement && !!document.activeElement.closest('.cm-editor');";
  for (const bool by_escape : {true, false}) {
    press("y", {kCtrl, kShift});
    ASSERT_TRUE(shown("#thesaurus-word"));
    click("#thesaurus-word");
    ASSERT_EQ(driver().execute("return document.activeElement.id;"), "thesaurus-word");
    if (by_escape) {
      press(kEscape);
    } else {
      click("#thesaurus-close");
    }
    ASSERT_TRUE(gone("#thesaurus")) << by_escape;
    EXPECT_TRUE(wait_for(in_text, 3s) == true) << (by_escape ? "Escape: " : "Close: ")
                                                   << driver().execute("return document.activeElement.outerHTML.slice(0, 80);").dump();
  }
}

}  // namespace
}  // namespace velmora::e2e
