// The writer's safety net through the interface, in the real application: snapshots of a
// document (take, compare, restore with the pending typing kept, delete), backups (back up
// now, restore one as a new project) and project archives (saved from the sheet; one handed
// over by the system, or picked from the home screen, opens into the import flow; a folder that
// is not empty is refused). The native file dialogs are answered with xdotool. One launch with a fresh
// application-data folder; the tests run in order on it. Screenshots go to e2e-artefacts/.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "driving.hpp"

namespace velmora::e2e {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::unique_ptr<AppSession> g_app;
struct Shared {
  fs::path root;      // the project the tests write in
  fs::path document;  // its document
  fs::path restored;  // the project restored from its backup
} g;

// The project's id markers (".velmora-id-<id>" at its top).
std::set<std::string> id_markers(const fs::path& root) {
  std::set<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(root, ec)) {
    if (e.path().filename().string().starts_with(".velmora-id-")) out.insert(e.path().filename().string());
  }
  return out;
}

class SafetyNet : public Driving {
 public:
  static void SetUpTestSuite() { g_app = AppSession::start(VELMORA_PATH); }
  static void TearDownTestSuite() { g_app.reset(); }

 protected:
  WebDriver& driver() override { return *g_app->driver; }
  fs::path data() { return g_app->data; }

  // An archive's import closes its dialog, then opens the new project: the press on Import, and
  // a wait until the page has listed that project's binder, which would otherwise take the screen
  // from what comes next (Home asked for meanwhile gives way to the opened project). The native
  // open's log line comes before the page has the project.
  bool import_and_wait_for_the_open() {
    const std::string listings = "return performance.getEntriesByName('open: binder listing').length;";
    const Json before = driver().execute(listings);
    click("#import-run");
    return eventually([&] { return driver().execute(listings).get<int>() > before.get<int>(); }, 20s);
  }
};

TEST_F(SafetyNet, ASnapshotIsTakenComparedAndRestoredWithThePendingTypingKept) {
  ASSERT_TRUE(create_project("Harbour"));
  g.root = data() / "Projects" / "Harbour.velmora";
  ASSERT_FALSE(open_new_document().empty());
  g.document = g.root / "Untitled.md";
  type(".cm-content", "The grey harbour slept under the fog.");
  ASSERT_TRUE(wait_saved());

  click("#inspector-tab-snapshots");
  // The first save took an automatic snapshot, marked as such.
  ASSERT_TRUE(shown(".snapshot[data-kind=auto]")) << text_of("#snapshots-panel");
  EXPECT_EQ(text_of(".snapshot[data-kind=auto] .snapshot-kind"), "Automatic");
  type("#snapshot-label", "First draft");
  click("#snapshot-take");
  ASSERT_TRUE(wait_for("const n = document.querySelector('.snapshot[data-kind=manual] .snapshot-name');"
                       "return n && n.textContent === 'First draft';") == true)
      << text_of("#snapshots-panel");
  EXPECT_EQ(attribute("#snapshot-label", "value"), "");

  // A new text, saved; then the comparison shows the old words struck and the new ones added.
  set_editor_text("The blue harbour woke under the sun.");
  ASSERT_TRUE(wait_saved());
  click(".snapshot[data-kind=manual] .snapshot-compare");
  ASSERT_TRUE(shown("#snapshot-compare"));
  EXPECT_NE(text_of("#compare-before del").find("grey"), std::string::npos) << text_of("#compare-before");
  EXPECT_NE(text_of("#compare-after ins").find("blue"), std::string::npos) << text_of("#compare-after");
  // Only the bodies: the revision stamps of the front matter are not shown.
  EXPECT_EQ(text_of("#compare-before").find("rev"), std::string::npos) << text_of("#compare-before");
  EXPECT_NE(text_of("#compare-summary").find("3 words added, 3 removed"), std::string::npos) << text_of("#compare-summary");
  screenshot("snapshots-compare");
  click("#compare-inline");
  ASSERT_TRUE(shown("#compare-inline del"));
  screenshot("snapshots-compare-inline");

  // Typing that is not saved yet, then the restore: the typing is saved first and kept in the
  // pre-rollback snapshot.
  click("#snapshot-compare [data-autofocus]");
  ASSERT_TRUE(gone("#snapshot-compare"));
  driver().execute("const v = document.querySelector('.editor-host').editorView;"
                   "v.dispatch({changes: {from: v.state.doc.length, insert: ' Unsaved words.'}});");
  click(".snapshot[data-kind=manual] .snapshot-restore");
  ASSERT_TRUE(shown("#snapshot-confirm"));
  screenshot("snapshots-confirm");
  click("#snapshot-confirm-ok");
  ASSERT_TRUE(wait_for("return document.querySelector('.editor-host').editorView.state.doc.toString()"
                       ".startsWith('The grey harbour slept under the fog.');") == true)
      << editor_text();
  EXPECT_EQ(editor_text().find("blue"), std::string::npos) << editor_text();
  EXPECT_EQ(body_of(read_text(g.document)), "The grey harbour slept under the fog.\n") << read_text(g.document);
  ASSERT_TRUE(shown(".snapshot[data-kind='pre-rollback']")) << text_of("#snapshots-panel");
  Json pre = invoke("get_snapshot_cmd", {{"snapshotId", attribute(".snapshot[data-kind='pre-rollback']", "data-id")}});
  ASSERT_EQ(pre["ok"], true) << pre.dump();
  EXPECT_NE(pre["value"].get<std::string>().find("The blue harbour woke under the sun. Unsaved words."), std::string::npos)
      << pre.dump();
  EXPECT_TRUE(shown("#snapshot-notice"));
  ASSERT_TRUE(wait_saved());
  screenshot("snapshots-panel");

  // Deleting asks first; Cancel keeps it, Delete removes it.
  click(".snapshot[data-kind=manual] .snapshot-delete");
  ASSERT_TRUE(shown("#snapshot-confirm"));
  click("#snapshot-confirm-cancel");
  ASSERT_TRUE(gone("#snapshot-confirm"));
  EXPECT_TRUE(shown(".snapshot[data-kind=manual]"));
  click(".snapshot[data-kind=manual] .snapshot-delete");
  click("#snapshot-confirm-ok");
  EXPECT_TRUE(gone(".snapshot[data-kind=manual]")) << text_of("#snapshots-panel");
}

