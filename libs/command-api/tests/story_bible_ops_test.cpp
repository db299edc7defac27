// The story bible's entries on a real project: an imported document's file, node, index row and
// pictures, the refusals of the parent folder and the order of the failures; a new empty entry
// and folder; the duplicate of an entry or folder.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "binder_fixture.hpp"
#include "velmora/command-api/json_bridge.hpp"
#include "velmora/command-api/story_bible_ops.hpp"
#include "velmora/document-io/document.hpp"
#include "velmora/command-api/duplicate.hpp"
#include "velmora/db-index/node_rows.hpp"
#include "velmora/project-model/folder_meta.hpp"
#include "velmora/util-io/content_hash.hpp"
#include "velmora/util-io/text_stats.hpp"

namespace velmora::command_api {
namespace {

using testing::BinderProject;
using testing::read_file;
using testing::write_file;
namespace fs = std::filesystem;
namespace bm = binder_model;

// The sample files belong to the import service's own tests, so a change to them there also
// changes the numbers expected here.
const fs::path fixtures = fs::path(VELMORA_SOURCE_DIR) / "libs/import-service/tests/fixtures";

// Binary mode keeps the bytes as they are, which the comparison of the stored picture needs. A
// file that cannot be opened gives an empty string and no error, so a missing sample shows up only
// in later checks.
std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The error code keeps a missing assets folder from throwing: the loop then has nothing to visit
// and the list is empty. The order of the paths is not defined, so tests rely on the number or on
// a single entry.
std::vector<fs::path> assets(const BinderProject& project) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(project.abs("StoryBible/assets"), ec)) out.push_back(entry.path());
  return out;
}

// One heading, one paragraph and one picture embedded in the text. It serves the cases where an
// import fails only after its picture has been written.
constexpr const char* kPngHtml = "<h1>Port</h1><p>A harbour.</p><img src=\"data:image/png;base64,iVBORw0KGgo=\">";

TEST(ImportDocument, OdtWithPictureBecomesAnEntry) {
  BinderProject project;
  const std::string bible = project.add(bm::NodeKind::folder, "StoryBible");
  const std::string places = project.add(bm::NodeKind::folder, "Places", bible);

  // No title is given, so the entry takes its name from the file name, without its folders and
  // extension: "/home/me/Lighthouse.odt" becomes "Lighthouse".
  ImportDocumentArgs args{slurp(fixtures / "lighthouse-single.odt"), "/home/me/Lighthouse.odt", "location",
                          std::nullopt, "StoryBible/Places"};
  auto reply = import_document(args, project.binder, project.search);
  ASSERT_TRUE(reply) << reply.error().message;
  EXPECT_EQ(reply->entry.disk_path, "StoryBible/Places/Lighthouse.md");
  // The order is headings, paragraphs, lists, images, as the JSON at the end of this test shows.
  EXPECT_EQ(reply->counts, (import_service::BlockCounts{1, 7, 2, 1}));
  // Content the import cannot carry over is named in the reply and does not make it fail.
  EXPECT_EQ(reply->dropped, (std::vector<std::string>{"table"}));

  const auto stored = assets(project);
  ASSERT_EQ(stored.size(), 1u);
  // The picture is stored byte for byte as it was in the document, not encoded again.
  EXPECT_EQ(slurp(stored[0]), slurp(fixtures / "lamp.png"));
  EXPECT_EQ(stored[0].extension(), ".png");

  auto doc = document_io::read_document(project.abs(reply->entry.disk_path));
  ASSERT_TRUE(doc) << doc.error().message();
  // One ulid ties the parts together: it stands in the file, on the node, in the saved layout and
  // in the index row. The checks below go through each of them.
  EXPECT_EQ(doc->meta.id, reply->entry.ulid);
  EXPECT_EQ(doc->meta.title, "Lighthouse");
  ASSERT_TRUE(doc->meta.extra.contains("type"));
  EXPECT_EQ(std::get<std::string>(doc->meta.extra.at("type").data), "location");
  // The link starts at the project folder and not at the entry's own folder, so it reads the same
  // however deep the entry lies. The file name is taken from disk because the import chooses it.
  const std::string link = "![](StoryBible/assets/" + stored[0].filename().string() + ")";
  EXPECT_NE(doc->body.find(link), std::string::npos) << doc->body;
  // While the text is converted, pictures are referred to by placeholders. Each must have been
  // replaced by the path of its stored file before the entry is written.
  EXPECT_EQ(doc->body.find("placeholder:"), std::string::npos);

  const bm::BinderNode node = project.node(reply->entry.ulid);
  EXPECT_EQ(node.parent_ulid, places);
  EXPECT_NE(project.layout_text().find(reply->entry.ulid), std::string::npos);
  auto row = project.row(reply->entry.ulid);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->disk_path, "StoryBible/Places/Lighthouse.md");
  EXPECT_EQ(row->scope, "bible");
  EXPECT_EQ(row->parent_ulid, places);

  // The path and ulid stand at the top level of the reply, while the counts and the dropped kinds
  // are gathered under "report".
  EXPECT_EQ(to_json(*reply).dump(),
            R"({"ulid":")" + reply->entry.ulid +
                R"(","diskPath":"StoryBible/Places/Lighthouse.md","report":{"headings":1,"paragraphs":7,"lists":2,"images":1,"dropped":["table"]}})");
}

