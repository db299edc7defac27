// The open document renamed or moved by another program (a file manager, mv, a sync client):
// the writer's typing afterwards lands in the file under its new name, the old name never comes
// back, and the project keeps one file per document id. In the main window, then in a popup,
// which is found, focused and typed into through X11 (xdotool) while WebDriver drives the main
// window. One launch with a fresh application-data folder; the tests run in order on it.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "suite_app.hpp"

namespace velmora::e2e {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class OutsideRename : public SuiteApp<OutsideRename> {
 protected:
  static fs::path root() { return fs::path(app->data) / "Projects" / "Drift.velmora"; }

  // The Markdown files of the project (outside the trash) whose front matter names `ulid`.
  std::vector<std::string> files_with_id(const std::string& ulid) {
    std::vector<std::string> found;
    for (auto it = fs::recursive_directory_iterator(root()); it != fs::recursive_directory_iterator(); ++it) {
      const std::string name = it->path().filename().string();
      if (it->is_directory() && (name == "Trash" || name.starts_with("."))) {
        it.disable_recursion_pending();
        continue;
      }
      if (it->is_regular_file() && it->path().extension() == ".md" && read_text(it->path()).find("id: " + ulid) != std::string::npos) {
        found.push_back(fs::relative(it->path(), root()).generic_string());
      }
    }
    return found;
  }

  bool row_titled(const std::string& ulid, const std::string& title) {
    return wait_for("const r = document.querySelector(\"[role=treeitem][data-ulid='\" + arguments[0] + \"'] .title\");"
                    "return !!r && r.textContent === arguments[1];",
                    10s, {ulid, title}) == true;
  }

  static inline std::string ulid;
};

TEST_F(OutsideRename, TypingAfterAnOutsideRenameLandsInTheRenamedFile) {
  ASSERT_TRUE(create_project("Drift"));
  ulid = open_new_document();
  ASSERT_FALSE(ulid.empty());
  type(".cm-content", "Before the move.");
  ASSERT_TRUE(file_holds(root() / "Untitled.md", "Before the move."));
  ASSERT_TRUE(wait_saved());

  fs::rename(root() / "Untitled.md", root() / "Outside.md");
  ASSERT_TRUE(row_titled(ulid, "Outside")) << text_of(".toasts");
  type(".cm-content", " After the move.");
  ASSERT_TRUE(file_holds(root() / "Outside.md", " After the move.")) << read_text(root() / "Outside.md") << " | " << text_of(".toasts");
  ASSERT_TRUE(wait_saved());
  const std::string file = read_text(root() / "Outside.md");
  for (const char* words : {"Before the move.", " After the move."}) EXPECT_NE(file.find(words), std::string::npos) << file;
  EXPECT_FALSE(fs::exists(root() / "Untitled.md")) << read_text(root() / "Untitled.md");
  EXPECT_EQ(files_with_id(ulid), std::vector<std::string>{"Outside.md"});
  EXPECT_EQ(disk_path_of(ulid), "Outside.md");
}

TEST_F(OutsideRename, APopupFollowsItsDocumentMovedOutsideIntoAFolder) {
  ASSERT_FALSE(ulid.empty());
  click("#open-in-window");
  const std::string popup = window_named("Outside.md");
  ASSERT_FALSE(popup.empty()) << "no popup window appeared";
  ASSERT_TRUE(type_in_popup(popup, " In the popup.", root() / "Outside.md")) << read_text(root() / "Outside.md");

  // A folder the binder knows, made in the application; the file is moved into it outside.
  click("#new-folder");
  const Json folder = wait_for("const r = document.querySelector('[role=treeitem][data-kind=folder]'); return r ? r.dataset.ulid : null;");
  ASSERT_TRUE(folder.is_string()) << text_of(".toasts");
  const std::string dir = disk_path_of(folder.get<std::string>());
  ASSERT_FALSE(dir.empty());
  ASSERT_TRUE(eventually([&] { return fs::is_directory(root() / dir); }));
  fs::rename(root() / "Outside.md", root() / dir / "Moved.md");
  const std::string moved = dir + "/Moved.md";
  ASSERT_TRUE(eventually([&] { return disk_path_of(ulid) == moved; }));

  ASSERT_TRUE(type_in_popup(popup, " Moved with it.", root() / moved)) << read_text(root() / moved);
  const std::string file = read_text(root() / moved);
  for (const char* words : {"Before the move.", " In the popup.", " Moved with it."}) EXPECT_NE(file.find(words), std::string::npos) << file;
  EXPECT_FALSE(fs::exists(root() / "Outside.md")) << read_text(root() / "Outside.md");
  EXPECT_EQ(files_with_id(ulid), std::vector<std::string>{moved});
}

}  // namespace
}  // namespace velmora::e2e