TEST_F(SafetyNet, ABackupMadeFromThePanelIsRestoredAsANewProject) {
  ASSERT_FALSE(g.root.empty());
  click("#open-backups");
  ASSERT_TRUE(shown("#backups"));
  ASSERT_TRUE(shown("#backups .empty")) << text_of("#backups");
  click("#backup-now");
  ASSERT_TRUE(shown("#backup-list tbody tr")) << text_of("#backups");
  EXPECT_TRUE(shown("#backup-notice"));
  const fs::path folder = text_of("#backup-folder");
  EXPECT_EQ(folder, data() / "Projects" / "Velmora backups" / "Harbour");
  const std::string file = attribute("#backup-list tbody tr", "data-filename");
  EXPECT_TRUE(fs::exists(folder / file)) << folder / file;
  screenshot("backups");

  click("#backup-list tbody tr .restore-backup");
  ASSERT_TRUE(shown("#import-dialog"));
  g.restored = text_of("#import-destination");
  EXPECT_EQ(g.restored.parent_path(), data() / "Projects");
  EXPECT_TRUE(g.restored.filename().string().starts_with("Harbour (backup of ")) << g.restored;
  screenshot("backups-restore");
  click("#import-run");
  ASSERT_TRUE(gone("#import-dialog")) << text_of("#import-error");
  ASSERT_TRUE(shown("[role=treeitem][data-kind=document]"));
  EXPECT_EQ(body_of(read_text(g.restored / "Untitled.md")), "The grey harbour slept under the fog.\n");
  // The original is still here with this machine's cache: the copy got an id of its own.
  ASSERT_EQ(id_markers(g.restored).size(), 1u);
  EXPECT_NE(id_markers(g.restored), id_markers(g.root));
}