TEST(ImportDocument, FoldersAreMadeAndNamesKeptFree) {
  BinderProject project;
  // Neither title nor parent is given, so the entry goes straight into StoryBible, which does not
  // exist yet and is made on the way. Only the last extension is cut off, which leaves
  // "world.notes".
  ImportDocumentArgs args{"Plain notes.", "Notes/world.notes.md", "note", std::nullopt, std::nullopt};
  auto first = import_document(args, project.binder, project.search);
  ASSERT_TRUE(first) << first.error().message;
  EXPECT_EQ(first->entry.disk_path, "StoryBible/world.notes.md");
  EXPECT_FALSE(fs::exists(project.abs("StoryBible/assets")));  // no pictures, no assets folder
  // The same arguments again: the taken name gets "-2" before the extension, and the first entry
  // is not overwritten.
  auto second = import_document(args, project.binder, project.search);
  ASSERT_TRUE(second) << second.error().message;
  EXPECT_EQ(second->entry.disk_path, "StoryBible/world.notes-2.md");
  // The body goes to the document writer as it is; the file format ends it with a newline.
  EXPECT_EQ(document_io::read_document(project.abs(second->entry.disk_path))->body, "Plain notes.\n");

  // Backslashes count as separators, and those at either end are ignored. Places and Ports do not
  // exist yet and are made one inside the other.
  args.parent_path = "\\StoryBible\\Places\\Ports\\";
  args.title = "Harbour";
  auto deep = import_document(args, project.binder, project.search);
  ASSERT_TRUE(deep) << deep.error().message;
  EXPECT_EQ(deep->entry.disk_path, "StoryBible/Places/Ports/Harbour.md");
  const bm::BinderNode node = project.node(deep->entry.ulid);
  // The node is checked for a parent before the optional is dereferenced in the next line.
  ASSERT_TRUE(node.parent_ulid);
  EXPECT_EQ(project.node(*node.parent_ulid).title, "Ports");
  auto row = project.row(deep->entry.ulid);
  ASSERT_TRUE(row);
  // Tree and index must name the same parent, including for a folder that was made during this
  // very import.
  EXPECT_EQ(row->parent_ulid, node.parent_ulid);
}

