// The manuscript's rules through a real project folder: project.json as written on disk, read
// back by the layout loader, and document files as the store writes them.
#include <gtest/gtest.h>

#include "compile_warnings.hpp"

#include "velmora/compile-service/assemble.hpp"
#include "velmora/document-io/document.hpp"
#include "velmora/project-model/layout.hpp"
#include "velmora/util-io/testing/log_capture.hpp"
#include "velmora/util-io/testing/temp_dir.hpp"

namespace velmora::compile_service {
namespace {

using util_io::testing::LogCapture;
using util_io::testing::TempDir;
using util_io::testing::write_file;

// An item of another type keeps its place as "<not text>", so an unexpected heading or separator
// shows up in the comparison instead of vanishing from the list.
std::vector<std::string> text_items(const std::vector<ManuscriptItem>& items) {
  std::vector<std::string> out;
  for (const auto& item : items) {
    const auto* text = std::get_if<TextItem>(&item);
    out.push_back(text ? text->markdown : std::string("<not text>"));
  }
  return out;
}

// The file's stem serves as id and title, so "Part/A1.md" gets "A1" for both. Without a status
// argument the document has none and no status exclusion can match it.
void write_doc(const std::filesystem::path& file, const std::string& body,
               std::optional<std::string> status = std::nullopt) {
  document_io::DocumentMeta meta;
  meta.id = file.stem().string();
  meta.title = file.stem().string();
  meta.status = std::move(status);
  write_file(file, document_io::serialize_document(meta, body));
}

// Builds one node as JSON text, for example {"ulid":"L","kind":"document","path":"Last.md"}. The
// arguments are pasted in without escaping, so they must not hold quotes or backslashes. Children
// are passed as finished objects already joined by commas.
std::string node_json(std::string_view ulid, std::string_view kind, std::string_view path,
                      std::string_view children = {}) {
  std::string out = "{\"ulid\":\"" + std::string(ulid) + "\",\"kind\":\"" + std::string(kind) +
                    "\",\"path\":\"" + std::string(path) + "\"";
  // Without children the member is left out altogether, not written as an empty list.
  if (!children.empty()) out += ",\"children\":[" + std::string(children) + "]";
  return out + "}";
}

// Writes project.json with these top-level nodes and loads it the way every caller does.
std::vector<project_model::ProjectNode> load_nodes(const std::filesystem::path& root, const std::string& nodes) {
  // Replaces any project.json already in the folder.
  write_file(root / "project.json", "{\"version\":1,\"nodes\":[" + nodes + "]}");
  auto layout = project_model::load_layout(root);
  EXPECT_TRUE(layout.has_value()) << (layout ? "" : layout.error().message());
  // After a failed load, which the line above has reported, the test carries on with an empty
  // tree.
  return layout ? std::move(layout->nodes) : std::vector<project_model::ProjectNode>{};
}

// One document per row, all in one folder in row order: what its body becomes in the
// manuscript (none: left out of the whole manuscript, kept as an empty item when listed).
struct BodyCase {
  // Used as the file name and as part of the ULID, so it has to be unique in the table and fit
  // both a path and unescaped JSON.
  const char* name;
  std::string body;
  std::optional<std::string> whole;
};

// Markers are removed one at a time, with no matching of halves, which is why nested, crossed and
// stray ones all disappear. An id runs until "-->", so "a-b--c" is a single id, and bytes above
// the space character, such as those of an accented letter, are allowed in it. The line-end row
// depends on the trip through a file, since manuscript_body leaves inner line ends alone. The
// literal before "Fog." is split because F is a hex digit and would otherwise join the escape
// before it.
const BodyCase kBodies[] = {
    {"trimmed", "\n\t  The lamp was lit.  \r\n\n", "The lamp was lit."},
    {"unicode-blanks", "\xC2\xA0\xE2\x80\x83" "Fog.\xE3\x80\x80\n", "Fog."},
    {"crlf-read-as-lf", "Line one.\r\nLine two.\r\n", "Line one.\nLine two."},
    {"anchors", "A <!--c:01JABCDEFGHJKMNPQRSTVWXYZ-->bell<!--/c:01JABCDEFGHJKMNPQRSTVWXYZ--> rang.",
     "A bell rang."},
    {"other-comments-kept", "<!--align:center-->Home <!--wl:01JX|Harbour--> <!-- a note -->",
     "<!--align:center-->Home <!--wl:01JX|Harbour--> <!-- a note -->"},
    {"anchor-in-code-span", "Type `<!--c:k1-->ls<!--/c:k1-->` now.", "Type `ls` now."},
    {"nested-anchors", "<!--c:a-->one <!--c:b-->two<!--/c:b--> three<!--/c:a-->", "one two three"},
    {"crossed-anchors", "<!--c:a-->x<!--c:b-->y<!--/c:a-->z<!--/c:b-->", "xyz"},
    {"odd-ids", "<!--c:a-b--c-->p<!--/c:a-b--c--> <!--c:\xC3\xA9t\xC3\xA9.x_y|1-->q<!--/c:\xC3\xA9t\xC3\xA9.x_y|1-->",
     "p q"},
    {"stray-halves", "<!--/c:gone-->left<!--c:open-->", "left"},
    {"malformed-kept", "<!--c:--> <!--c:a b--> <!--c:a--  <!--/c: x--> <!--c:<b>-->",
     "<!--c:--> <!--c:a b--> <!--c:a--  <!--/c: x--> <!--c:<b>-->"},
    {"unclosed-at-end", "Tail <!--c:abc", "Tail <!--c:abc"},
    {"marker-cut-short", "End<!--", "End<!--"},
    {"only-anchors-and-blanks", "  <!--c:x-->\n <!--/c:x-->\t\n", std::nullopt},
    {"empty", "", std::nullopt},
};

// gtest creates a new fixture object for each test, so every test starts with its own temporary
// folder.
class ProjectFolder : public ::testing::Test {
 protected:
  TempDir dir;
  std::filesystem::path root() const { return dir.path(); }
};

TEST_F(ProjectFolder, each_body_becomes_its_manuscript_text_in_both_scopes) {
  // All rows share one project, so a body that leaked into its neighbour or changed the order
  // would show as well. The three lists grow in row order, which is also the order of the nodes.
  std::string children;
  std::vector<std::string> ulids;
  std::vector<std::string> expected_whole;
  std::vector<std::string> expected_listed;
  for (const BodyCase& c : kBodies) {
    const std::string path = std::string("Book/") + c.name + ".md";
    write_doc(root() / path, c.body);
    const std::string ulid = std::string("U-") + c.name;
    if (!children.empty()) children += ",";
    children += node_json(ulid, "document", path);
    ulids.push_back(ulid);
    // A row without a whole text adds nothing to this list but an empty string to the next one, so
    // two of the fifteen rows separate the scopes: 13 items in the whole manuscript, 15 when
    // listed.
    if (c.whole) expected_whole.push_back(*c.whole);
    expected_listed.push_back(c.whole.value_or(""));
  }
  const auto nodes = load_nodes(root(), node_json("F", "folder", "Book", children));

  LogCapture log;
  EXPECT_EQ(text_items(assemble_documents(root(), nodes, AssembleOptions{})), expected_whole);
  AssembleOptions listed;
  listed.scope = CompileScope::documents(ulids);
  EXPECT_EQ(text_items(assemble_documents(root(), nodes, listed)), expected_listed);
  // Leaving out an empty body is normal and logs nothing, in either scope.
  EXPECT_EQ(warnings(log), std::vector<std::string>{});
}

// The order is the binder's, depth-first through folders; the story bible, canvases, images and
// unreadable documents stay out, each unreadable one with its warning.
TEST_F(ProjectFolder, the_whole_manuscript_walks_the_binder_depth_first) {
  // Each body repeats its own name, so the expected lists below read as the order of the walk. The
  // bible's files are written too: their absence from the result is due to the rule and not to a
  // missing file.
  for (const char* name : {"Part/A1", "Part/Inner/B1", "Part/Inner/Deeper/C1", "Part/A2", "Last",
                           "StoryBible/Keeper", "StoryBible/Places/Harbour"}) {
    write_doc(root() / (std::string(name) + ".md"), std::string(name) + " text.");
  }
  // The byte E9 opens a multi-byte sequence in UTF-8, but a space follows it, so the file cannot
  // be decoded. The front matter is well formed, which leaves the encoding as the only reason for
  // the refusal.
  write_file(root() / "Part/Bad.md", "---\nid: bad\ntitle: Bad\n---\nCaf\xE9 au lait.");
  // The canvas and the image exist on disk, so they are left out because of their kind.
  write_file(root() / "Part/Map.flow.json", "{\"nodes\":[],\"edges\":[]}");
  write_file(root() / "cover.png", "\x89PNG");
  // A2 comes after the nested folders, so the walk has to return from Deeper and Inner to Part
  // before it reaches Last. Gone.md is in the tree but was never written.
  const auto nodes = load_nodes(
      root(),
      node_json("P", "folder", "Part",
                node_json("A1", "document", "Part/A1.md") + "," +
                    node_json("I", "folder", "Part/Inner",
                              node_json("B1", "document", "Part/Inner/B1.md") + "," +
                                  node_json("D", "folder", "Part/Inner/Deeper",
                                            node_json("C1", "document", "Part/Inner/Deeper/C1.md"))) +
                    "," + node_json("M", "canvas", "Part/Map.flow.json") + "," +
                    node_json("BAD", "document", "Part/Bad.md") + "," +
                    node_json("GONE", "document", "Part/Gone.md") + "," +
                    node_json("A2", "document", "Part/A2.md")) +
          "," +
          node_json("SB", "folder", "StoryBible",
                    node_json("K", "document", "StoryBible/Keeper.md") + "," +
                        node_json("PL", "folder", "StoryBible/Places",
                                  node_json("H", "document", "StoryBible/Places/Harbour.md"))) +
          "," + node_json("IMG", "image", "cover.png") + "," + node_json("L", "document", "Last.md"));

  LogCapture log;
  EXPECT_EQ(text_items(assemble_documents(root(), nodes, AssembleOptions{})),
            (std::vector<std::string>{"Part/A1 text.", "Part/Inner/B1 text.", "Part/Inner/Deeper/C1 text.",
                                      "Part/A2 text.", "Last text."}));
  // Warnings follow the walk: Bad stands before Gone in the binder. Equality with the full list
  // also proves that the canvas, the image and the bible caused none.
  EXPECT_EQ(warnings(log),
            (std::vector<std::string>{
                "compile: could not read document Part/Bad.md: Document is not valid UTF-8: " +
                    (root() / "Part/Bad.md").string(),
                "compile: could not read document Part/Gone.md: I/O error: No such file or directory"}));

  // Listed: the listed order, anywhere in the tree, the bible included; a non-document is
  // silent, an unknown ULID and an unreadable document are warned about.
  log.clear();
  AssembleOptions listed;
  // L, H and A1 give their text. P, M and IMG are not documents and are skipped without a word,
  // and NOPE, GONE and BAD give one warning each. GONE is listed before BAD, so their warnings
  // come in the reverse of binder order.
  listed.scope = CompileScope::documents({"L", "H", "P", "M", "IMG", "NOPE", "GONE", "BAD", "A1"});
  EXPECT_EQ(text_items(assemble_documents(root(), nodes, listed)),
            (std::vector<std::string>{"Last text.", "StoryBible/Places/Harbour text.", "Part/A1 text."}));
  EXPECT_EQ(warnings(log),
            (std::vector<std::string>{
                "compile(documents): ulid NOPE not found in tree",
                "compile(documents): could not read Part/Gone.md: I/O error: No such file or directory",
                "compile(documents): could not read Part/Bad.md: Document is not valid UTF-8: " +
                    (root() / "Part/Bad.md").string()}));
}

TEST_F(ProjectFolder, an_excluded_status_leaves_a_document_out_of_either_scope) {
  write_doc(root() / "Draft.md", "Rough.", "Draft");
  // The body is empty on purpose for the listed scope: without the status this document would
  // still give an empty item there, so its absence shows the status at work.
  write_doc(root() / "Done.md", "", "Done");
  write_doc(root() / "Free.md", "Free.");
  const auto nodes = load_nodes(root(), node_json("D1", "document", "Draft.md") + "," +
                                            node_json("D2", "document", "Done.md") + "," +
                                            node_json("D3", "document", "Free.md"));
  AssembleOptions options;
  options.excluded_statuses = {"Draft", "Done"};
  EXPECT_EQ(text_items(assemble_documents(root(), nodes, options)), (std::vector<std::string>{"Free."}));
  // The exclusions set above still apply, so two of the three listed documents drop out.
  options.scope = CompileScope::documents({"D3", "D2", "D1"});
  EXPECT_EQ(text_items(assemble_documents(root(), nodes, options)), (std::vector<std::string>{"Free."}));
  // The new list replaces the old one, so "Done" is no longer excluded, and "draft" does not match
  // "Draft". All three documents come back in the listed order D3, D2, D1, with "" for the empty
  // one.
  options.excluded_statuses = {"draft"};  // statuses match exactly
  EXPECT_EQ(text_items(assemble_documents(root(), nodes, options)),
            (std::vector<std::string>{"Free.", "", "Rough."}));
}

// A ULID that project.json repeats is looked up at its first place depth-first: inside the
// first folder before the later top-level node.
TEST_F(ProjectFolder, a_repeated_ulid_is_listed_by_its_first_place_depth_first) {
  // The two documents that share the ULID have different bodies, so the text shows which node was
  // taken.
  write_doc(root() / "Deep/Inner/First.md", "The first place.");
  write_doc(root() / "Second.md", "The second place.");
  const auto nodes = load_nodes(
      root(), node_json("F", "folder", "Deep",
                        node_json("G", "folder", "Deep/Inner", node_json("X", "document", "Deep/Inner/First.md"))) +
                  "," + node_json("X", "document", "Second.md"));
  AssembleOptions listed;
  // The search goes down through F and G before it looks at the next top-level node, so it meets
  // First.md first, and one listed ULID gives one item, not two.
  listed.scope = CompileScope::documents({"X"});
  EXPECT_EQ(text_items(assemble_documents(root(), nodes, listed)), (std::vector<std::string>{"The first place."}));
}

// project.json comes from other machines: a chain of folders far deeper than the binder allows
// is refused by the loader, not walked into a stack overflow; the deepest chain the loader
// accepts is walked to its bottom.
TEST_F(ProjectFolder, a_deep_folder_chain_is_refused_or_walked_without_harm) {
  // Builds the nested JSON in a loop, so the test itself needs no recursion. A depth of 2 gives F0
  // holding F1 holding the leaf; all closing parts are alike, so they can simply be appended.
  const auto chain = [](std::size_t depth, std::string_view leaf) {
    std::string open, close;
    for (std::size_t i = 0; i < depth; ++i) {
      open += "{\"ulid\":\"F" + std::to_string(i) + "\",\"kind\":\"folder\",\"path\":\"x\",\"children\":[";
      close += "]}";
    }
    return open + std::string(leaf) + close;
  };
  // Written directly, because load_nodes would report the expected refusal as a failure. With an
  // empty leaf, the innermost folder has an empty list of children.
  write_file(root() / "project.json", "{\"version\":1,\"nodes\":[" + chain(10'000, "") + "]}");
  EXPECT_FALSE(project_model::load_layout(root()).has_value());

  write_doc(root() / "Bottom.md", "At the bottom.");
  // The document is a level of its own: max_node_depth - 1 folders and the leaf make exactly
  // max_node_depth levels.
  const auto nodes = load_nodes(root(), chain(project_model::max_node_depth - 1,
                                              node_json("B", "document", "Bottom.md")));
  EXPECT_EQ(text_items(assemble_documents(root(), nodes, AssembleOptions{})),
            (std::vector<std::string>{"At the bottom."}));
}

// A large document with many anchors comes through whole, every anchor gone.
TEST_F(ProjectFolder, a_large_document_keeps_all_its_words) {
  std::string body, expected;
  for (int i = 0; i < 20'000; ++i) {
    const std::string id = "01J" + std::to_string(i);
    // Every paragraph has its own id in both anchor halves and one ordinary comment, so 40,000
    // markers must go while 20,000 comments stay.
    body += "Word <!--c:" + id + "-->marked<!--/c:" + id + "--> <!-- kept --> line.\n\n";
    expected += "Word marked <!-- kept --> line.\n\n";
  }
  // The last paragraph's two line ends are trimmed with the end of the body; those between
  // paragraphs remain.
  expected.resize(expected.size() - 2);
  write_doc(root() / "Long.md", body);
  const auto nodes = load_nodes(root(), node_json("L", "document", "Long.md"));
  const auto items = text_items(assemble_documents(root(), nodes, AssembleOptions{}));
  // Stops the test before items[0] is read from an empty list.
  ASSERT_EQ(items.size(), 1u);
  // Each expected paragraph is 33 characters, so the size is 20,000 times 33 less 2, or 659,998. A
  // difference here tells how much text was lost or left over.
  EXPECT_EQ(items[0].size(), expected.size());
  // Comparing inside EXPECT_TRUE keeps a failure from printing both long strings, as EXPECT_EQ
  // would.
  EXPECT_TRUE(items[0] == expected);
}

}  // namespace
}  // namespace velmora::compile_service