TEST_F(SafetyNet, AnArchiveTheSystemHandsOverOpensIntoANewFolderAndNotIntoAFullOne) {
  ASSERT_FALSE(g.root.empty());
  const fs::path archive = data().parent_path() / "Harbour.velm";
  // The open project (the one restored from the backup) saved as an archive from the sheet.
  click("#open-backups");
  click("#save-archive");
  ASSERT_TRUE(answer_file_dialog("Save the project as an archive", archive.string(), Chooser::save));
  ASSERT_TRUE(wait_for("const s = document.getElementById('archive-status'); return s && s.dataset.state === 'done';", 20s) == true)
      << text_of("#archive-status");
  EXPECT_EQ(text_of("#archive-status p"), "Archive saved: " + archive.string());
  ASSERT_TRUE(fs::exists(archive));
  EXPECT_FALSE(fs::exists(fs::path(archive).replace_extension("velm.tmp")));
  click("#backups .close");
  ASSERT_TRUE(gone("#backups"));

  Child second({VELMORA_PATH, archive.string()});
  ASSERT_EQ(second.wait_for(20s), 0) << "the second launch hands its file over and ends";
  ASSERT_TRUE(shown("#import-dialog"));
  EXPECT_EQ(text_of("#import-archive"), archive.string());
  // "Harbour" is taken by the project itself: the next free name is offered.
  EXPECT_EQ(driver().execute("return document.getElementById('import-name').value;"), "Harbour (2)");

  clear("#import-name");
  type("#import-name", "Harbour");
  click("#import-run");
  ASSERT_TRUE(shown("#import-error"));
  EXPECT_EQ(text_of("#import-error"),
            "Destination folder is not empty: " + g.root.string() + ". Choose an empty or new folder.");
  screenshot("archive-import-refused");

  clear("#import-name");
  type("#import-name", "Harbour copy");
  ASSERT_TRUE(import_and_wait_for_the_open()) << text_of("#import-error");
  ASSERT_TRUE(gone("#import-dialog")) << text_of("#import-error");
  const fs::path copy = data() / "Projects" / "Harbour copy.velmora";
  ASSERT_TRUE(shown("[role=treeitem][data-kind=document]"));
  EXPECT_EQ(read_text(copy / "Untitled.md"), read_text(g.restored / "Untitled.md"));
  EXPECT_TRUE(fs::exists(copy / ".velmora" / "snapshots"));  // an archive leaves nothing out
  // The handed-over archive was taken by the import.
  EXPECT_EQ(invoke("take_pending_velm_file"), (Json{{"ok", true}, {"value", nullptr}}));
}

TEST_F(SafetyNet, AnArchiveOpenedFromTheHomeScreenBecomesAProject) {
  const fs::path archive = data().parent_path() / "Harbour.velm";
  ASSERT_TRUE(fs::exists(archive));
  click("#go-home");
  // Home comes once the project has been left (its typing saved first).
  ASSERT_TRUE(shown("#open-archive"));
  click("#open-archive");
  ASSERT_TRUE(answer_file_dialog("Open a project archive", archive.string()));
  ASSERT_TRUE(shown("#import-dialog"));
  EXPECT_EQ(text_of("#import-archive"), archive.string());
  EXPECT_EQ(driver().execute("return document.getElementById('import-name').value;"), "Harbour (2)");
  ASSERT_TRUE(import_and_wait_for_the_open()) << text_of("#import-error");
  ASSERT_TRUE(gone("#import-dialog")) << text_of("#import-error");
  ASSERT_TRUE(shown("[role=treeitem][data-kind=document]"));
  EXPECT_EQ(text_of("#project-name"), "Harbour");
  EXPECT_TRUE(fs::exists(data() / "Projects" / "Harbour (2).velmora" / "Untitled.md"));
}

TEST_F(SafetyNet, TheSafetyNetSpeaksSpanish) {
  set_locale("es");
  ASSERT_TRUE(wait_for("return document.getElementById('open-backups').textContent.includes('Copias de seguridad');") == true);
  click("[role=treeitem][data-kind=document]");
  ASSERT_TRUE(shown("#inspector-tab-snapshots"));
  click("#inspector-tab-snapshots");
  ASSERT_TRUE(shown(".snapshot"));
  EXPECT_EQ(text_of("#snapshot-take"), "Tomar instantánea");
  EXPECT_NE(text_of(".snapshot[data-kind='pre-rollback'] .snapshot-name").find("Antes de restaurar la versión del"), std::string::npos)
      << text_of("#snapshots-panel");
  screenshot("snapshots-panel-es");
  click(".snapshot .snapshot-compare");
  ASSERT_TRUE(shown("#snapshot-compare"));
  screenshot("snapshots-compare-es");
  driver().execute("document.dispatchEvent(new KeyboardEvent('keydown', {key: 'Escape', bubbles: true}));");
  ASSERT_TRUE(gone("#snapshot-compare"));
  click("#open-backups");
  ASSERT_TRUE(shown("#backups"));
  EXPECT_EQ(text_of("#backup-now"), "Hacer copia ahora");
  screenshot("backups-es");
  driver().execute("const s = document.getElementById('theme'); s.value = 'sepia'; s.dispatchEvent(new Event('change', {bubbles: true}));");
  ASSERT_TRUE(wait_for("return document.documentElement.dataset.theme === 'sepia';") == true);
  screenshot("backups-es-sepia");
  driver().execute("const s = document.getElementById('theme'); s.value = 'dark'; s.dispatchEvent(new Event('change', {bubbles: true}));");
  ASSERT_TRUE(wait_for("return document.documentElement.dataset.theme === 'dark';") == true);
  screenshot("backups-es-dark");
}

}  // namespace
}  // namespace velmora::e2e