TEST(ImportDocument, FailuresInOrder) {
  // The cases follow the order of the steps: the format is checked first, then whether there is
  // any content, then the pictures are stored, and only then is the parent folder judged. The last
  // column shows how far an import got.
  struct Case {
    std::string bytes, filename;
    std::optional<std::string> parent;
    ErrorKind kind;
    std::string message;
    std::size_t assets_left;  // pictures written before the failure stay
  } cases[] = {
      {"x", "book.epub", std::nullopt, ErrorKind::invalid_input, "unsupported file format: .epub", 0},
      {"   ", "a.txt", std::nullopt, ErrorKind::invalid_input,
       "the document contains no content that could be imported", 0},
      {kPngHtml, "a.html", "StoryBible/../../x", ErrorKind::invalid_input,
       "Cannot create a bible entry outside StoryBible/", 1},
      {kPngHtml, "a.html", "Manuscript", ErrorKind::invalid_input, "Cannot create a bible entry outside StoryBible/", 1},
      {kPngHtml, "a.html", "/etc", ErrorKind::invalid_input, "Cannot create a bible entry outside StoryBible/", 1},
  };
  for (const Case& c : cases) {
    // Each case gets a new project, so the pictures counted below come from that case alone.
    BinderProject project;
    auto reply = import_document(ImportDocumentArgs{c.bytes, c.filename, "note", std::nullopt, c.parent},
                                 project.binder, project.search);
    ASSERT_FALSE(reply) << c.filename;
    EXPECT_EQ(reply.error().kind, c.kind);
    EXPECT_EQ(reply.error().message, c.message);
    EXPECT_EQ(assets(project).size(), c.assets_left) << c.message;
    EXPECT_FALSE(fs::exists(project.abs("x")));
  }

  BinderProject closed;
  // The fixture starts with an open project. Emptying the state leaves the lock usable, which is
  // what sets this case apart from the poisoned one below.
  closed.binder.project.lock_ignoring_poison()->reset();
  auto none = import_document(ImportDocumentArgs{"text", "a.txt", "note", {}, {}}, closed.binder, closed.search);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().kind, ErrorKind::invalid_input);
  EXPECT_EQ(none.error().message, "no project open");

  BinderProject poisoned;
  poisoned.binder.project.poison_for_test();
  auto poison = import_document(ImportDocumentArgs{"text", "a.txt", "note", {}, {}}, poisoned.binder, poisoned.search);
  ASSERT_FALSE(poison);
  // A poisoned lock is an internal error, whereas having no project open counts as invalid input.
  EXPECT_EQ(poison.error().kind, ErrorKind::internal);
  EXPECT_EQ(poison.error().message, "internal state lock poisoned");
}

// The file on disk is what makes the entry, and the index row is secondary. Without an index the
// call must still succeed and return the entry's path.
TEST(CreateEntryInner, IndexFailureIsOnlyLogged) {
  BinderProject project(false);  // no index open
  auto entry = create_entry_inner(project.binder, project.search, "character", "Orla", std::nullopt, {}, "Keeper.\n");
  ASSERT_TRUE(entry) << entry.error().message;
  EXPECT_EQ(entry->disk_path, "StoryBible/Orla.md");
  EXPECT_TRUE(fs::exists(project.abs("StoryBible/Orla.md")));
}

// Failures come back as text in brackets, which cannot be mistaken for a type. A failed comparison
// then says whether the file was unreadable, had no type or held something other than text.
std::string type_of(const fs::path& file) {
  auto doc = document_io::read_document(file);
  if (!doc) return "(unreadable: " + doc.error().message() + ")";
  const auto it = doc->meta.extra.find("type");
  if (it == doc->meta.extra.end()) return "(none)";
  const std::string* text = it->second.as_string();
  return text ? *text : "(not text)";
}

