// The home screen's recent projects and the keys the palette names, in the real application: a
// recent project whose folder is gone says which folder and is taken off the list by keyboard;
// Ctrl+Shift+F, pressed as the keyboard sends it, runs what the palette says it runs. One launch
// with a fresh application-data folder holding a recent list from an earlier session.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "driving.hpp"

namespace velmora::e2e {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::unique_ptr<AppSession> g_app;

// Where the recent list says a project was before it was moved away.
fs::path gone_root(const fs::path& data) { return data / "Moved away" / "Lighthouse.velmora"; }

class HomeRecent : public Driving {
 public:
  static void SetUpTestSuite() {
    g_app = AppSession::start(VELMORA_PATH, [](const std::string& data) {
      const Json list = {{"projects", Json::array({{{"path", gone_root(data).string()}, {"name", "Lighthouse"},
                                                    {"openedAt", "2026-01-02T10:00:00Z"}}})}};
      write_text(fs::path(data) / "recent-projects.json", list.dump());
    });
  }
  static void TearDownTestSuite() { g_app.reset(); }

 protected:
  WebDriver& driver() override { return *g_app->driver; }
  fs::path data() { return g_app->data; }

  // A key chord as the keyboard sends it, into the focused main window: the window's own
  // accelerators see it before the page.
  void press_in_main(const std::string& chord) {
    std::string id;
    eventually([&] { return !(id = run("xdotool search --onlyvisible --name '^Velmora$'")).empty(); }, 10s);
    ASSERT_FALSE(id.empty()) << "no main window";
    id = id.substr(0, id.find('\n'));
    run("xdotool windowfocus --sync " + id);
    run("xdotool key --clearmodifiers " + chord);
  }
};

TEST_F(HomeRecent, AGoneFolderIsNamedAndTakenOffTheListByKeyboard) {
  const std::string moved = gone_root(data()).string();
  const std::string entry = "#recent-projects button.project[data-path='" + moved + "']";
  ASSERT_TRUE(shown(entry));

  click(entry);
  Json toast = wait_for("const t = document.querySelector('.toasts .toast'); return t ? t.textContent : null;");
  ASSERT_TRUE(toast.is_string());
  EXPECT_NE(toast.get<std::string>().find("Could not open " + moved + ": I/O error: No such file or directory"), std::string::npos)
      << toast;
  EXPECT_TRUE(shown(entry)) << "the entry left the list without the writer asking";
  EXPECT_FALSE(fs::exists(gone_root(data()).parent_path()));

  set_locale("es");
  EXPECT_EQ(wait_for("const b = document.querySelector('#recent-projects .remove-recent');"
                     "return b && b.textContent === 'Quitar de recientes' ? b.textContent : null;"),
            "Quitar de recientes");
  set_locale("en");
  ASSERT_TRUE(wait_for("return document.querySelector('#recent-projects .remove-recent').textContent === 'Remove from recent';") == true);

  // From the entry, Tab reaches its removal; Enter takes it off the list and out of the file.
  driver().execute("document.querySelector(arguments[0]).focus();", Json::array({entry}));
  press(kTab);
  EXPECT_EQ(driver().execute("return document.activeElement.getAttribute('aria-label');"),
            "Remove Lighthouse from recent projects");
  press(kEnter);
  EXPECT_TRUE(gone("#recent-projects"));
  EXPECT_TRUE(shown("#home .empty"));
  EXPECT_TRUE(eventually([&] { return read_text(data() / "recent-projects.json").find("Lighthouse") == std::string::npos; }))
      << read_text(data() / "recent-projects.json");
  EXPECT_EQ(driver().execute("return document.activeElement.id;"), "new-project-name");
}

// Ctrl+Shift+F steps the focus mode off → sentence → paragraph (a toggle would turn it off
// again), and the palette names it beside no command that does something else.
TEST_F(HomeRecent, CtrlShiftFCyclesTheFocusModeAsThePaletteSays) {
  ASSERT_TRUE(create_project("Harbour"));
  const fs::path layout = data() / "Projects" / "Harbour.velmora" / "project.json";
  press_in_main("ctrl+shift+f");
  ASSERT_TRUE(eventually([&] { return read_text(layout).find("\"focus_unit\": \"sentence\"") != std::string::npos; }))
      << read_text(layout);
  press_in_main("ctrl+shift+f");
  ASSERT_TRUE(eventually([&] { return read_text(layout).find("\"focus_unit\": \"paragraph\"") != std::string::npos; }))
      << read_text(layout);
  EXPECT_NE(read_text(layout).find("\"focus\": true"), std::string::npos) << read_text(layout);

  press_in_main("ctrl+k");
  ASSERT_TRUE(shown("#palette-input"));
  Json keys = driver().execute(
      "const o = {}; for (const li of document.querySelectorAll('#palette-list [role=option]')) {"
      "  const k = li.querySelector('kbd'); if (k) o[k.textContent] = li.dataset.id; } return o;");
  EXPECT_FALSE(keys.contains("Ctrl+Shift+F")) << keys;
  EXPECT_EQ(keys.value("Ctrl+Shift+D", ""), "view.distractionFree") << keys;
  EXPECT_FALSE(keys.contains("F11")) << keys;
  press_in_main("Escape");
  EXPECT_TRUE(gone("#palette"));
}

}  // namespace
}  // namespace velmora::e2e
