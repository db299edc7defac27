// Import document… into the story bible, end to end: an ODT with a picture picked through a
// folder's context menu and the native file dialog becomes an entry in that folder, opened in
// the editor with its picture stored as an asset; a file dropped from outside (a File with no
// path, as WebKitGTK hands it to the page) is imported the same way.
#include <gtest/gtest.h>

#include <filesystem>

#include "suite_app.hpp"

namespace velmora::e2e {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const fs::path fixtures = fs::path(VELMORA_SOURCE_DIR) / "libs/import-service/tests/fixtures";

// A PNG's width, from its IHDR chunk (big-endian at byte 16).
int png_width(const std::string& png) {
  if (png.size() < 24) return -1;
  int w = 0;
  for (int i = 16; i < 20; ++i) w = w * 256 + static_cast<unsigned char>(png[i]);
  return w;
}

class BibleImport : public SuiteApp<BibleImport> {
 protected:
  static inline fs::path root;
  static inline std::string folder_ulid;

  // What WebKitGTK gives the page for files dragged in from the desktop and dropped on the
  // story-bible folder `folder`: Files with their bytes, {name, text, type} each.
  void drop_on_folder(const std::string& folder, const Json& files) {
    driver().execute(
        "const [folder, files] = arguments;"
        "const r = document.querySelector(`#bible-tree [data-ulid='${folder}']`); const b = r.getBoundingClientRect();"
        "const dt = new DataTransfer(); for (const f of files) dt.items.add(new File([f.text], f.name, {type: f.type ?? ''}));"
        "const at = {bubbles: true, cancelable: true, dataTransfer: dt, clientX: b.left + 10, clientY: b.top + 5};"
        "r.dispatchEvent(new DragEvent('dragenter', at)); r.dispatchEvent(new DragEvent('dragover', at)); r.dispatchEvent(new DragEvent('drop', at));",
        Json::array({folder, files}));
  }
  // The entry the editor shows once it is `ulid`, as {ulid, disk_path} from the binder's listing.
  Json listed(const std::string& ulid) {
    Json all = invoke("list_binder_meta");
    for (const auto& n : all.value("value", Json::array())) if (n["ulid"] == ulid) return n;
    return nullptr;
  }
  // Runs the open import dialog with `type` and `title`; answers the new entry's ULID.
  std::string run_dialog(const std::string& entry_type, const std::string& title) {
    EXPECT_TRUE(shown("#sb-import-dialog", 15s)) << text_of(".toasts");
    set_value("#sb-import-type", entry_type);
    if (!title.empty()) type("#sb-import-name", title);
    // The entry open before (an earlier import's) is not the one this import opens.
    const Json before = driver().execute("const e = document.getElementById('editor'); return e ? e.dataset.ulid || null : null;");
    click("#sb-import-run");
    EXPECT_TRUE(shown("#sb-import-report", 20s)) << text_of("#sb-import-dialog");
    Json ulid = wait_for("const e = document.getElementById('editor'); const s = document.querySelector('#bible-tree .selected');"
                         "return e && s && e.dataset.ulid === s.dataset.ulid && e.dataset.ulid !== arguments[0] ? e.dataset.ulid : null;",
                         15s, Json::array({before}));
    return ulid.is_string() ? ulid.get<std::string>() : std::string();
  }
};

TEST_F(BibleImport, AnOdtWithAPicturePickedForAFolderOpensAsAnEntryWithItsPicture) {
  type("#new-project-name", "Atlas");
  click("#new-project-create");
  ASSERT_TRUE(shown("#project-name", 15s));
  root = fs::path(app->data) / "Projects" / "Atlas.velmora";
  click("#bible-new-folder");
  Json folder = wait_for("const r = document.querySelector('#bible-tree [role=treeitem][data-kind=folder]'); return r ? r.dataset.ulid : null;");
  ASSERT_TRUE(folder.is_string()) << text_of(".toasts");
  folder_ulid = folder.get<std::string>();
  ASSERT_TRUE(fs::is_directory(root / "StoryBible" / "New folder"));

  // The folder's context menu, then the native picker with its filter.
  driver().execute("const r = document.querySelector(`#bible-tree [data-ulid='${arguments[0]}']`); const b = r.getBoundingClientRect();"
                   "r.dispatchEvent(new MouseEvent('contextmenu', {bubbles: true, cancelable: true, button: 2, clientX: b.left + 10, clientY: b.top + 5}));",
                   Json::array({folder_ulid}));
  click("#bible-import-here");
  ASSERT_TRUE(answer_file_dialog("Import a document into the story bible", (fixtures / "lighthouse-single-lo.odt").string()));
  std::string ulid = run_dialog("location", "Harbour");
  ASSERT_FALSE(ulid.empty()) << text_of("#sb-import-dialog");
  EXPECT_EQ(text_of("#sb-import-report p"), "Imported 7 paragraphs, 1 heading and 1 image.");
  EXPECT_EQ(driver().execute("return [...document.querySelectorAll('#sb-import-report li')].map((l) => l.dataset.kind);"),
            Json::array({"table"}));

  Json node = listed(ulid);
  ASSERT_TRUE(node.is_object());
  EXPECT_EQ(node["disk_path"], "StoryBible/New folder/Harbour.md");
  EXPECT_EQ(node["parent_ulid"], folder_ulid);
  // The editor holds the converted text with the picture's link to its stored copy.
  Json text = wait_for("const h = document.querySelector('.editor-host'); const t = h && h.editorView ? h.editorView.state.doc.toString() : '';"
                       "return t.includes('![](StoryBible/assets/') ? t : null;");
  ASSERT_TRUE(text.is_string()) << editor_text();
  std::string body = text.get<std::string>();
  EXPECT_EQ(body.rfind("# The Lighthouse\n\nA keeper named *Orla*", 0), 0u) << body;
  const auto at = body.find("StoryBible/assets/");
  const std::string asset = body.substr(at, body.find(')', at) - at);
  EXPECT_TRUE(asset.ends_with(".png")) << asset;
  EXPECT_EQ(read_text(root / asset), read_text(fixtures / "lamp.png"));
  std::string file = read_text(root / "StoryBible" / "New folder" / "Harbour.md");
  const auto type_at = file.find("\ntype: ");
  ASSERT_NE(type_at, std::string::npos) << file;
  EXPECT_NE(file.substr(type_at, file.find('\n', type_at + 1) - type_at).find("location"), std::string::npos) << file;
  EXPECT_NE(file.find(asset), std::string::npos) << file;
  click("#sb-import-close");
  EXPECT_TRUE(wait_for("return !document.getElementById('sb-import-dialog');") == true);

  // The editor draws the stored picture under its link, from a blob: URL of its bytes.
  Json width = wait_for("const i = document.querySelector('.editor-host .cm-image-preview img');"
                        "return i && i.complete && i.naturalWidth ? i.naturalWidth : null;",
                        20s);
  EXPECT_EQ(width, png_width(read_text(fixtures / "lamp.png"))) << text_of(".editor-host");
  EXPECT_EQ(attribute(".cm-image-preview img", "src").rfind("blob:", 0), 0u);
  EXPECT_EQ(attribute(".cm-image-preview", "data-path"), asset);
  screenshot("bible-import-picture");

  // A picture not there is a quiet note; one outside the project or on the web is left as text.
  driver().execute("const v = document.querySelector('.editor-host').editorView; const n = v.state.doc.length;"
                   "v.dispatch({changes: {from: n, insert: '\\n![](StoryBible/assets/gone.png)\\n![](../x.png)\\n![](http://127.0.0.1:9/x.png)\\n'}});");
  Json note = wait_for("const p = document.querySelector('.editor-host .cm-image-missing'); return p ? p.textContent : null;", 20s);
  EXPECT_EQ(note, "Picture not found: StoryBible/assets/gone.png");
  EXPECT_EQ(driver().execute("return document.querySelectorAll('.editor-host .cm-image-preview').length;"), 2);
  EXPECT_TRUE(wait_for("const i = document.querySelector('.editor-host .cm-image-preview img'); return i && i.naturalWidth > 0;") == true);
  screenshot("bible-import-picture-missing");
  EXPECT_TRUE(wait_saved());
  EXPECT_NE(read_text(root / "StoryBible" / "New folder" / "Harbour.md").find("![](StoryBible/assets/gone.png)"), std::string::npos);
}

TEST_F(BibleImport, AFileDroppedFromOutsideOnAFolderIsImportedIntoIt) {
  ASSERT_FALSE(folder_ulid.empty());
  drop_on_folder(folder_ulid, Json::array({{{"name", "gulls.md"}, {"text", "# Gulls\n\nThey *circle* the lamp.\n"}, {"type", "text/markdown"}}}));
  ASSERT_TRUE(shown("#sb-import-dialog"));
  EXPECT_EQ(text_of("#sb-import-title"), "Import \u201Cgulls.md\u201D into the story bible");
  std::string ulid = run_dialog("note", "");
  ASSERT_FALSE(ulid.empty());
  // A Markdown file becomes the body as it is, heading and all: nothing was counted in it, and
  // "0 paragraphs" would say its words were lost.
  EXPECT_EQ(text_of("#sb-import-report p"), "The file's text became the entry's body as it is.");
  Json node = listed(ulid);
  ASSERT_TRUE(node.is_object());
  EXPECT_EQ(node["disk_path"], "StoryBible/New folder/gulls.md");
  EXPECT_EQ(editor_text(), "# Gulls\n\nThey *circle* the lamp.\n");
  // The entry opens behind the report, which keeps the keyboard: Return closes the report
  // instead of typing into the new entry.
  press(kEnter);
  EXPECT_TRUE(gone("#sb-import-dialog")) << text_of("#sb-import-dialog");
  EXPECT_EQ(editor_text(), "# Gulls\n\nThey *circle* the lamp.\n");

  // A kind it cannot import is refused in the interface's words before anything is sent.
  driver().execute(
      "const s = document.getElementById('story-bible');"
      "const dt = new DataTransfer(); dt.items.add(new File(['x'], 'book.epub'));"
      "const at = {bubbles: true, cancelable: true, dataTransfer: dt};"
      "s.dispatchEvent(new DragEvent('dragover', at)); s.dispatchEvent(new DragEvent('drop', at));");
  ASSERT_TRUE(shown(".sb-import-error"));
  EXPECT_EQ(text_of(".sb-import-error"), "Velmora cannot import \u201Cbook.epub\u201D. Choose a Markdown, text, HTML, ODT, DOCX or RTF file.");
}

TEST_F(BibleImport, FilesDroppedTogetherAreImportedOneAfterAnother) {
  ASSERT_FALSE(folder_ulid.empty());
  if (driver().execute("return !!document.getElementById('sb-import-cancel');") == true) click("#sb-import-cancel");
  ASSERT_TRUE(gone("#sb-import-dialog"));
  drop_on_folder(folder_ulid, Json::array({{{"name", "quay.md"}, {"text", "The quay at dawn.\n"}},
                                           {{"name", "tides.txt"}, {"text", "High water at six.\n"}}}));
  ASSERT_TRUE(shown("#sb-import-dialog"));
  EXPECT_EQ(text_of("#sb-import-title"), "Import \u201Cquay.md\u201D into the story bible");
  EXPECT_EQ(text_of("#sb-import-waiting"), "Then 1 more dropped file waits to be imported");
  screenshot("bible-import-waiting");
  // Cancelled: the next one asks at once, with nothing left waiting.
  click("#sb-import-cancel");
  ASSERT_TRUE(wait_for("return document.getElementById('sb-import-title')?.textContent.includes('tides.txt');") == true)
      << text_of("#sb-import-title");
  EXPECT_FALSE(shown("#sb-import-waiting", std::chrono::milliseconds(300)));
  std::string ulid = run_dialog("lore", "");
  ASSERT_FALSE(ulid.empty());
  Json node = listed(ulid);
  ASSERT_TRUE(node.is_object());
  EXPECT_EQ(node["disk_path"], "StoryBible/New folder/tides.md");
  EXPECT_FALSE(fs::exists(root / "StoryBible" / "New folder" / "quay.md"));
}

}  // namespace
}  // namespace velmora::e2e