TEST(CreateStoryEntry, AnEmptyEntryHasItsTypeItsNodeAndItsRowAtOnce) {
  BinderProject project;
  const std::string bible = project.add(bm::NodeKind::folder, "StoryBible");
  // The parent exists already, so the entries must be placed under this node and not under a
  // second folder of the same name.
  const std::string people = project.add(bm::NodeKind::folder, "People", bible);

  const CreateStoryEntryArgs args{"note", "Untitled entry", "StoryBible/People"};
  auto first = create_story_entry(args, project.binder, project.search);
  ASSERT_TRUE(first) << first.error().message;
  // Two entries made with the same default title must both survive, so the second gets a number in
  // its file name.
  auto second = create_story_entry(args, project.binder, project.search);
  ASSERT_TRUE(second) << second.error().message;
  EXPECT_EQ(first->disk_path, "StoryBible/People/Untitled entry.md");
  EXPECT_EQ(second->disk_path, "StoryBible/People/Untitled entry-2.md");

  // All parts must be in place when the call returns, since nothing here rescans the project or
  // saves the entry in between.
  for (const CreatedEntry& entry : {*first, *second}) {
    EXPECT_EQ(type_of(project.abs(entry.disk_path)), "note");
    EXPECT_EQ(document_io::read_document(project.abs(entry.disk_path))->meta.id, entry.ulid);
    EXPECT_EQ(project.node(entry.ulid).parent_ulid, people);
    EXPECT_NE(project.layout_text().find(entry.ulid), std::string::npos);
    auto row = project.row(entry.ulid);
    ASSERT_TRUE(row) << entry.disk_path;
    EXPECT_EQ(row->disk_path, entry.disk_path);
    EXPECT_EQ(row->scope, "bible");
    EXPECT_EQ(row->entry_type, "note");
    EXPECT_EQ(row->parent_ulid, people);
  }

  // The parent is judged before any folder is made for it, so a refusal leaves no Manuscript
  // folder behind.
  auto outside = create_story_entry({"note", "Stray", "Manuscript"}, project.binder, project.search);
  ASSERT_FALSE(outside);
  EXPECT_EQ(outside.error(), CommandError::invalid_input("Cannot create a bible entry outside StoryBible/"));
  EXPECT_FALSE(fs::exists(project.abs("Manuscript")));
}

TEST(CreateBibleFolder, AFolderHasItsFolderFileItsNodeAndItsRow) {
  BinderProject project;  // no story bible yet: the folder above is made too
  // No parent and "StoryBible" in the next call mean the same place. The second call must find the
  // folder the first one made and not add another.
  auto first = create_bible_folder(project.binder, project.search, "New folder", std::nullopt);
  ASSERT_TRUE(first) << first.error().message;
  auto second = create_bible_folder(project.binder, project.search, "New folder", "StoryBible");
  ASSERT_TRUE(second) << second.error().message;
  auto inner = create_bible_folder(project.binder, project.search, "New folder", "StoryBible/New folder");
  ASSERT_TRUE(inner) << inner.error().message;
  EXPECT_EQ(first->disk_path, "StoryBible/New folder");
  // A folder takes its number after a space, while an entry's file name takes it after a hyphen.
  EXPECT_EQ(second->disk_path, "StoryBible/New folder 2");
  // Names need to be free only within their own folder, so this one keeps its name without a
  // number.
  EXPECT_EQ(inner->disk_path, "StoryBible/New folder/New folder");
  EXPECT_EQ(inner->parent_ulid, first->ulid);
  EXPECT_EQ(project.children().size(), 1u);  // one story bible at the top

  for (const BinderNodeDto& made : {*first, *second, *inner}) {
    EXPECT_EQ(made.scope, "bible");
    auto meta = project_model::load_folder_meta(project.abs(made.disk_path));
    // Two things are tested: the outer result says whether reading worked, the inner one whether a
    // folder file was there at all.
    ASSERT_TRUE(meta && *meta) << made.disk_path;
    EXPECT_EQ((*meta)->ulid, made.ulid);
    EXPECT_EQ((*meta)->title, made.title);
    EXPECT_NE(project.layout_text().find(made.ulid), std::string::npos);
    auto row = project.row(made.ulid);
    ASSERT_TRUE(row) << made.disk_path;
    EXPECT_EQ(row->kind, "folder");
    EXPECT_EQ(row->disk_path, made.disk_path);
    EXPECT_EQ(row->scope, "bible");
    EXPECT_EQ(row->parent_ulid, made.parent_ulid);
  }

  // The second path begins with StoryBible/ but leads out of it again, so a look at the beginning
  // of the text alone would let it through.
  for (const char* parent : {"Manuscript", "StoryBible/../Manuscript"}) {
    auto outside = create_bible_folder(project.binder, project.search, "Stray", std::string(parent));
    ASSERT_FALSE(outside) << parent;
    EXPECT_EQ(outside.error(), CommandError::invalid_input("Cannot create a bible entry outside StoryBible/"));
  }
  EXPECT_FALSE(fs::exists(project.abs("Manuscript")));
}

