// Modal dialogs in the real application keep the keyboard: Tab and Shift+Tab go round the
// dialog's own controls and never reach the page behind it, Escape closes it, and the focus
// goes back to where it was. One launch with a fresh application-data folder.
#include <gtest/gtest.h>

#include <string>

#include "suite_app.hpp"

namespace velmora::e2e {
namespace {

class ModalFocus : public SuiteApp<ModalFocus> {
 protected:
  // A key pressed where the focus is, with Shift held when `shift`.
  void press(const std::string& key, bool shift = false) {
    Driving::press(key, shift ? std::vector<std::string>{kShift} : std::vector<std::string>{});
  }
  Json focus_in(const std::string& css) {
    return driver().execute("const d = document.querySelector(arguments[0]); const a = document.activeElement;"
                            "return d && d.contains(a) ? true : (a ? a.outerHTML.slice(0, 120) : null);", {css});
  }
  bool focused(const std::string& id) {
    return wait_for("return !!document.activeElement && document.activeElement.id === arguments[0];", kWaitLimit, {id}) == true;
  }
};

TEST_F(ModalFocus, TabStaysInsideEscapeClosesAndFocusGoesBack) {
  ASSERT_TRUE(create_project("Harbour"));
  ASSERT_FALSE(open_new_document().empty());

  struct Case {
    const char* place;   // the settings place holds the opener ("" for the top bar)
    const char* opener;  // focused and opened with Enter, as from the keyboard
    const char* dialog;
    const char* back;    // the id that has the focus once the dialog is closed
  };
  for (const Case c : {Case{"", "#open-statistics", "#statistics-dialog", "open-statistics"},
                       Case{"", "#open-project-settings", "#project-settings", "open-project-settings"},
                       Case{"#open-settings", "#open-language-tools", "#language-tools", "open-settings"},
                       Case{"#open-settings", "#open-dictionaries", "#dictionaries", "open-settings"}}) {
    SCOPED_TRACE(c.dialog);
    if (*c.place != '\0') {
      click(c.place);
      // The sheet puts the focus on its first control as it opens: the opener's turn after.
      ASSERT_TRUE(wait_for("return document.getElementById('settings-place').contains(document.activeElement);") == true);
    }
    chord(c.opener, {}, kEnter);
    ASSERT_TRUE(shown(c.dialog));
    ASSERT_TRUE(wait_for("return document.querySelector(arguments[0]).contains(document.activeElement);", kWaitLimit, {c.dialog}) == true);
    // More presses than the dialog has controls, both ways round.
    const int controls = driver().execute("return document.querySelector(arguments[0]).querySelectorAll('button, input, select, textarea, summary, a[href]').length;", {c.dialog}).get<int>();
    for (bool back : {false, true}) {
      for (int i = 0; i < controls + 2; ++i) {
        press(kTab, back);
        ASSERT_EQ(focus_in(c.dialog), true) << (back ? "Shift+Tab " : "Tab ") << i + 1;
      }
    }
    press(kEscape);
    EXPECT_TRUE(gone(c.dialog));
    EXPECT_TRUE(focused(c.back));
  }
}

}  // namespace
}  // namespace velmora::e2e
