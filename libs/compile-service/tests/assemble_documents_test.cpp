/*
 * Runs assemble_documents over a small project in a temporary folder and compares the whole item
 * list, order included, with literal expectations. The fixture writes the document files and
 * builds the node tree by hand, so tree and disk can disagree, as they do for the missing
 * document. Tests vary the options or add nodes, and those that check warnings create their
 * LogCapture before the call. The last test feeds strings straight to manuscript_body, without
 * files or tree.
 */
#include <gtest/gtest.h>

#include "compile_warnings.hpp"

#include "velmora/compile-service/assemble.hpp"
#include "velmora/document-io/document.hpp"
#include "velmora/util-io/testing/log_capture.hpp"
#include "velmora/util-io/testing/temp_dir.hpp"

namespace velmora::compile_service {
namespace {

using project_model::NodeKind;
using project_model::ProjectNode;
using util_io::testing::LogCapture;
using util_io::testing::TempDir;
using util_io::testing::write_file;

// Children default to none, so leaves fit on one line; the node's last member is left empty here.
ProjectNode node(std::string ulid, NodeKind kind, std::string path, std::vector<ProjectNode> children = {}) {
  return ProjectNode{std::move(ulid), kind, std::move(path), std::move(children), std::nullopt};
}

// Each Book has a temporary folder of its own, so a test can hold a second one as a neighbour of
// the first.
struct Book {
  TempDir dir;

  // The path is relative to the temporary folder and has to equal the node's path for the two to
  // meet. The id written into the file is the title, not the node's ULID, so scopes that name "D4"
  // are resolved through the tree and not through the file.
  void doc(const std::string& path, const std::string& title, const std::string& body,
           std::optional<std::string> status = std::nullopt) {
    document_io::DocumentMeta meta;
    meta.id = title;
    meta.title = title;
    meta.status = std::move(status);
    write_file(dir / path, document_io::serialize_document(meta, body));
  }
};

// The comparison covers the item type too: a stray heading or separator fails it just as a wrong
// body does.
std::vector<ManuscriptItem> texts(std::initializer_list<std::string> bodies) {
  std::vector<ManuscriptItem> items;
  for (const auto& b : bodies) items.push_back(TextItem{b});
  return items;
}

// The Lighthouse Keeper: a manuscript folder with two chapters, a canvas, an image, a story
// bible, an empty scene and one file that is missing on disk.
struct LighthouseKeeper : ::testing::Test {
  Book book;
  std::vector<ProjectNode> nodes;