TEST(DuplicateBibleNode, EntriesAndFoldersAreCopiedInsideTheStoryBible) {
  BinderProject project;
  const std::string bible = project.add(bm::NodeKind::folder, "StoryBible");
  auto orla = create_story_entry({"character", "Orla", "StoryBible/People"}, project.binder, project.search);
  ASSERT_TRUE(orla) << orla.error().message;
  // The folder People was made along with the entry, so its ulid is found through the entry's
  // parent.
  const std::string people = *project.node(orla->ulid).parent_ulid;

  // The cases share one project and build on each other, so their order matters. The first takes
  // "Orla Copy", which forces "Orla Copy 2" on the second. The Spanish name is still free and
  // needs no number. With no target the copy goes to the top of the story bible, where "Orla" is
  // not taken and stays as it is. The folder is copied next to itself and must be renamed.
  struct Case {
    std::string source;
    std::optional<std::string> target;
    std::string locale;
    std::string path;  // of the copy
  } cases[] = {
      {orla->ulid, "StoryBible/People", "en", "StoryBible/People/Orla Copy.md"},
      {orla->ulid, "/StoryBible/People/", "en-GB", "StoryBible/People/Orla Copy 2.md"},
      {orla->ulid, "StoryBible/People", "es", "StoryBible/People/Orla Copia.md"},
      {orla->ulid, std::nullopt, "en", "StoryBible/Orla.md"},
      {people, "StoryBible", "en", "StoryBible/People Copy"},
  };
  for (const Case& c : cases) {
    auto copy = duplicate_bible_node(project.binder, project.search, c.source, c.target, c.locale);
    ASSERT_TRUE(copy) << c.path << ": " << copy.error().message;
    auto row = project.row(*copy);
    ASSERT_TRUE(row) << c.path;
    EXPECT_EQ(row->disk_path, c.path);
    EXPECT_EQ(row->scope, "bible");
    // The copied ulid may belong to an entry or a folder. Entries carry their type in the front
    // matter and in the row, while folders have a folder file instead.
    if (project.node(*copy).kind == bm::NodeKind::document) {
      EXPECT_EQ(type_of(project.abs(c.path)), "character") << c.path;
      EXPECT_EQ(row->entry_type, "character");
    } else {
      auto meta = project_model::load_folder_meta(project.abs(c.path));
      ASSERT_TRUE(meta && *meta) << c.path;
      // The copied folder file must hold the new ulid. With the old one, two folders would claim
      // the same identity.
      EXPECT_EQ((*meta)->ulid, *copy);
      EXPECT_EQ(project.node(*copy).parent_ulid, bible);
    }
  }
  // The contents come along with the folder. They keep their names, because nothing in the new
  // folder competes with them.
  EXPECT_EQ(type_of(project.abs("StoryBible/People Copy/Orla.md")), "character");
}

