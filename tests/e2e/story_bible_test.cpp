// The story bible's panel as the writer uses it in the real application: a new entry renamed
// from the palette and from the keyboard, the file on disk following the title; a new entry's
// and folder's files, and entries duplicated from the row's menu and the palette. One launch; the
// tests run in order on one project.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "suite_app.hpp"

namespace velmora::e2e {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

inline constexpr const char* kHome = "\xEE\x80\x91";  // U+E011

struct Shared {
  fs::path root;
  std::string entry;
} g;

class StoryBible : public SuiteApp<StoryBible> {
 protected:
  std::string focused() {
    return driver().execute("const a = document.activeElement; return a ? a.id || a.tagName : '';").get<std::string>();
  }
  // The palette's command `id`, found by `words` and run with Enter.
  void run_from_palette(const std::string& words, const std::string& id) {
    press("k", {kCtrl});
    ASSERT_TRUE(shown("#palette-input"));
    type("#palette-input", words);
    ASSERT_EQ(wait_for("const a = document.querySelector('#palette-list li.active'); return a && a.dataset.id === arguments[0] ? true : a && a.dataset.id;",
                       kWaitLimit, {id}),
              true);
    press(kEnter);
  }
};

TEST_F(StoryBible, ANewEntryRenamedFromThePaletteAndWithF2TakesItsFileAlong) {
  type("#new-project-name", "Harbour");
  click("#new-project-create");
  ASSERT_TRUE(shown("#project-name", 15s));
  g.root = fs::path(app->data) / "Projects" / "Harbour.velmora";
  click("#bible-new-entry");
  Json entry = wait_for("const r = document.querySelector('#bible-tree [role=treeitem][data-kind=document]'); return r ? r.dataset.ulid : null;");
  ASSERT_TRUE(entry.is_string()) << text_of(".toasts");
  g.entry = entry.get<std::string>();
  ASSERT_TRUE(fs::is_regular_file(g.root / "StoryBible" / "Untitled entry.md"));
  const std::string row = "#bible-" + g.entry;
  click(row);
  ASSERT_TRUE(wait_for("return document.getElementById('editor').dataset.ulid === arguments[0];", kWaitLimit, {g.entry}) == true);

  // The palette's Rename on the entry chosen in the story bible: a field in its row.
  run_from_palette("Rename", "binder.rename");
  ASSERT_TRUE(shown(row + " input")) << text_of("#story-bible");
  ASSERT_TRUE(eventually([&] { return focused() == "bible-rename-field"; })) << focused();
  // The field holds the title selected, so typing replaces it.
  type(row + " input", std::string("Captain Mora") + kEnter);
  ASSERT_TRUE(eventually([] { return fs::is_regular_file(g.root / "StoryBible" / "Captain Mora.md"); })) << text_of(".toasts");
  EXPECT_FALSE(fs::exists(g.root / "StoryBible" / "Untitled entry.md"));
  EXPECT_TRUE(gone(row + " input"));
  // The row takes the new title from the rename's reply, which may come after the file moved.
  EXPECT_TRUE(eventually([&] { return text_of(row + " .title") == "Captain Mora"; })) << text_of(row + " .title");
  EXPECT_TRUE(eventually([&] { return focused() == "bible-tree"; })) << focused();

  // F2 in the story bible's tree; Escape leaves the title as it was and the tree keeps the keys.
  press(kF2);
  ASSERT_TRUE(eventually([&] { return focused() == "bible-rename-field"; })) << focused();
  press(kEscape);
  EXPECT_TRUE(gone(row + " input"));
  EXPECT_TRUE(eventually([&] { return focused() == "bible-tree"; })) << focused();
  EXPECT_EQ(text_of(row + " .title"), "Captain Mora");
  EXPECT_TRUE(fs::is_regular_file(g.root / "StoryBible" / "Captain Mora.md"));
  press(kF2);
  ASSERT_TRUE(eventually([&] { return focused() == "bible-rename-field"; })) << focused();
  type(row + " input", std::string("Harbour master") + kEnter);
  ASSERT_TRUE(eventually([] { return fs::is_regular_file(g.root / "StoryBible" / "Harbour master.md"); })) << text_of(".toasts");
  EXPECT_FALSE(fs::exists(g.root / "StoryBible" / "Captain Mora.md"));
  // The entry stays open in the editor at its new path.
  EXPECT_TRUE(wait_for("return document.getElementById('editor').dataset.ulid === arguments[0];", kWaitLimit, {g.entry}) == true);
  EXPECT_EQ(text_of(".toasts"), "");
  screenshot("story-bible-renamed");
}

// An entry's own front matter (its kind, tags, craft fields, relationships, keys of the
// writer's) comes through typing in its body unchanged: the file read after the save holds the
// same values, of the same kinds.
TEST_F(StoryBible, AnEntrysFrontMatterSurvivesAnEditOfItsBody) {
  ASSERT_FALSE(g.entry.empty());
  const Json before_ids = driver().execute("return [...document.querySelectorAll('#bible-tree [role=treeitem]')].map((r) => r.dataset.ulid);");
  click("#bible-new-entry");
  Json made = wait_for("const r = [...document.querySelectorAll('#bible-tree [role=treeitem][data-kind=document]')].find((x) => !arguments[0].includes(x.dataset.ulid));"
                       "return r ? r.dataset.ulid : null;",
                       kWaitLimit, {before_ids});
  ASSERT_TRUE(made.is_string()) << text_of(".toasts");
  const std::string ulid = made.get<std::string>();
  const std::string path = disk_path_of(ulid);
  const fs::path file = g.root / path;
  ASSERT_TRUE(path.starts_with("StoryBible/") && fs::is_regular_file(file)) << path;
  write_text(file,
             "---\n"
             "id: " + ulid + "\n"
             "title: Untitled entry\n"
             "keywords:\n  - lamp\n"
             "type: character\n"
             "tags:\n  - sailor\n  - \"007\"\n"
             "role: \"true\"\n"
             "age: 42\n"
             "height: 1.5\n"
             "born: \"1990-05-01\"\n"
             "aliases: []\n"
             "craft:\n  goal: keep the lamp lit\n  flaw: ~\n"
             "relationships:\n"
             "  - target: \"<!--wl:" + g.entry + "|Harbour master-->\"\n"
             "    type: sibling\n"
             "    forwardLabel: older sister of\n"
             "    reverseLabel: younger brother of\n"
             "---\n"
             "Orla keeps the lamp.\n");
  const Json before = invoke("read_document_cmd", {{"path", path}});
  ASSERT_EQ(before["ok"], true) << before.dump();
  ASSERT_EQ(before["value"]["extra"]["tags"], Json::array({"sailor", "007"})) << before.dump();

  click("#bible-" + ulid);
  ASSERT_TRUE(wait_for("return document.getElementById('editor').dataset.ulid === arguments[0] && "
                       "document.querySelector('.editor-host').editorView.state.doc.toString().startsWith('Orla');",
                       kWaitLimit, {ulid}) == true)
      << editor_text();
  driver().execute("const v = document.querySelector('.editor-host').editorView; const n = v.state.doc.length;"
                   "v.dispatch({changes: {from: n, insert: 'At dusk she lit it.\\n'}});");
  ASSERT_TRUE(eventually([&] { return read_text(file).find("At dusk she lit it.") != std::string::npos; })) << text_of(".toasts");
  ASSERT_TRUE(wait_saved());
  const Json after = invoke("read_document_cmd", {{"path", path}});
  ASSERT_EQ(after["ok"], true) << after.dump();
  for (const char* key : {"title", "keywords", "extra"}) EXPECT_EQ(after["value"][key], before["value"][key]) << key << "\n" << read_text(file);
  EXPECT_EQ(body_of(read_text(file)), "Orla keeps the lamp.\nAt dusk she lit it.\n");
  EXPECT_EQ(text_of(".toasts"), "");
}

// A row's context menu closed with Escape gives the keys back to the tree it was opened on.
TEST_F(StoryBible, EscapeOnARowsMenuReturnsTheFocusToTheTree) {
  ASSERT_FALSE(g.entry.empty());
  driver().execute("const r = document.getElementById('bible-' + arguments[0]); const b = r.getBoundingClientRect();"
                   "r.dispatchEvent(new MouseEvent('contextmenu', {bubbles: true, cancelable: true, button: 2, clientX: b.left + 10, clientY: b.top + 5}));",
                   Json::array({g.entry}));
  ASSERT_TRUE(shown("#bible-import-here"));
  EXPECT_TRUE(eventually([&] { return focused() == "bible-import-here"; })) << focused();
  press(kEscape);
  EXPECT_TRUE(gone("#bible-import-here"));
  EXPECT_TRUE(eventually([&] { return focused() == "bible-tree"; })) << focused();
  EXPECT_EQ(attribute(".project-screen", "data-selected"), g.entry);
}

// The tree's keys for an entry chosen in it: Ctrl+Down and Ctrl+Up move it past its sibling (as
// in the manuscript's tree, the order kept by the project), and the context-menu key and
// Shift+F10 open its menu with the focus in it, Escape giving the focus back to the tree and Tab
// leaving the menu closed.
TEST_F(StoryBible, TheTreesKeysMoveAnEntryAndOpenItsMenu) {
  ASSERT_FALSE(g.entry.empty());
  const auto rows = [&] { return driver().execute("return [...document.querySelectorAll('#bible-tree [role=treeitem]')].map((r) => r.dataset.ulid);"); };
  // The order the project keeps, as a fresh listing gives it.
  const auto listed = [&](const Json& a, const Json& b) {
    const Json all = invoke("list_binder")["value"];
    int at_a = -1, at_b = -1;
    for (const Json& n : all) {
      if (n["ulid"] == a) at_a = n["order"].get<int>();
      if (n["ulid"] == b) at_b = n["order"].get<int>();
    }
    return at_a >= 0 && at_b >= 0 && at_a < at_b;
  };
  const Json before = rows();
  ASSERT_EQ(before.size(), 2u) << before.dump();
  ASSERT_EQ(before[0], g.entry);
  click("#bible-" + g.entry);
  ASSERT_TRUE(wait_for("return document.getElementById('editor').dataset.ulid === arguments[0];", kWaitLimit, {g.entry}) == true);
  driver().execute("document.getElementById('bible-tree').focus();");

  press(kArrowDown, {kCtrl});
  EXPECT_TRUE(eventually([&] { return rows() == Json::array({before[1], before[0]}); })) << rows().dump() << text_of(".toasts");
  EXPECT_TRUE(eventually([&] { return listed(before[1], before[0]); }));
  EXPECT_EQ(attribute(".project-screen", "data-selected"), g.entry);
  EXPECT_EQ(focused(), "bible-tree");
  // Past the end nothing moves; Ctrl+Up takes it back.
  press(kArrowDown, {kCtrl});
  next_frames();
  EXPECT_EQ(rows(), Json::array({before[1], before[0]}));
  press(kArrowUp, {kCtrl});
  EXPECT_TRUE(eventually([&] { return rows() == before; })) << rows().dump();
  EXPECT_TRUE(eventually([&] { return listed(before[0], before[1]); }));
  EXPECT_EQ(attribute(".project-screen", "data-selected"), g.entry);
  EXPECT_EQ(focused(), "bible-tree");
  EXPECT_TRUE(fs::is_regular_file(g.root / "StoryBible" / "Harbour master.md"));

  struct Case {
    const char* name;
    std::function<void()> keys;
  };
  for (const Case& c : {Case{"Shift+F10", [&] { press(kF10, {kShift}); }},
                        Case{"the context-menu key", [&] {
                               std::string main = run("xdotool search --onlyvisible --name '^Velmora$' | head -1");
                               ASSERT_FALSE(main.empty());
                               run("xdotool windowfocus --sync " + main + " key --clearmodifiers Menu");
                             }}}) {
    SCOPED_TRACE(c.name);
    driver().execute("document.getElementById('bible-tree').focus();");
    c.keys();
    ASSERT_TRUE(shown("#bible-import-here", 5s));
    EXPECT_TRUE(eventually([&] { return focused() == "bible-import-here"; })) << focused();
    press(kEscape);
    EXPECT_TRUE(gone("#bible-import-here"));
    EXPECT_TRUE(eventually([&] { return focused() == "bible-tree"; })) << focused();
    EXPECT_EQ(attribute(".project-screen", "data-selected"), g.entry);
  }
  // Shift+Tab takes the focus out of the menu, and the menu goes with it: a later Escape
  // elsewhere would otherwise take the focus back to the tree.
  driver().execute("document.getElementById('bible-tree').focus();");
  press(kF10, {kShift});
  ASSERT_TRUE(eventually([&] { return focused() == "bible-import-here"; })) << focused();
  press(kTab, {kShift});
  EXPECT_TRUE(gone("#bible-import-here", 5s));
  EXPECT_NE(focused(), "bible-import-here");
  // The entry the test before left open is shown again, as the test after expects.
  click("#bible-" + before[1].get<std::string>());
  EXPECT_TRUE(wait_for("return document.getElementById('editor').dataset.ulid === arguments[0];", kWaitLimit, Json::array({before[1]})) == true);
}

// Delete in the story bible's tree moves the chosen entry to the Trash, as the palette says of
// the tree; the row beside it is chosen and the tree keeps the focus.
TEST_F(StoryBible, DeleteInTheTreeTrashesTheEntryAndTheTreeKeepsTheFocus) {
  ASSERT_FALSE(g.entry.empty());
  Json last = driver().execute("const r = [...document.querySelectorAll('#bible-tree [role=treeitem]')].pop(); return r ? r.dataset.ulid : null;");
  ASSERT_TRUE(last.is_string());
  ASSERT_NE(last, g.entry);
  const fs::path file = g.root / disk_path_of(last.get<std::string>());
  ASSERT_TRUE(fs::is_regular_file(file)) << file;
  click("#bible-" + last.get<std::string>());
  press(kDelete);
  ASSERT_TRUE(eventually([&] { return !fs::exists(file); })) << text_of(".toasts");
  EXPECT_TRUE(gone("#bible-" + last.get<std::string>()));
  bool in_trash = false;
  for (const auto& e : fs::recursive_directory_iterator(g.root / "Trash")) in_trash = in_trash || e.path().filename() == file.filename();
  EXPECT_TRUE(in_trash);
  EXPECT_TRUE(eventually([&] { return attribute(".project-screen", "data-selected") == g.entry; }));
  EXPECT_TRUE(eventually([&] { return focused() == "bible-tree"; })) << focused();
  EXPECT_TRUE(fs::is_regular_file(g.root / "StoryBible" / "Harbour master.md"));
}

// "+" makes an entry whose file says what it is before anything is saved; a new folder has its
// .folder.json; Duplicate in a row's menu and in the palette copies an entry beside it.
TEST_F(StoryBible, NewEntriesAndFoldersHaveTheirFilesAndEntriesDuplicate) {
  ASSERT_FALSE(g.entry.empty());
  const auto rows = [&] { return driver().execute("return [...document.querySelectorAll('#bible-tree [role=treeitem]')].map((r) => r.dataset.ulid);"); };
  const auto new_row = [&](const Json& before, const char* kind) {
    return wait_for("const r = [...document.querySelectorAll('#bible-tree [role=treeitem]')].find((x) => x.dataset.kind === arguments[1] && !arguments[0].includes(x.dataset.ulid));"
                    "return r ? r.dataset.ulid : null;",
                    kWaitLimit, {before, kind});
  };
  click("#bible-" + g.entry);
  Json before = rows();
  click("#bible-new-entry");
  Json made = new_row(before, "document");
  ASSERT_TRUE(made.is_string()) << text_of(".toasts");
  const fs::path entry = g.root / disk_path_of(made.get<std::string>());
  EXPECT_EQ(entry, g.root / "StoryBible" / "Untitled entry.md");
  const std::string text = read_text(entry);
  EXPECT_NE(text.find("\ntype: \"note\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nid: " + made.get<std::string>() + "\n"), std::string::npos) << text;

  // The row's menu, then the palette, on the entry "Harbour master".
  click("#bible-" + g.entry);
  driver().execute("const r = document.getElementById('bible-' + arguments[0]); const b = r.getBoundingClientRect();"
                   "r.dispatchEvent(new MouseEvent('contextmenu', {bubbles: true, cancelable: true, button: 2, clientX: b.left + 10, clientY: b.top + 5}));",
                   Json::array({g.entry}));
  ASSERT_TRUE(shown("#bible-duplicate-here"));
  click("#bible-duplicate-here");
  const fs::path copy = g.root / "StoryBible" / "Harbour master Copy.md";
  ASSERT_TRUE(eventually([&] { return fs::is_regular_file(copy); })) << text_of(".toasts");
  EXPECT_NE(read_text(copy).find("\ntype: \"note\"\n"), std::string::npos) << read_text(copy);
  EXPECT_NE(read_text(copy).find("\ntitle: \"Harbour master Copy\"\n"), std::string::npos) << read_text(copy);
  // The copy is chosen once the tree has been listed again; a click before would be undone by it.
  EXPECT_TRUE(eventually([&] { return disk_path_of(attribute(".project-screen", "data-selected")) == "StoryBible/Harbour master Copy.md"; }));
  click("#bible-" + g.entry);
  run_from_palette("Duplicate", "binder.duplicate");
  ASSERT_TRUE(eventually([&] { return fs::is_regular_file(g.root / "StoryBible" / "Harbour master Copy 2.md"); })) << text_of(".toasts");
  EXPECT_TRUE(eventually([&] { return disk_path_of(attribute(".project-screen", "data-selected")) == "StoryBible/Harbour master Copy 2.md"; }));

  before = rows();
  click("#bible-new-folder");
  Json folder = new_row(before, "folder");
  ASSERT_TRUE(folder.is_string()) << text_of(".toasts");
  EXPECT_EQ(disk_path_of(folder.get<std::string>()), "StoryBible/New folder");
  const std::string meta = read_text(g.root / "StoryBible" / "New folder" / ".folder.json");
  EXPECT_NE(meta.find(folder.get<std::string>()), std::string::npos) << meta;
  EXPECT_EQ(text_of(".toasts"), "");
  screenshot("story-bible-duplicated");
}

// The row's menu is a menu for the keys too: Up and Down go from item to item, round at the
// ends, Home and End to the first and the last; Escape gives the focus back to the tree.
TEST_F(StoryBible, TheRowsMenuGoesFromItemToItemWithTheArrowKeys) {
  ASSERT_FALSE(g.entry.empty());
  click("#bible-" + g.entry);
  driver().execute("document.getElementById('bible-tree').focus();");
  press(kF10, {kShift});
  ASSERT_TRUE(eventually([&] { return focused() == "bible-import-here"; })) << focused();
  struct Step {
    const char* name;
    const char* key;
    const char* to;
  };
  for (const Step& s : {Step{"Down", kArrowDown, "bible-duplicate-here"}, Step{"Down at the end", kArrowDown, "bible-import-here"},
                        Step{"Up at the start", kArrowUp, "bible-duplicate-here"}, Step{"Home", kHome, "bible-import-here"},
                        Step{"End", kEnd, "bible-duplicate-here"}}) {
    press(s.key);
    EXPECT_TRUE(eventually([&] { return focused() == s.to; }, 3s)) << s.name << ": " << focused();
  }
  EXPECT_TRUE(shown(".sb-menu[role=menu]"));
  press(kEscape);
  EXPECT_TRUE(gone(".sb-menu"));
  EXPECT_TRUE(eventually([&] { return focused() == "bible-tree"; })) << focused();
  EXPECT_EQ(attribute(".project-screen", "data-selected"), g.entry);
}

// A long story bible draws only the rows in view; the keys still reach every row,
// and act on the chosen one after it has been scrolled out of view. Last: it fills the project.
TEST_F(StoryBible, ALongStoryBibleDrawsOnlyTheRowsInViewAndTheKeysReachEveryRow) {
  ASSERT_FALSE(g.entry.empty());
  // Made through the story bible's own command, fifty at a time; "+" then lists the tree again.
  // Five hundred rows show it as well as two thousand would, in a fourth of the time.
  constexpr int kEntries = 500;
  driver().execute(
      "const n = arguments[0]; window.__made = 0; (async () => { for (let i = 0; i < n; i += 50) {"
      "  await Promise.all([...Array(50).keys()].map((k) => window.__VELMORA__.invoke('create_story_entry_cmd',"
      "    {args: {entryType: 'note', title: 'Crowd ' + String(i + k).padStart(4, '0'), parentPath: 'StoryBible'}})));"
      "  window.__made = i + 50; } })().catch((e) => (window.__made = JSON.stringify(e)));",
      Json::array({kEntries}));
  const auto made = [&] { return driver().execute("return window.__made;"); };
  ASSERT_TRUE(eventually([&] { return !made().is_number_integer() || made() == kEntries; }, 120s));
  ASSERT_EQ(made(), kEntries);
  click("#bible-" + g.entry);
  ASSERT_TRUE(eventually([&] { return attribute(".project-screen", "data-selected") == g.entry; }));
  click("#bible-new-entry");
  // The tree listed again whole: the entry "+" made is chosen once the listing holding it is
  // shown (rows the crowd's own events add may come before it, and the listing after them).
  ASSERT_TRUE(eventually([&] {
    return attribute(".project-screen", "data-selected") != g.entry &&
           driver().execute("return document.getElementById('bible-tree').offsetHeight;").get<int>() >= kEntries * 26;
  })) << text_of(".toasts");
  const auto drawn = [&] { return driver().execute("return document.querySelectorAll('#bible-tree [role=treeitem]').length;").get<int>(); };
  const auto count = [&] { return driver().execute("const t = document.getElementById('bible-tree'); return Math.round(t.offsetHeight / 26);").get<int>(); };
  EXPECT_LT(drawn(), 100);
  // The chosen row's place in the tree, once it is drawn whole in view and the tree names it.
  const auto chosen = [&] {
    return driver().execute(
        "const t = document.getElementById('bible-tree'); const sel = document.querySelector('.project-screen').dataset.selected;"
        "const r = document.getElementById('bible-' + sel); if (!r) return 'not drawn';"
        "const a = r.getBoundingClientRect(), b = t.parentElement.getBoundingClientRect();"
        "if (a.top < b.top - 1 || a.bottom > b.bottom + 1) return 'out of view';"
        "if (t.getAttribute('aria-activedescendant') !== r.id) return 'not the active row';"
        "return Math.round(r.offsetTop / r.offsetHeight);");
  };
  // The chosen row scrolled out of view (as the wheel would) and no longer drawn.
  // A listing still on its way that moves the chosen row brings it back into view, as it should:
  // the tree is scrolled again until the row stays away.
  const auto scroll_away = [&](int to) {
    EXPECT_TRUE(eventually([&] {
      driver().execute("document.getElementById('bible-tree').parentElement.scrollTop = arguments[0];", Json::array({to}));
      next_frames();
      return chosen() == "not drawn";
    })) << chosen().dump();
  };
  driver().execute("document.getElementById('bible-tree').focus();");
  press(kEnd);
  EXPECT_TRUE(eventually([&] { return chosen() == count() - 1; })) << chosen().dump();
  EXPECT_LT(drawn(), 100);

  scroll_away(0);
  press(kArrowUp);
  EXPECT_TRUE(eventually([&] { return chosen() == count() - 2; })) << chosen().dump();
  press(kEnd);
  ASSERT_TRUE(eventually([&] { return chosen() == count() - 1; })) << chosen().dump();
  const std::string last = attribute(".project-screen", "data-selected");

  scroll_away(0);
  press(kF2);
  EXPECT_TRUE(eventually([&] { return focused() == "bible-rename-field"; })) << focused();
  press(kEscape);
  EXPECT_TRUE(eventually([&] { return focused() == "bible-tree"; })) << focused();

  // The menu opens below the row, brought back into view.
  scroll_away(0);
  press(kF10, {kShift});
  ASSERT_TRUE(eventually([&] { return focused() == "bible-import-here"; })) << focused();
  EXPECT_EQ(chosen(), count() - 1);
  EXPECT_EQ(driver().execute("const m = document.querySelector('.sb-menu').getBoundingClientRect();"
                             "const r = document.getElementById('bible-' + arguments[0]).getBoundingClientRect();"
                             "return Math.abs(m.top - r.bottom) <= 2;",
                             Json::array({last})),
            true);
  press(kEscape);
  EXPECT_TRUE(eventually([&] { return focused() == "bible-tree"; })) << focused();

  scroll_away(0);
  press(kEnter);
  EXPECT_TRUE(wait_for("return document.getElementById('editor').dataset.ulid === arguments[0];", kWaitLimit, Json::array({last})) == true);
  driver().execute("document.getElementById('bible-tree').focus();");

  // Delete on the last row, out of view: the row before it is chosen, in view, the tree focused.
  const fs::path file = g.root / disk_path_of(last);
  scroll_away(0);
  press(kDelete);
  ASSERT_TRUE(eventually([&] { return !fs::exists(file); })) << text_of(".toasts");
  EXPECT_TRUE(eventually([&] { return chosen() == count() - 1 && attribute(".project-screen", "data-selected") != last; })) << chosen().dump();
  EXPECT_TRUE(eventually([&] { return focused() == "bible-tree"; })) << focused();

  press(kHome);
  EXPECT_TRUE(eventually([&] { return chosen() == 0; })) << chosen().dump();
  EXPECT_LT(drawn(), 100);
  EXPECT_EQ(text_of(".toasts"), "");
  screenshot("story-bible-long");
}

}  // namespace
}  // namespace velmora::e2e