  void SetUp() override {
    // The outer blanks and both anchor halves go, which leaves "The boat came at dawn. Fog lay
    // thick."
    book.doc("Part One/Arrival.md", "Arrival", "\n  The boat came at dawn. <!--c:01J-->Fog<!--/c:01J--> lay thick.\n\n");
    // The only document with a status, and its comment is no anchor, so the comment stays in the
    // text.
    book.doc("Part One/Storm.md", "Storm", "The storm <!-- keep me --> broke.", "Done");
    // Only blanks remain once the anchors are removed, and trimming makes the body empty: the
    // whole scope drops it, while a documents scope keeps it as an empty item.
    book.doc("Part One/Blank.md", "Blank", "  \n<!--c:x--> <!--/c:x-->\n");
    book.doc("Epilogue.md", "Epilogue", "She stayed.");
    book.doc("StoryBible/Keeper.md", "Keeper", "An old man.");
    // The order here is the order the whole scope must give. D9 has no file behind it.
    nodes = {
        node("F1", NodeKind::folder, "Part One",
             {node("D1", NodeKind::document, "Part One/Arrival.md"),
              node("C1", NodeKind::canvas, "Part One/Map.flow.json"),
              node("D2", NodeKind::document, "Part One/Storm.md"),
              node("D3", NodeKind::document, "Part One/Blank.md"),
              node("D9", NodeKind::document, "Part One/Missing.md")}),
        node("SB", NodeKind::folder, "StoryBible", {node("B1", NodeKind::document, "StoryBible/Keeper.md")}),
        node("I1", NodeKind::image, "cover.png"),
        node("D4", NodeKind::document, "Epilogue.md"),
    };
  }
};

TEST_F(LighthouseKeeper, whole_scope_gives_bodies_in_binder_order_without_bible_canvases_or_empty_bodies) {
  LogCapture log;
  const auto items = assemble_documents(book.dir.path(), nodes, AssembleOptions{});
  EXPECT_EQ(items, texts({"The boat came at dawn. Fog lay thick.", "The storm <!-- keep me --> broke.",
                          "She stayed."}));
  const auto warned = warnings(log);
  // Only the missing file warns; the canvas, the image, the bible and the blank scene are passed
  // over silently.
  ASSERT_EQ(warned.size(), 1u);
  // Only the start is compared, because the rest of the message is the reader's own wording.
  EXPECT_TRUE(warned[0].starts_with("compile: could not read document Part One/Missing.md: ")) << warned[0];
}

TEST_F(LighthouseKeeper, whole_scope_leaves_out_excluded_nodes_and_statuses) {
  AssembleOptions options;
  // Excluding a folder takes everything below it along, so only the epilogue is left.
  options.excluded_ulids = {"F1"};
  EXPECT_EQ(assemble_documents(book.dir.path(), nodes, options), texts({"She stayed."}));

  options = {};
  options.excluded_statuses = {"Done"};
  // The epilogue moves ahead of Part One and does not appear a second time at its binder place.
  options.front_matter_ulids = {"D4"};
  const auto items = assemble_documents(book.dir.path(), nodes, options);
  EXPECT_EQ(items, texts({"She stayed.", "The boat came at dawn. Fog lay thick."}));
}

// A folder named as front or back matter brings its documents there, in binder order, as the
// walk would have: it is not lost from the manuscript.
TEST_F(LighthouseKeeper, a_folder_as_front_or_back_matter_brings_its_documents_along) {
  AssembleOptions options;
  options.front_matter_ulids = {"D4"};
  options.back_matter_ulids = {"F1"};
  // Exclusion still holds inside a folder that was moved to the back: of F1's documents D2 is
  // excluded, D3 is empty and D9 is missing, so Arrival alone follows the epilogue.
  options.excluded_ulids = {"D2"};
  EXPECT_EQ(assemble_documents(book.dir.path(), nodes, options),
            texts({"She stayed.", "The boat came at dawn. Fog lay thick."}));

  options = {};
  options.front_matter_ulids = {"F1"};
  EXPECT_EQ(assemble_documents(book.dir.path(), nodes, options),
            texts({"The boat came at dawn. Fog lay thick.", "The storm <!-- keep me --> broke.", "She stayed."}));
}

TEST_F(LighthouseKeeper, documents_scope_gives_one_item_per_listed_document_in_listed_order) {
  LogCapture log;
  AssembleOptions options;
  // Traced in order: D4 gives text, the folder F1 gives nothing, the blank D3 gives "", NOPE only
  // a warning, B1 its text although it is in the bible, D4 its text again, and D9 only a warning.
  options.scope = CompileScope::documents({"D4", "F1", "D3", "NOPE", "B1", "D4", "D9"});
  const auto items = assemble_documents(book.dir.path(), nodes, options);
  EXPECT_EQ(items, texts({"She stayed.", "", "An old man.", "She stayed."}));
  const auto warned = warnings(log);
  ASSERT_EQ(warned.size(), 2u);
  EXPECT_EQ(warned[0], "compile(documents): ulid NOPE not found in tree");
  EXPECT_TRUE(warned[1].starts_with("compile(documents): could not read Part One/Missing.md: ")) << warned[1];

  // Listing a document does not override its excluded status, so D2 is left out.
  options.scope = CompileScope::documents({"D2", "D1"});
  options.excluded_statuses = {"Done"};
  EXPECT_EQ(assemble_documents(book.dir.path(), nodes, options), texts({"The boat came at dawn. Fog lay thick."}));
}

TEST_F(LighthouseKeeper, folder_scope_walks_only_that_folder) {
  AssembleOptions options;
  // The bible is skipped by the whole scope but compiles when it is itself the chosen folder.
  options.scope = CompileScope::folder("SB");
  EXPECT_EQ(assemble_documents(book.dir.path(), nodes, options), texts({"An old man."}));
}

TEST_F(LighthouseKeeper, a_format_with_titles_and_separators_shapes_the_sections) {
  // This is a copy, so the changes below do not reach the shared built-in format.
  CompileFormat format = plain_flow_format();
  format.document_layout = SectionLayout{.include_title = true, .title_level = 2, .include_body = true,
                                         .body_prefix = "> ", .break_before = SectionBreak::separator};
  // No title_level is given, and the expected heading has level 1. The page break asked for here
  // does not show up either, because nothing comes before the first section.
  format.folder_layout = SectionLayout{.include_title = true, .include_body = false,
                                       .break_before = SectionBreak::page_break};
  AssembleOptions options;
  options.format = format;
  // Leaves Arrival and the epilogue as the only documents with text; the separators then fall
  // between sections, never before the first.
  options.excluded_ulids = {"D2", "D3", "D9"};
  const std::vector<ManuscriptItem> expected = {
      HeadingItem{"Part One", 1},
      SeparatorItem{},
      HeadingItem{"Arrival", 2},
      TextItem{"> The boat came at dawn. Fog lay thick."},
      SeparatorItem{},
      HeadingItem{"Epilogue", 2},
      TextItem{"> She stayed."},
  };
  EXPECT_EQ(assemble_documents(book.dir.path(), nodes, options), expected);
}

// project.json comes from other machines: a node whose path leads out of the project folder
// never brings an outside file into the manuscript, whichever scope names it.
TEST_F(LighthouseKeeper, a_node_path_leading_out_of_the_project_is_left_out) {
  Book elsewhere;  // a neighbouring folder
  elsewhere.doc("Outside.md", "Outside", "Not yours.");
  // The "../" path below reaches the other folder only if both temporary folders share a parent.
  ASSERT_EQ(elsewhere.dir.path().parent_path(), book.dir.path().parent_path());
  const std::string up = "../" + elsewhere.dir.path().filename().string() + "/Outside.md";
  // Three ways out of the project: climbing from its root, an absolute path, and climbing after
  // entering a real subfolder.
  nodes.push_back(node("X1", NodeKind::document, up));
  nodes.push_back(node("X2", NodeKind::document, (elsewhere.dir / "Outside.md").string()));
  nodes.push_back(node("X3", NodeKind::document, "Part One/../" + up));

  // One capture spans both calls. The first call logs the missing file at index 0 and the three
  // outside nodes at 1 to 3, the second logs the same three at 4 to 6, which makes seven.
  LogCapture log;
  EXPECT_EQ(assemble_documents(book.dir.path(), nodes, AssembleOptions{}),
            texts({"The boat came at dawn. Fog lay thick.", "The storm <!-- keep me --> broke.", "She stayed."}));
  AssembleOptions options;
  options.scope = CompileScope::documents({"X1", "X2", "X3", "D4"});
  EXPECT_EQ(assemble_documents(book.dir.path(), nodes, options), texts({"She stayed."}));
  const auto warned = warnings(log);
  ASSERT_EQ(warned.size(), 7u);  // the missing file, then each outside node in both scopes
  EXPECT_EQ(warned[1], "compile: could not read document " + up + ": path is outside the project");
  EXPECT_EQ(warned[4], "compile(documents): could not read " + up + ": path is outside the project");
}

TEST(ManuscriptBody, removes_comment_anchors_only_and_trims_unicode_white_space) {
  // For "<!--c:a1-->" the scan passes the 4 characters of the opening and the 2 of "c:", reads the
  // id up to index 8 and adds 3 for the end, so 11 characters are cut. An empty id, an id with a
  // space or a missing end gives length 0, and the text stays as written. The no-break and
  // ideographic spaces take several bytes each, so trimming has to go by code point.
  const std::pair<std::string, std::string> cases[] = {
      {"<!--c:a1-->word<!--/c:a1-->", "word"},
      {"a <!--c:01J-ABC-->b<!--/c:01J-ABC--> c", "a b c"},
      {"keep <!-- note --> and <!--[[Link]]-->", "keep <!-- note --> and <!--[[Link]]-->"},
      {"a writer's <!--c: own note --> stays", "a writer's <!--c: own note --> stays"},
      {"<!--c:-->empty id stays", "<!--c:-->empty id stays"},
      {"\xC2\xA0\t text \xE3\x80\x80\n", "text"},
      {"unclosed <!--c:abc", "unclosed <!--c:abc"},
      {"  <!--c:x-->  ", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(manuscript_body(in), out) << in;
}

}  // namespace
}  // namespace velmora::compile_service
