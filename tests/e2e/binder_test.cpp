// The binder as the writer uses it in the real application: a document with a comment
// duplicated (the copy's anchor leads to its comment), and nodes dragged in the tree (a drag
// that ended elsewhere moves nothing later). One launch; the tests run in order on one project.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

#include "suite_app.hpp"

namespace velmora::e2e {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

struct Shared {
  fs::path root;
  std::string doc;
} g;

class Binder : public SuiteApp<Binder> {
 protected:
  std::string selected() { return attribute(".project-screen", "data-selected"); }
  // A drag event on the row of `ulid`, at the middle of the row (inside a folder).
  void drag_event(const std::string& type, const std::string& ulid) {
    driver().execute(
        "const row = document.getElementById('node-' + arguments[1]); const r = row.getBoundingClientRect();"
        "row.dispatchEvent(new MouseEvent(arguments[0], {bubbles: true, cancelable: true,"
        " clientX: r.left + 10, clientY: r.top + r.height / 2}));",
        {type, ulid});
  }
};

TEST_F(Binder, ADuplicatedDocumentKeepsTheCommentsOfItsAnchors) {
  ASSERT_TRUE(create_project("Harbour"));
  g.root = fs::path(app->data) / "Projects" / "Harbour.velmora";
  g.doc = open_new_document();
  ASSERT_FALSE(g.doc.empty());
  set_editor_text("At dusk the keeper lit the lamp.");
  ASSERT_TRUE(wait_saved());
  driver().execute(
      "const v = document.querySelector('.editor-host').editorView; const at = v.state.doc.toString().indexOf('lit the lamp');"
      "v.dispatch({selection: {anchor: at, head: at + 'lit the lamp'.length}});");
  chord(".cm-content", {kCtrl, kShift}, "M");
  ASSERT_TRUE(shown("#comment-text")) << text_of(".toasts");
  type("#comment-text", "Too late?");
  click("#comment-save");
  ASSERT_TRUE(shown("#comments .thread")) << text_of(".toasts");
  const std::string id = attribute("#comments .thread", "data-comment");
  ASSERT_FALSE(id.empty());
  const std::string anchor = "<!--c:" + id + "-->lit the lamp<!--/c:" + id + "-->";
  ASSERT_TRUE(eventually([&] { return read_text(g.root / disk_path_of(g.doc)).find(anchor) != std::string::npos; }));

  click("#node-" + g.doc + " .row-actions button[aria-label=Duplicate]");
  const Json copy = wait_for("const s = document.querySelector('.project-screen').dataset.selected;"
                             "return s && s !== arguments[0] ? s : null;",
                             kWaitLimit, {g.doc});
  ASSERT_TRUE(copy.is_string()) << text_of(".toasts");
  const std::string copy_ulid = copy.get<std::string>();
  // The button left with the selection; the tree holds the focus, not the page.
  EXPECT_TRUE(wait_for("return document.activeElement && document.activeElement.id === 'binder-tree';") == true)
      << driver().execute("return document.activeElement && document.activeElement.outerHTML.slice(0, 100);").dump();
  EXPECT_NE(body_of(read_text(g.root / disk_path_of(copy_ulid))).find(anchor), std::string::npos);

  // The copy open: its anchor has its comment, which the panel lists.
  click("#node-" + copy_ulid);
  ASSERT_TRUE(wait_for("return document.getElementById('editor').dataset.ulid === arguments[0];", kWaitLimit, {copy_ulid}) == true);
  EXPECT_TRUE(wait_for("return !!document.querySelector('#comments .thread[data-comment=\"' + arguments[0] + '\"]');",
                       kWaitLimit, {id}) == true)
      << text_of("#comments");
  next_frames();
  std::this_thread::sleep_for(1500ms);  // the orphan check runs a moment after the text is shown
  EXPECT_EQ(text_of(".toasts"), "");
  screenshot("binder-duplicate-comments");
}

// A node dragged and let go outside the tree, then something else (text from the editor)
// dropped on a folder: the node stays where it is. A drag that ends on the folder moves it.
TEST_F(Binder, ADragThatEndedElsewhereMovesNothingLater) {
  ASSERT_FALSE(g.doc.empty());
  const std::string before = disk_path_of(g.doc);
  click("#new-folder");
  const Json folder = wait_for("const r = document.querySelector('[role=treeitem][data-kind=folder]'); return r ? r.dataset.ulid : null;");
  ASSERT_TRUE(folder.is_string()) << text_of(".toasts");
  const std::string f = folder.get<std::string>();

  // Over the folder, then let go outside the tree: the drop line goes with the drag.
  drag_event("dragstart", g.doc);
  drag_event("dragover", f);
  ASSERT_TRUE(shown("#node-" + f + ".drop-inside"));
  drag_event("dragend", g.doc);
  EXPECT_TRUE(gone(".tree-row.drop-inside, .tree-row.drop-before, .tree-row.drop-after"));
  drag_event("dragover", f);
  drag_event("drop", f);
  std::this_thread::sleep_for(1000ms);
  EXPECT_EQ(disk_path_of(g.doc), before);
  EXPECT_TRUE(fs::exists(g.root / before));

  drag_event("dragstart", g.doc);
  drag_event("dragover", f);
  drag_event("drop", f);
  ASSERT_TRUE(eventually([&] { return disk_path_of(g.doc).starts_with(disk_path_of(f) + "/"); })) << text_of(".toasts");
  EXPECT_TRUE(fs::exists(g.root / disk_path_of(g.doc)));
}

// The row's Trash button: the document goes, the focus stays in the tree, and with the last
// document gone it goes to "New document".
TEST_F(Binder, TheTrashButtonLeavesTheFocusInTheBinder) {
  ASSERT_FALSE(g.doc.empty());
  // The document in the folder and its copy; the folder stays for last.
  const Json copies = driver().execute("return [...document.querySelectorAll('#binder-tree [role=treeitem][data-kind=document]')]"
                                       ".map((r) => r.dataset.ulid).filter((u) => u !== arguments[0]);", {g.doc});
  ASSERT_EQ(copies.size(), 1u) << copies.dump();
  auto focus = [&] { return driver().execute("return document.activeElement ? document.activeElement.id : '';").get<std::string>(); };
  for (const std::string& ulid : {g.doc, copies[0].get<std::string>()}) {
    const fs::path file = g.root / disk_path_of(ulid);
    click("#node-" + ulid);
    ASSERT_TRUE(wait_for("return document.getElementById('editor').dataset.ulid === arguments[0];", kWaitLimit, {ulid}) == true);
    click("#node-" + ulid + " .row-actions button[aria-label='Move to Trash']");
    ASSERT_TRUE(eventually([&] { return !fs::exists(file); })) << text_of(".toasts");
    ASSERT_TRUE(gone("#node-" + ulid));
    EXPECT_TRUE(eventually([&] { return focus() == "binder-tree"; })) << focus();
  }
  ASSERT_TRUE(wait_for("return document.querySelectorAll('#binder-tree [role=treeitem]').length === 1;") == true);
  const std::string last = driver().execute("return document.querySelector('#binder-tree [role=treeitem]').dataset.ulid;").get<std::string>();
  click("#node-" + last);
  click("#node-" + last + " .row-actions button[aria-label='Move to Trash']");
  ASSERT_TRUE(gone("#node-" + last));
  EXPECT_TRUE(eventually([&] { return focus() == "new-document"; })) << focus();
}

// Duplicate without a mouse: the palette runs it on the node chosen in the tree.
TEST_F(Binder, ThePaletteDuplicatesTheChosenNode) {
  const std::string doc = open_new_document();
  ASSERT_FALSE(doc.empty());
  const std::string documents = "return document.querySelectorAll('#binder-tree [role=treeitem][data-kind=document]').length;";
  ASSERT_EQ(driver().execute(documents), 1);
  click("#node-" + doc);
  press("k", {kCtrl});
  ASSERT_TRUE(shown("#palette-input"));
  type("#palette-input", "Duplicate");
  ASSERT_EQ(wait_for("const a = document.querySelector('#palette-list li.active'); return a && a.dataset.id === 'binder.duplicate' ? true : a && a.dataset.id;"),
            true);
  press(kEnter);
  ASSERT_TRUE(wait_for("return document.querySelectorAll('#binder-tree [role=treeitem][data-kind=document]').length === 2;") == true)
      << text_of(".toasts");
  EXPECT_NE(selected(), doc);
}

// A long binder draws only the rows in view: F2 on the chosen row after the wheel scrolled it
// away brings it back with its field, which takes the keys.
TEST_F(Binder, F2OnAChosenRowScrolledOutOfViewRenamesIt) {
  constexpr int kDocuments = 150;
  driver().execute(
      "const n = arguments[0]; window.__made = 0; (async () => { for (let i = 0; i < n; i += 50) {"
      "  await Promise.all([...Array(50).keys()].map((k) => window.__VELMORA__.invoke('create_node',"
      "    {args: {parent_ulid: null, kind: 'document', title: 'Crowd ' + String(i + k).padStart(4, '0')}})));"
      "  window.__made = i + 50; } })().catch((e) => (window.__made = JSON.stringify(e)));",
      Json::array({kDocuments}));
  const auto made = [&] { return driver().execute("return window.__made;"); };
  ASSERT_TRUE(eventually([&] { return !made().is_number_integer() || made() == kDocuments; }, 120s));
  ASSERT_EQ(made(), kDocuments);
  // Opened again from Home, the binder lists them all.
  click("#go-home");
  ASSERT_TRUE(shown("#device-projects [data-root$='Harbour.velmora']"));
  click("#device-projects [data-root$='Harbour.velmora']");
  ASSERT_TRUE(eventually([&] { return driver().execute("const t = document.getElementById('binder-tree'); return t ? t.offsetHeight : 0;").get<int>() >= kDocuments * 28; }))
      << text_of(".toasts");
  auto focus = [&] { return driver().execute("return document.activeElement ? document.activeElement.id : '';").get<std::string>(); };
  driver().execute("document.getElementById('binder-tree').focus();");
  press(kEnd);
  const std::string last = driver().execute(
      "const rows = [...document.querySelectorAll('#binder-tree [role=treeitem]')]; return rows[rows.length - 1].dataset.ulid;").get<std::string>();
  ASSERT_TRUE(eventually([&] { return selected() == last; })) << selected();
  driver().execute("document.getElementById('binder-tree').parentElement.scrollTop = 0;");
  next_frames();
  ASSERT_TRUE(gone("#node-" + last));
  press(kF2);
  ASSERT_TRUE(eventually([&] { return focus() == "rename-field"; })) << focus();
  press("a", {kCtrl});
  driver().command("POST", "/element/" + element("#rename-field") + "/value", {{"text", "The last one"}});
  press(kEnter);
  EXPECT_TRUE(eventually([&] { return fs::exists(g.root / "The last one.md"); })) << text_of(".toasts");
  EXPECT_TRUE(eventually([&] { return focus() == "binder-tree"; })) << focus();
}

}  // namespace
}  // namespace velmora::e2e
