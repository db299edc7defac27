// Leaving the application in the real `velmora`: a relaunch whose close the writer gives up
// (a text that could not be saved, the window kept) is off, and the process's exit asked by a
// page goes the orderly way, so typing the pause has not saved yet still reaches the file and
// the process ends instead of starting again. One launch; the last test ends it.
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

class Quit : public Driving {
 public:
  static void SetUpTestSuite() { g_app = AppSession::start(VELMORA_PATH); }
  static void TearDownTestSuite() { g_app.reset(); }

 protected:
  WebDriver& driver() override { return *g_app->driver; }
};

TEST_F(Quit, AKeptWindowCallsOffTheRelaunchAndAPagesExitSavesFirst) {
  std::string pid = run("pgrep -x -P " + std::to_string(g_app->driver_process.pid()) + " velmora");
  ASSERT_FALSE(pid.empty()) << "velmora not found under the driver";
  ASSERT_TRUE(create_project("Lantern"));
  ASSERT_FALSE(open_new_document().empty());
  type(".cm-content", "The lamp was lit.");
  ASSERT_TRUE(wait_saved());
  const fs::path file = fs::path(g_app->data) / "Projects" / "Lantern.velmora" / "Untitled.md";
  const std::string saved = read_text(file);
  const std::string head = head_of(saved);
  ASSERT_FALSE(head.empty()) << saved;

  // Unsaved typing against an outside edit: the text cannot be saved until the writer chooses.
  type(".cm-content", " Mine.");
  write_text(file, head + "Theirs.\n");
  ASSERT_TRUE(shown("#conflict-dialog"));
  const int before = launches(g_app->data);
  invoke("plugin:process|relaunch");
  ASSERT_TRUE(shown("#close-dialog")) << "the relaunch's close did not stop at the unsaved text";
  click("#close-keep-open");
  ASSERT_TRUE(gone("#close-dialog"));
  // The outside program empties the file before it writes it: a save or read in between saw the
  // empty file, and the dialog follows the file to its finished text once the watcher tells.
  ASSERT_TRUE(wait_for("const t = document.getElementById('conflict-theirs'); return !!t && t.value.includes('Theirs.');") == true)
      << driver().execute("const t = document.getElementById('conflict-theirs'); return t ? t.value : null;");
  click("#conflict-keep-mine");
  ASSERT_TRUE(wait_saved());
  EXPECT_NE(read_text(file).find("Mine."), std::string::npos) << read_text(file);

  // Words typed just now, then the page asks the process to end: they are written first, and
  // the relaunch given up above does not come back.
  driver().execute("document.querySelector('.cm-content').focus();");
  type(".cm-content", " Last words.");
  try {
    driver().execute("window.__VELMORA__.invoke('plugin:process|exit', {});");
  } catch (const std::exception&) {
    // The page may be gone before the script's answer: what counts is the file and the process.
  }
  EXPECT_TRUE(eventually([&] { return !running(pid); }, 20s)) << "the process did not end";
  EXPECT_NE(read_text(file).find("Last words."), std::string::npos) << read_text(file);
  EXPECT_EQ(launches(g_app->data), before) << "the application started again";
}

}  // namespace
}  // namespace velmora::e2e