// A copy is searched, filtered and linked by what it holds at once, as after a save of it: the
// story bible's panels and the search must not miss it until it is edited.
TEST(DuplicateBibleNode, TheCopyHasTheRowsASaveOfItWrites) {
  // Neither this id nor the next belongs to a node of the project. Links and relationships are
  // recorded by the ids in the text, whether or not their targets exist.
  constexpr std::string_view kAna = "01HZZZZZZZZZZZZZZZZZZZZANA";
  constexpr std::string_view kBeat = "01HZZZZZZZZZZZZZZZZZZZBEAT";
  BinderProject project;
  project.add(bm::NodeKind::folder, "StoryBible");
  auto orla = create_story_entry({"scene", "Orla", "StoryBible/People"}, project.binder, project.search);
  ASSERT_TRUE(orla) << orla.error().message;
  const std::string people = *project.node(orla->ulid).parent_ulid;
  // The file is replaced directly on disk after the entry was created without a synopsis, tags or
  // links. The rows expected below therefore have to come from the text that was copied.
  const std::string text = "---\nid: " + orla->ulid + "\ntitle: \"Orla\"\ntype: scene\nsynopsis: \"At the light\"\n"
                           "tags:\n  - brave\nrelationships:\n  - target: " + std::string(kAna) +
                           "\n    type: ally\nbeats_fulfilled:\n  - " + std::string(kBeat) +
                           "\nscaffolded_by: \"scene:arc\"\n---\n\nOrla meets <!--wl:" + std::string(kAna) +
                           "|Ana--> at the lighthouse.\n";
  write_file(project.abs("StoryBible/People/Orla.md"), text);
  // The chapter lies outside the story bible and has only a link in its text, so it shows which
  // rows a manuscript document gets as well.
  const std::string chapter = project.add(bm::NodeKind::document, "Chapter");
  write_file(project.abs("Chapter.md"), "---\nid: " + chapter + "\ntitle: \"Chapter\"\n---\n\nThe quay at dusk, with <!--wl:" +
                                            std::string(kAna) + "|Ana-->.\n");

  // Runs a query with the ulid as its one parameter and collects the first column. A query that
  // fails is reported with its text and gives an empty list, so the comparison after it fails too.
  const auto texts = [&](std::string_view sql, const std::string& ulid) {
    std::vector<std::string> out;
    project.with_db([&](db_index::IndexDb& db) {
      auto rows = db_index::query_rows(db, sql, {ulid}, [](const db_index::Row& r) { return r.text(0); });
      EXPECT_TRUE(rows) << sql;
      if (rows) out = *rows;
    });
    return out;
  };
  using Texts = std::vector<std::string>;
  struct Case {
    std::string name;
    // The three ways of copying take different arguments, so each case brings its own call. The
    // calls run in the loop below, in order, on the same project.
    std::function<std::expected<std::string, CommandError>()> duplicate;
    std::string copy_path;  // of the copied document
    bool entry;
  } cases[] = {
      {"entry", [&] { return duplicate_bible_node(project.binder, project.search, orla->ulid, "StoryBible/People", "en"); },
       "StoryBible/People/Orla Copy.md", true},
      {"folder", [&] { return duplicate_bible_node(project.binder, project.search, people, "StoryBible", "en"); },
       "StoryBible/People Copy/Orla.md", true},
      {"manuscript", [&] { return duplicate_node(project.binder, project.search, chapter, std::nullopt, "en"); },
       "Chapter Copy.md", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto copied = c.duplicate();
    ASSERT_TRUE(copied) << copied.error().message;
    std::string copy;
    project.with_db([&](db_index::IndexDb& db) {
      // Looked up by path, because for a folder the call returns the ulid of the folder's copy and
      // not that of the document inside it.
      auto row = db_index::node_by_path(db, c.copy_path);
      ASSERT_TRUE(row && *row);
      copy = (*row)->ulid;
      const std::string written = read_file(project.abs(c.copy_path));
      // Hash and word count are worked out anew from the file as it now stands on disk. The copy
      // has an id and possibly a title of its own, so the figures of the original's text need not
      // fit.
      EXPECT_EQ((*row)->content_hash, util_io::content_hash(written));
      EXPECT_EQ((*row)->word_count, static_cast<std::int64_t>(util_io::count_words(written)));
      if (c.entry) EXPECT_EQ((*row)->synopsis, "At the light");
    });
    // Each word stands in the body of its document and not in its front matter. The query also
    // asks for the ulid, because earlier copies contain the same word.
    const std::string word = c.entry ? "lighthouse" : "dusk";
    EXPECT_EQ(texts("SELECT ulid FROM doc_fts WHERE doc_fts MATCH 'body:" + word + "' AND ulid = ?1", copy), Texts{copy});
    // The link comes from the marker in the body. One row is expected, although an entry names the
    // same target in its relationships too.
    EXPECT_EQ(texts("SELECT target_ulid FROM story_link WHERE src_ulid = ?1", copy), Texts{std::string(kAna)});
    // The chapter has no tags, relationships or scaffold, so the remaining checks apply to entries
    // only.
    if (!c.entry) continue;
    EXPECT_EQ(texts("SELECT keyword FROM node_keyword WHERE node_ulid = ?1", copy), Texts{"brave"});
    // A fulfilled beat is stored as a relationship of type "fulfills" beside the ones listed as
    // such. Sorting by type makes the order of the two rows certain.
    EXPECT_EQ(texts("SELECT type || ' ' || to_ulid FROM story_relationship WHERE from_ulid = ?1 ORDER BY type", copy),
              (Texts{"ally " + std::string(kAna), "fulfills " + std::string(kBeat)}));
    // "scene:arc" is split at the colon into family and methodology, and the query joins the two
    // again for the comparison.
    EXPECT_EQ(texts("SELECT family || ':' || methodology_id FROM craft_scaffold WHERE node_ulid = ?1", copy),
              Texts{"scene:arc"});
  }
}

TEST(DuplicateBibleNode, RefusalsLeaveTheProjectAsItWas) {
  BinderProject project;
  const std::string bible = project.add(bm::NodeKind::folder, "StoryBible");
  const std::string port = project.add(bm::NodeKind::document, "Port", bible);
  const std::string chapter = project.add(bm::NodeKind::document, "Chapter 1");
  // Taken after the nodes were added and before the first refusal, so any change found at the end
  // comes from a refused call.
  const std::string layout = project.layout_text();
  const std::string boundary = "Cannot paste a node across the manuscript/story-bible boundary";

  // The boundary holds in both directions: a chapter may not enter the story bible and an entry
  // may not leave it, not even by a path that starts inside. An unknown source is reported with
  // its ulid.
  struct Case {
    std::string source;
    std::optional<std::string> target;
    CommandError error;
  } cases[] = {
      {"01ARZ3NDEKTSV4RRFFQ69G5FAV", "StoryBible", CommandError::invalid_input("source node 01ARZ3NDEKTSV4RRFFQ69G5FAV not found")},
      {chapter, "StoryBible", CommandError::invalid_input(boundary)},
      {port, "Manuscript", CommandError::invalid_input(boundary)},
      {port, "StoryBible/../Manuscript", CommandError::invalid_input(boundary)},
  };
  for (const Case& c : cases) {
    auto copy = duplicate_bible_node(project.binder, project.search, c.source, c.target, "en");
    ASSERT_FALSE(copy) << c.error.message;
    EXPECT_EQ(copy.error(), c.error);
  }
  EXPECT_EQ(project.layout_text(), layout);
  // The three are the StoryBible folder, the entry Port and the chapter.
  EXPECT_EQ(project.tree().nodes.size(), 3u);
  EXPECT_FALSE(fs::exists(project.abs("Manuscript")));
}

}  // namespace
}  // namespace velmora::command_api
