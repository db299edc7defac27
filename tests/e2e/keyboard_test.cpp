// The writer's whole road by keyboard alone, in the real application: from the home screen to a
// new project, its binder, a document named, moved, written and described, trashed and brought
// back, the interface in Spanish and back, and home again. Only key events reach the page, each
// where the focus already is; at every step the focus is on a control (never the page's body)
// and shows, and the outcome is read from the files on disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "suite_app.hpp"

namespace velmora::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class Keyboard : public SuiteApp<Keyboard> {
 protected:
  // Text typed into the focused element.
  void keys(const std::string& text) {
    const Json active = driver().command("GET", "/element/active");
    driver().command("POST", "/element/" + active.begin().value().get<std::string>() + "/value", {{"text", text}});
  }
  // Whether the focus is on (or inside) `css`, polled.
  bool focus_on(const std::string& css) {
    return wait_for("const e = document.querySelector(arguments[0]); return !!e && e.contains(document.activeElement);", kWaitLimit, {css}) == true;
  }
  // Tab (Shift+Tab when `back`) until the focus reaches `css`; false after `limit` presses. Every
  // control on the way shows that it has the focus.
  bool tab_to(const std::string& css, bool back = false, int limit = 40) {
    for (int i = 0; i < limit; ++i) {
      if (i > 0) {
        EXPECT_EQ(focus_state(), "visible") << "on the way to " << css;
      }
      if (driver().execute("const e = document.querySelector(arguments[0]); return !!e && e.contains(document.activeElement);", {css}) == true) return true;
      press(kTab, back ? std::vector<std::string>{kShift} : std::vector<std::string>{});
    }
    return false;
  }
  // Where the focus is, and whether a writer can see it: the focused control's own ring, or for
  // the binder's tree (which holds the focus for its rows) the ring of its selected row.
  std::string focus_state() {
    return driver()
        .execute(
            "const a = document.activeElement;"
            "if (!a || a === document.body) return 'body';"
            "const ring = (e) => { const s = getComputedStyle(e); return s.outlineStyle !== 'none' && parseFloat(s.outlineWidth) > 0; };"
            "const shown = a.getAttribute('role') === 'tree' ? [...a.querySelectorAll('.tree-row.selected')].some(ring) || ring(a)"
            "  : a.closest('.cm-editor') ? true : ring(a);"
            "return shown ? 'visible' : 'unseen: ' + a.outerHTML.slice(0, 100);")
        .get<std::string>();
  }
  // The binder's documents in the order shown.
  std::vector<std::string> rows() {
    return driver().execute("return [...document.querySelectorAll('#binder-tree [role=treeitem]')].sort((a, b) => a.offsetTop - b.offsetTop).map((r) => r.dataset.ulid);")
        .get<std::vector<std::string>>();
  }
  std::string selected() { return attribute(".project-screen", "data-selected"); }
};

