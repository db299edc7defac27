// Import manuscript… end to end: from the home screen, a file no reader takes is refused in
// the interface's words, then a DOCX is previewed, imported beside the other projects and
// opened with its chapters in the binder. The native file dialog is answered with xdotool.
#include <gtest/gtest.h>

#include <filesystem>

#include "suite_app.hpp"

namespace velmora::e2e {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const fs::path fixtures = fs::path(VELMORA_SOURCE_DIR) / "libs/import-service/tests/fixtures";

class ImportManuscript : public SuiteApp<ImportManuscript> {
 protected:
};

// Escape closes the dialog and nothing else: the key never reaches the page's own listeners,
// which would close or leave whatever lay behind it.
TEST_F(ImportManuscript, EscapeClosesTheDialogAndReachesNothingBehindIt) {
  driver().execute(
      "window.escapesBehind = 0;"
      "window.addEventListener('keydown', (e) => { if (e.key === 'Escape') window.escapesBehind++; });");
  click("#import-manuscript");
  ASSERT_TRUE(shown("#import-manuscript-dialog"));
  ASSERT_TRUE(wait_for("return document.getElementById('import-manuscript-dialog').contains(document.activeElement);") == true);
  press(kEscape);
  EXPECT_TRUE(gone("#import-manuscript-dialog"));
  EXPECT_EQ(driver().execute("return window.escapesBehind;"), 0);
}

TEST_F(ImportManuscript, ADocxFromTheHomeScreenOpensWithItsChaptersInTheBinder) {
  const fs::path notes = fs::path(app->data).parent_path() / "notes.txt";
  write_text(notes, "not a manuscript\n");
  click("#import-manuscript");
  ASSERT_TRUE(shown("#import-manuscript-dialog"));

  click("#ims-pick-file");
  ASSERT_TRUE(answer_file_dialog("Choose a file", notes.string()));
  ASSERT_TRUE(shown("#ims-error", 15s)) << text_of("#import-manuscript-dialog");
  EXPECT_EQ(text_of("#ims-error"),
            "This file is not a manuscript Velmora can import. Choose a DOCX, EPUB or HTML file, or a Scrivener .scriv folder.");

  click("#ims-pick-file");
  ASSERT_TRUE(answer_file_dialog("Choose a file", (fixtures / "lighthouse.docx").string()));
  ASSERT_TRUE(shown("#ims-preview", 15s)) << text_of("#ims-error");
  EXPECT_EQ(text_of("#ims-preview"), "Word (DOCX) · 3 documents");
  EXPECT_EQ(driver().execute("return document.getElementById('ims-name').value;"), "lighthouse");
  const fs::path dest = fs::path(app->data) / "Projects" / "lighthouse.velmora";
  EXPECT_EQ(text_of("#ims-destination"), dest.string());

  click("#ims-run");
  ASSERT_TRUE(wait_for("return !document.getElementById('import-manuscript-dialog');", 20s) == true) << text_of("#ims-error");
  ASSERT_TRUE(shown("#project-name"));
  EXPECT_EQ(text_of("#project-name"), "lighthouse");
  Json titles = wait_for(
      "const t = [...document.querySelectorAll('[role=treeitem] .title')].map((e) => e.textContent);"
      "return t.includes('Arrival') && t.includes('Departure') ? t : null;");
  EXPECT_TRUE(titles.is_array()) << titles.dump();
  EXPECT_TRUE(fs::exists(dest / "project.json"));
}

}  // namespace
}  // namespace velmora::e2e