TEST_F(Keyboard, TheWholeRoadWithoutAMouse) {
  // Home: the name and the language of a new project, then Create.
  ASSERT_TRUE(shown("#new-project-name"));
  ASSERT_TRUE(tab_to("#new-project-name"));
  keys("Lighthouse");
  ASSERT_TRUE(tab_to("#new-project-language"));
  press(kArrowDown);
  ASSERT_TRUE(wait_for("return document.getElementById('new-project-language').value === 'es';") == true);
  ASSERT_TRUE(tab_to("#new-project-create"));
  EXPECT_EQ(focus_state(), "visible");
  press(kEnter);
  ASSERT_TRUE(shown("#project-name"));
  const fs::path root = fs::path(app->data) / "Projects" / "Lighthouse.velmora";
  EXPECT_TRUE(eventually([&] { return read_text(root / "settings.json").find("\"default_language\": \"es\"") != std::string::npos; }))
      << read_text(root / "settings.json");
  // The project opens with the focus in its binder, not on the page.
  EXPECT_TRUE(focus_on(".binder")) << focus_state();

  // Two new documents from the binder's button, the second renamed with F2.
  ASSERT_TRUE(tab_to("#new-document"));
  press(kEnter);
  ASSERT_TRUE(wait_for("return document.querySelectorAll('#binder-tree [role=treeitem]').length === 1;") == true);
  press(kEnter);
  ASSERT_TRUE(wait_for("return document.querySelectorAll('#binder-tree [role=treeitem]').length === 2;") == true);
  const std::vector<std::string> made = rows();
  const std::string doc = selected();
  ASSERT_EQ(made.size(), 2u);
  ASSERT_EQ(doc, made[1]);
  ASSERT_TRUE(tab_to("#binder-tree"));
  EXPECT_EQ(focus_state(), "visible");
  // A rename left with Escape gives the focus back to the tree, as one done with Enter does.
  press(kF2);
  ASSERT_TRUE(focus_on("#rename-field"));
  press(kEscape);
  ASSERT_TRUE(gone("#rename-field"));
  EXPECT_TRUE(focus_on("#binder-tree")) << focus_state();
  ASSERT_TRUE(tab_to("#binder-tree"));
  press(kF2);
  ASSERT_TRUE(focus_on("#rename-field"));
  keys("Arrival");
  press(kEnter);
  ASSERT_TRUE(eventually([&] { return fs::exists(root / "Arrival.md"); })) << disk_path_of(doc);
  EXPECT_TRUE(focus_on("#binder-tree"));
  EXPECT_EQ(focus_state(), "visible");

  // Moved up above the other document, by keyboard.
  press(kArrowUp, {kCtrl});
  EXPECT_TRUE(wait_for("return document.querySelector('#binder-tree [role=treeitem]').dataset.ulid === arguments[0];", kWaitLimit, {doc}) == true);
  // The binder's listing, in the order the project keeps on disk.
  const Json listed = invoke("list_binder");
  ASSERT_EQ(listed["ok"], true) << listed.dump();
  EXPECT_TRUE(!listed["value"].empty() && listed["value"][0]["ulid"] == doc) << listed.dump();
  EXPECT_TRUE(focus_on("#binder-tree"));
  EXPECT_EQ(selected(), doc);

  // Opened with Enter: the editor takes the focus and the typing.
  press(kEnter);
  ASSERT_TRUE(focus_on(".editor-host"));
  ASSERT_TRUE(wait_for("return document.getElementById('editor').dataset.ulid === arguments[0];", kWaitLimit, {doc}) == true);
  keys("The tide came in.");
  ASSERT_TRUE(wait_saved());
  const fs::path file = root / disk_path_of(doc);
  EXPECT_EQ(body_of(read_text(file)), "The tide came in.\n") << read_text(file);

  // The inspector: synopsis, status, label.
  ASSERT_TRUE(tab_to("#synopsis"));
  keys("The keeper waits.");
  ASSERT_TRUE(tab_to("#doc-status"));
  press(kArrowDown);
  const std::string status = wait_for("const v = document.getElementById('doc-status').value; return v || null;").get<std::string>();
  ASSERT_TRUE(tab_to("#doc-label [data-label]"));
  EXPECT_EQ(focus_state(), "visible");
  const std::string label = driver().execute("return document.activeElement.dataset.label;").get<std::string>();
  press(kSpace);
  ASSERT_TRUE(wait_saved());
  EXPECT_TRUE(eventually([&] {
    const std::string text = read_text(file);
    return text.find("synopsis: \"The keeper waits.\"\n") != std::string::npos && text.find("status: " + status + "\n") != std::string::npos &&
           text.find("label: " + label + "\n") != std::string::npos;
  })) << read_text(file);

  // Back to the binder, and Delete: the file goes to the Trash; the focus stays in the tree
  // and shows there.
  ASSERT_TRUE(tab_to("#binder-tree", true));
  ASSERT_EQ(selected(), doc);
  press(kDelete);
  ASSERT_TRUE(eventually([&] { return !fs::exists(file); }));
  ASSERT_TRUE(wait_for("return document.querySelectorAll('#binder-tree [role=treeitem]').length === 1;") == true);
  EXPECT_TRUE(focus_on("#binder-tree"));
  EXPECT_EQ(focus_state(), "visible");

  // The Trash view, and the document restored: it is back on disk and in the tree, where the
  // focus goes with it.
  ASSERT_TRUE(tab_to(".trash-toggle"));
  press(kEnter);
  ASSERT_TRUE(shown("#trash li[data-ulid]"));
  ASSERT_TRUE(tab_to("#trash li[data-ulid] button"));
  EXPECT_EQ(focus_state(), "visible");
  press(kEnter);
  ASSERT_TRUE(eventually([&] { return fs::exists(file); })) << disk_path_of(doc);
  ASSERT_TRUE(wait_for("return document.querySelectorAll('#binder-tree [role=treeitem]').length === 2;") == true);
  EXPECT_NE(focus_state(), "body");
  EXPECT_TRUE(focus_on("#binder-tree"));
  EXPECT_EQ(selected(), doc);

  // Deleted for good from the Trash (the native confirmation, which would hold the driver's key
  // request, answered yes by a stand-in): the file is gone, and the focus is on the Trash's
  // toggle, not lost with the row.
  press(kDelete);
  ASSERT_TRUE(eventually([&] { return !fs::exists(file); }));
  ASSERT_TRUE(tab_to("#trash li[data-ulid] button.danger"));
  driver().execute("window.confirm = () => true;");
  press(kEnter);
  ASSERT_TRUE(wait_for("return document.querySelectorAll('#trash li[data-ulid]').length === 0;") == true);
  EXPECT_TRUE(focus_on("#trash .trash-toggle")) << focus_state();
  EXPECT_EQ(focus_state(), "visible");

  // The last document to the Trash: the empty tree hands the focus to "New document".
  ASSERT_TRUE(tab_to("#binder-tree", true));
  press(kDelete);
  ASSERT_TRUE(wait_for("return document.querySelectorAll('#binder-tree [role=treeitem]').length === 0;") == true);
  EXPECT_TRUE(focus_on("#new-document")) << focus_state();
  EXPECT_EQ(focus_state(), "visible");

  // The interface in Spanish through the settings, and back to English.
  ASSERT_TRUE(tab_to("#open-settings", true));
  press(kEnter);
  ASSERT_TRUE(focus_on("#settings-place"));
  ASSERT_TRUE(tab_to("#locale"));
  for (const char* want : {"es", "en"}) {
    SCOPED_TRACE(want);
    press(std::string(want) == "es" ? kArrowDown : kArrowUp);
    EXPECT_TRUE(eventually([&] { return read_text(fs::path(app->data) / "settings.json").find(std::string("\"ui.locale\": \"") + want + "\"") != std::string::npos; }))
        << read_text(fs::path(app->data) / "settings.json");
    EXPECT_EQ(wait_for("return document.documentElement.lang === arguments[0] ? true : document.documentElement.lang;", kWaitLimit, {want}), true);
    EXPECT_TRUE(focus_on("#locale")) << focus_state();
  }
  press(kEscape);
  ASSERT_TRUE(shown("#settings-place[hidden]"));
  EXPECT_TRUE(focus_on("#open-settings"));

  // Home again: the project is listed, and the focus is on the home screen's controls.
  ASSERT_TRUE(tab_to("#go-home", true));
  press(kEnter);
  ASSERT_TRUE(shown("#home"));
  EXPECT_TRUE(shown("#device-projects [data-root$='Lighthouse.velmora']"));
  EXPECT_TRUE(focus_on("#home")) << focus_state();
  EXPECT_EQ(focus_state(), "visible");
}

}  // namespace
}  // namespace velmora::e2e
