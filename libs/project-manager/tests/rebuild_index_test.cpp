/*
 * Checks rebuild_index, which fills the index from the files of a project. The first tests write
 * files, rebuild and compare rows, full-text bodies, tags, craft rows and relationships with what
 * the front matter says. Others cover files and folders that cannot be read, and a project large
 * enough for worker threads. The last group builds the same project in two ways, alone and inside
 * a transaction of the caller's, and demands equal dumps. It also kills a rebuild in a child
 * process to see what is left on disk.
 */
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "rebuild_fixture.hpp"
#include "velmora/db-index/craft.hpp"
#include "velmora/document-io/document.hpp"

namespace velmora::project_manager {
namespace {

using testing::layout_node;
using testing::row;
using testing::ulid;
using util_io::LogLevel;
using util_io::testing::LogCapture;

class RebuildIndexTest : public testing::RebuildTest {
 protected:
  // Sorted by keyword, so expected lists are in alphabetical order and not in the order of the
  // front matter.
  std::vector<std::string> tags_of(std::string_view id) {
    return column("SELECT keyword FROM node_keyword WHERE node_ulid = ?1 ORDER BY keyword", {id});
  }

  // Returns the count rebuild_index reports. A failure is recorded as a test failure and then
  // reads as 0, so callers can compare the number directly.
  std::size_t rebuild() {
    auto built = rebuild_index(db(), root());
    EXPECT_TRUE(built) << built.error().message();
    return built ? *built : 0;
  }
};

TEST_F(RebuildIndexTest, titles_come_from_front_matter_heading_row_or_file_name) {
  // Long enough to push the title line in late.md out of the part of the front matter that is
  // searched for a title. That file also has no heading, so its name is used.
  const std::string padding(2100, 'x');
  struct Case {
    std::string path;
    std::string text;
    std::string title;
  };
  // The order of sources shows in the cases: a title line wins over a heading even when it is
  // empty, and the first of two title lines counts. A heading may stand below other text but needs
  // a blank after the '#', and its trailing blanks are dropped. A canvas without a name loses the
  // whole ".flow.json" suffix, not just ".json".
  const Case cases[] = {
      {"Chapter1.md", "Some words first.\n# Chapter One  \nText.\n", "Chapter One"},
      {"plain.md", "No heading here.\n#NotAHeading\n", "plain"},
      {"OldMac.md", "Some words first.\r# Chapter One\rText.\r", "Chapter One"},
      {"empty-title.md", "---\ntitle: \n---\n# Heading\n", ""},
      {"quoted.md", "---\ntitle: \"The Storm\"\ntitle: Second\n---\nBody\n", "The Storm"},
      {"late.md", "---\nsynopsis: " + padding + "\ntitle: Too Late\n---\nBody\n", "late"},
      {"Board.flow.json", R"({"header": {"canvasId": "c1", "name": "Plot Board"}})",
       "Plot Board"},
      {"Unnamed.flow.json", R"({"header": {"name": ""}, "nodes": []})", "Unnamed"},
  };
  for (const auto& c : cases) write(c.path, c.text);
  EXPECT_EQ(rebuild(), std::size(cases));
  for (const auto& c : cases) {
    const auto r = at(c.path);
    ASSERT_TRUE(r) << c.path;
    EXPECT_EQ(r->title, c.title) << c.path;
  }
  EXPECT_EQ(at("Board.flow.json")->ulid, "c1");
  EXPECT_EQ(at("Board.flow.json")->kind, "canvas");
  // A canvas file is JSON, so nothing in it is counted as words.
  EXPECT_EQ(at("Board.flow.json")->word_count, 0);
}

// The editor writes a title or synopsis with a quote, a backslash or a tab as a double-quoted
// scalar with escapes; the index must hold the text the writer typed, as the editor reads it.
TEST_F(RebuildIndexTest, escaped_titles_and_synopses_read_as_the_editor_wrote_them) {
  const std::pair<std::string, std::string> cases[] = {
      {"The \"Red\" Door", "She said \"no\""},
      {"Ends on a \"quote\"", "\"Quoted whole\""},
      {"Back\\slash", "Tab\there"},
      {"Ca\u00f1\u00f3n \"Seco\"", "Plain words"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    document_io::DocumentMeta meta;
    meta.id = ulid("Q" + std::to_string(i));
    meta.title = cases[i].first;
    meta.synopsis = cases[i].second;
    // The files are written by the same serializer that the editor side uses, so the escapes are
    // real ones and not spelled out by hand.
    write("Doc" + std::to_string(i) + ".md", document_io::serialize_document(meta, "Words.\n"));
  }
  EXPECT_EQ(rebuild(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const std::string path = "Doc" + std::to_string(i) + ".md";
    const auto read = document_io::read_document(root() / path);
    ASSERT_TRUE(read) << path;
    const auto r = at(path);
    ASSERT_TRUE(r) << path;
    // Comparing with the reader alone would pass if both sides undid the escapes wrongly in the
    // same way. The next two checks pin the text as it was typed.
    EXPECT_EQ(r->title, read->meta.title) << path;
    EXPECT_EQ(r->title, cases[i].first) << path;
    EXPECT_EQ(r->synopsis, cases[i].second) << path;
  }
}

TEST_F(RebuildIndexTest, rows_carry_front_matter_fields_scope_and_searchable_body) {
  const std::string id = ulid("S1");
  // The first language line is empty and must be passed over for the second, so the row ends up
  // with "en".
  const std::string text = "---\nid: " + id +
                           "\ntitle: Storm\nsynopsis: \"At sea\"\nlanguage:\nlanguage: en\n"
                           "label: red\nstatus: draft\ntype: Scene\n---\n\nThe storm broke.\n";
  write("Manuscript/Storm.md", text);
  write("Manuscript/Untitled.md", "Only words.\n");
  write("StoryBible/Mara.md", "---\ntitle: Mara\n---\nA sailor.\n");
  // From here to the temporary file, everything but the file named in the layout must stay out:
  // trash, a hidden folder, an image, a text file and an editor's temporary copy.
  write("Trash/Cut.md", "---\ntitle: Cut\n---\n");
  write(".hidden/Secret.md", "Secret.\n");
  write("Manuscript/picture.png", "png");
  write("Manuscript/notes.txt", "notes");
  write("Manuscript/.~Storm.md.3", "temp");
  const std::string layout_id = ulid("L1");
  // Untitled.md carries no id, so the layout's ulid has to become the row's and no new one may be
  // generated.
  save_nodes({layout_node(layout_id, project_model::NodeKind::document, "Manuscript/Untitled.md")});

  EXPECT_EQ(rebuild(), 3u);
  const auto storm = at("Manuscript/Storm.md");
  ASSERT_TRUE(storm);
  EXPECT_EQ(storm->ulid, id);
  EXPECT_EQ(storm->kind, "document");
  EXPECT_EQ(storm->synopsis, "At sea");
  EXPECT_EQ(storm->language, "en");
  EXPECT_EQ(storm->label, "red");
  EXPECT_EQ(storm->status, "draft");
  EXPECT_EQ(storm->entry_type, "Scene");
  EXPECT_EQ(storm->scope, "manuscript");
  // The hash covers the whole file, front matter included, so a change to a title or a status
  // alone also changes it.
  EXPECT_EQ(storm->content_hash, util_io::content_hash(text));
  EXPECT_EQ(storm->word_count, static_cast<std::int64_t>(util_io::count_words(text)));
  EXPECT_EQ(body_of(id), "The storm broke.\n");
  EXPECT_EQ(at("Manuscript/Untitled.md")->ulid, layout_id);
  // A field the file does not have is stored as NULL and not as an empty string.
  EXPECT_EQ(at("Manuscript/Untitled.md")->synopsis, std::nullopt);
  EXPECT_EQ(at("StoryBible/Mara.md")->scope, "bible");
  EXPECT_FALSE(at("Trash/Cut.md"));
  EXPECT_FALSE(at(".hidden/Secret.md"));
  EXPECT_FALSE(at("Manuscript/picture.png"));
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM node"), "3");
}

// A sync conflict's losing copy is filed under conflicts/ with its document's id and text; the
// index must keep the document's own row and words, and list no copy.
TEST_F(RebuildIndexTest, copies_filed_under_conflicts_never_stand_for_their_document) {
  const std::string id = ulid("C1");
  write("Manuscript/Storm.md", "---\nid: " + id + "\ntitle: Storm\n---\nThe storm broke.\n");
  write("conflicts/Manuscript/Storm (conflicted copy).md",
        "---\nid: " + id + "\ntitle: Old storm\n---\nThe storm held.\n");
  write("conflicts/Manuscript/Loose.md", "# Loose\nA copy without an id.\n");
  write("Manuscript/conflicts/Nested.md", "# Nested\n");
  // The layout names only the real document. The copy claims the same id, so indexing it after the
  // original would replace the title and the words of the row.
  save_nodes({layout_node(id, project_model::NodeKind::document, "Manuscript/Storm.md")});

  EXPECT_EQ(rebuild(), 1u);
  const auto storm = at("Manuscript/Storm.md");
  ASSERT_TRUE(storm);
  EXPECT_EQ(storm->ulid, id);
  EXPECT_EQ(storm->title, "Storm");
  EXPECT_EQ(body_of(id), "The storm broke.\n");
  // Listing the paths shows more than the count: the one remaining row is the document in
  // Manuscript/ and not one of the copies.
  EXPECT_EQ(column("SELECT disk_path FROM node"), std::vector<std::string>{"Manuscript/Storm.md"});
  // Each search word occurs only in a copy, one per file, so any copy that reached the full-text
  // table would be found.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM doc_fts WHERE doc_fts MATCH 'held OR loose OR nested'"), "0");
}

// Files written by other editors: CR LF line ends, a byte-order mark, a closing line that
// ends the file. Each keeps the identity and the fields its front matter gives it.
TEST_F(RebuildIndexTest, front_matter_of_files_from_other_editors_is_read) {
  struct Case {
    std::string path;
    std::string id;
    std::string text;
    std::string body;
    std::int64_t words;
  };
  // The body keeps the line ends of its file, CR LF in the first case. In the last case the
  // closing line has no line break after it, which still closes the block and leaves an empty body
  // with 0 words.
  const Case cases[] = {
      {"Crlf.md", ulid("W1"), "---\r\nid: " + ulid("W1") + "\r\ntitle: \"Storm\"\r\nstatus: draft\r\n---\r\n\r\nRain.\r\n",
       "Rain.\r\n", 1},
      {"Bom.md", ulid("W2"), "\xEF\xBB\xBF---\nid: " + ulid("W2") + "\ntitle: \"Storm\"\nstatus: draft\n---\n\nRain.\n", "Rain.\n", 1},
      {"Closed.md", ulid("W3"), "---\nid: " + ulid("W3") + "\ntitle: \"Storm\"\nstatus: draft\n---", "", 0},
  };
  for (const auto& c : cases) write(c.path, c.text);
  EXPECT_EQ(rebuild(), std::size(cases));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const auto r = at(c.path);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->ulid, c.id);
    EXPECT_EQ(r->title, "Storm");
    EXPECT_EQ(r->status, "draft");
    EXPECT_EQ(body_of(r->ulid), c.body);
    EXPECT_EQ(r->word_count, c.words);
  }
}

// The index must know a file by the id the editor reads from it: a closing line with trailing
// blanks and lone CR line ends close the front matter for both, a line that only starts with
// "---" for neither.
TEST_F(RebuildIndexTest, a_document_keeps_the_id_the_editor_reads) {
  struct Case {
    std::string path;
    std::string text;
    std::string body;  // searchable; empty: the whole text
    bool front_matter;
  };
  // The first two blocks close, with trailing blanks and with lone CRs. The third has four dashes,
  // so the block never closes, nothing in it counts as front matter, and the whole text is
  // searchable.
  const Case cases[] = {
      {"Spaces.md", "---\nid: " + ulid("S1") + "\ntitle: \"Storm\"\nstatus: draft\n--- \t\n\nRain.\n", "Rain.\n", true},
      {"OldMac.md", "---\rid: " + ulid("S2") + "\rtitle: \"Storm\"\rstatus: draft\r---\r\rRain.\r", "Rain.\r", true},
      {"Dashes.md", "---\nid: " + ulid("S3") + "\ntitle: \"Storm\"\nstatus: draft\n----\n\nRain.\n", "", false},
  };
  for (const auto& c : cases) write(c.path, c.text);
  EXPECT_EQ(rebuild(), std::size(cases));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const auto r = at(c.path);
    ASSERT_TRUE(r);
    // The expected id is taken from what the document reader returns, so the test fails as soon as
    // index and editor disagree about where front matter ends.
    const auto doc = document_io::read_document(root() / c.path);
    ASSERT_TRUE(doc.has_value()) << doc.error().message();
    if (c.front_matter) {
      EXPECT_EQ(r->ulid, doc->meta.id);
      EXPECT_EQ(r->title, "Storm");
      EXPECT_EQ(r->status, "draft");
    } else {
      // Cuts the ulid out of the text: "---\nid: " is 8 characters long and a ulid 26. The row
      // must have some other id, because this one is ordinary text here.
      EXPECT_NE(r->ulid, c.text.substr(8, 26));
      EXPECT_EQ(r->title, "Dashes");
      EXPECT_EQ(r->status, std::nullopt);
    }
    EXPECT_EQ(body_of(r->ulid), c.body.empty() ? c.text : c.body);
  }
}

TEST_F(RebuildIndexTest, a_second_rebuild_keeps_identities_and_binder_fields) {
  write("Book/One.md", "# One\n");
  ASSERT_EQ(rebuild(), 1u);
  auto first = *at("Book/One.md");
  // These values are set on the row only and appear nowhere in the file. If the second rebuild
  // replaced the row without looking at the old one, they would be lost.
  first.order_index = 7;
  first.section_type = "chapter";
  first.label = "blue";
  upsert(first);
  // The new heading must reach the title, while the file without an id keeps its ulid through the
  // existing row for the same path.
  write("Book/One.md", "# One, revised\n");
  ASSERT_EQ(rebuild(), 1u);
  const auto second = at("Book/One.md");
  EXPECT_EQ(second->ulid, first.ulid);
  EXPECT_EQ(second->title, "One, revised");
  EXPECT_EQ(second->order_index, 7);
  EXPECT_EQ(second->section_type, "chapter");
  EXPECT_EQ(second->label, "blue");
}

TEST_F(RebuildIndexTest, story_bible_tags_follow_the_front_matter) {
  struct Case {
    std::string name;
    std::string front_matter;
    std::vector<std::string> tags;
  };
  // In Block, the item without a value is dropped and the title line ends the list, so the later
  // "- stray" is no tag. A plain value after "tags:" counts as a single tag. The Escaped tags are
  // listed by sort order, with their quotes and backslashes restored.
  const Case cases[] = {
      {"Empty", "tags: []\n", {}},
      {"Block", "tags:\n  - a\n  - \"b\"\n  -\ntitle: Block\n- stray\n", {"a", "b"}},
      {"Inline", "tags: a\n", {"a"}},
      {"None", "title: None\n", {}},
      {"Escaped", "tags: \n  - \"say \\\"hi\\\"\"\n  - \"back\\\\slash\"\n", {"back\\slash", "say \"hi\""}},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    write("StoryBible/" + cases[i].name + ".md",
          "---\nid: " + ulid("T" + std::to_string(i)) + "\n" + cases[i].front_matter +
              "---\nBody\n");
  }
  write("StoryBible/Bare.md", "No front matter.\n");
  write("Manuscript/Tagged.md", "---\nid: " + ulid("MS") + "\ntags: a\n---\n");
  // T3 is the entry None, the fourth case. Its stale keyword must disappear, since a story-bible
  // file without tags means no tags and not "leave them as they are".
  upsert(row(ulid("T3"), "StoryBible/None.md"));
  exec("INSERT INTO node_keyword (node_ulid, keyword) VALUES (?1, 'stale')", {ulid("T3")});

  rebuild();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(tags_of(ulid("T" + std::to_string(i))), cases[i].tags) << cases[i].name;
  }
  EXPECT_EQ(tags_of(at("StoryBible/Bare.md")->ulid), std::vector<std::string>{});
  // Tags are kept for story-bible entries only; the same line in a manuscript file has no effect.
  EXPECT_EQ(tags_of(ulid("MS")), std::vector<std::string>{});
  EXPECT_EQ(at("StoryBible/Block.md")->title, "Block");
}

TEST_F(RebuildIndexTest, craft_rows_come_from_story_bible_documents) {
  const std::string theme = ulid("TH"), scene = ulid("SC"), other_scene = ulid("SC2");
  const std::string beat = ulid("BEAT"), ally = ulid("AL");
  // The theme names the first scene twice, once as a plain ulid with a meaning and once as a link
  // comment with a label. Both have to give one link that keeps "grief". The item without a scene
  // is skipped, and "plot:three-act" splits at the colon into family and methodology.
  write("StoryBible/Themes/Loss.md",
        "---\nid: " + theme +
            "\ntitle: Loss\ntype: Theme\nappears_in:\n  - scene: " + scene +
            "\n    meaning: grief\n  - scene: \"<!--wl:" + scene + "|Storm-->\"\n  - scene: " +
            other_scene + "\n  - meaning: no scene\nscaffolded_by: plot:three-act\n---\n");
  // The beat 42 is not a ulid and must be dropped. The scaffold marker has only a family here,
  // which is not enough to record one.
  write("StoryBible/Scenes/Storm.md", "---\nid: " + scene +
                                          "\ntype: scene\nbeats_fulfilled:\n  - " + beat +
                                          "\n  - 42\nscaffolded_by: plot\nrelationships:\n"
                                          "  - target: " + ally +
                                          "\n    type: ally\n    forwardLabel: helps\n---\n");
  write("StoryBible/Scenes/Calm.md", "---\nid: " + other_scene + "\ntype: scene\n---\n");
  write("StoryBible/People/Ally.md", "---\nid: " + ally + "\ntitle: Ally\n---\n");
  // A scaffold recorded earlier survives a marker without a methodology.
  upsert(row(scene, "StoryBible/Scenes/Storm.md"));
  ASSERT_TRUE(db_index::set_craft_scaffold(db(), scene, db_index::CraftScaffold{"scene", "old"}));

  rebuild();
  // The links run from scene to theme although the theme's file lists them, so the scenes are the
  // sources.
  EXPECT_EQ(column("SELECT source_ulid || ' ' || target_id || ' ' || COALESCE(meaning, '-') "
                   "FROM craft_link WHERE kind = 'theme' ORDER BY source_ulid"),
            (std::vector<std::string>{scene + " " + theme + " grief",
                                      other_scene + " " + theme + " -"}));
  EXPECT_EQ(column("SELECT to_ulid FROM story_relationship WHERE from_ulid = ?1 AND type = "
                   "'fulfills'",
                   {scene}),
            std::vector<std::string>{beat});
  EXPECT_EQ(column("SELECT to_ulid || ' ' || forward_label FROM story_relationship WHERE "
                   "from_ulid = ?1 AND type = 'ally'",
                   {scene}),
            std::vector<std::string>{ally + " helps"});
  // The scene still shows the scaffold stored before the rebuild, while the theme's comes from its
  // front matter.
  EXPECT_EQ(column("SELECT node_ulid || ' ' || family || ' ' || methodology_id FROM "
                   "craft_scaffold ORDER BY node_ulid"),
            (std::vector<std::string>{scene + " scene old", theme + " plot three-act"}));
}

TEST_F(RebuildIndexTest, relationships_follow_the_current_front_matter) {
  const std::string entry = ulid("E"), friend_id = ulid("F"), beat = ulid("B");
  write("StoryBible/Entry.md", "---\nid: " + entry + "\ntitle: Entry\n---\n");
  upsert(row(entry, "StoryBible/Entry.md"));
  // Two stored relationships that the file does not mention. The derivation owns "friend" and must
  // remove it, but has to leave "fulfills", which comes from a scene's list of beats and not from
  // its relationships.
  exec("INSERT INTO story_relationship (from_ulid, to_ulid, type) VALUES (?1, ?2, 'friend')",
       {entry, friend_id});
  exec("INSERT INTO story_relationship (from_ulid, to_ulid, type) VALUES (?1, ?2, 'fulfills')",
       {entry, beat});
  // Called directly and not through a rebuild, so nothing else can have removed or restored a row.
  derive_bible_relationships(db(), root());
  EXPECT_EQ(column("SELECT type FROM story_relationship WHERE from_ulid = ?1", {entry}),
            std::vector<std::string>{"fulfills"});
}

TEST_F(RebuildIndexTest, a_file_that_cannot_be_read_is_skipped_with_a_warning) {
  write("Good.md", "# Good\n");
  // The link has a proper document name but no target, so the walk finds it and the reading fails.
  std::filesystem::create_symlink(root() / "nowhere.md", root() / "Dangling.md");
  LogCapture log;
  // The count is 2 although only Good.md gets a row: a skipped file is included in it.
  EXPECT_EQ(rebuild(), 2u);
  EXPECT_TRUE(at("Good.md"));
  EXPECT_FALSE(at("Dangling.md"));
  // The warning must name the file and the kind of error, and appear exactly once. The path before
  // the file name is left open, since it depends on the temporary folder.
  const auto records = log.records();
  EXPECT_EQ(std::count_if(records.begin(), records.end(),
                          [](const auto& r) {
                            return r.level == LogLevel::warn &&
                                   r.message.starts_with("rebuild_index: skipping ") &&
                                   r.message.find("Dangling.md: I/O error: ") != std::string::npos;
                          }),
            1);
}

TEST_F(RebuildIndexTest, a_folder_that_cannot_be_walked_fails_with_io) {
  // Unlike a single bad file, a project folder that cannot be listed ends the rebuild with an
  // error, so the caller does not mistake it for an empty project.
  auto built = rebuild_index(db(), root() / "missing");
  ASSERT_FALSE(built);
  EXPECT_EQ(built.error().kind, RebuildError::Kind::Io);
  EXPECT_TRUE(built.error().message().starts_with("I/O error: ")) << built.error().message();
}

// Enough files for the scan to run on worker threads; the result must not depend on it.
TEST_F(RebuildIndexTest, many_files_are_indexed_like_one) {
  std::vector<project_model::ProjectNode> nodes;
  for (int i = 0; i < 300; ++i) {
    const std::string path = "Book/Scene " + std::to_string(i) + ".md";
    write(path, "---\ntitle: Scene " + std::to_string(i) + "\n---\nWords of scene " +
                    std::to_string(i) + ".\n");
    // Only even scenes are in the layout. Scene 42 must therefore get the layout's ulid N42, while
    // an odd one such as 299 gets a generated ulid but its title and body all the same.
    if (i % 2 == 0) nodes.push_back(layout_node(ulid("N" + std::to_string(i)), project_model::NodeKind::document, path));
  }
  save_nodes(std::move(nodes));
  EXPECT_EQ(rebuild(), 300u);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM node"), "300");
  // The pattern matches the start of the body, so a row with a missing body, or one that still
  // holds its front matter, would lower the count.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM doc_fts WHERE body LIKE 'Words of scene %'"), "300");
  EXPECT_EQ(at("Book/Scene 42.md")->ulid, ulid("N42"));
  EXPECT_EQ(at("Book/Scene 299.md")->title, "Scene 299");
}

// A mixed project for comparing two ways of building its index: documents with and without ids,
// a folder, a canvas, an image, a document that is not UTF-8, story-bible entries with tags,
// craft rows and relationships.
class RebuildPathsTest : public RebuildIndexTest {
 protected:
  void write_project() {
    write("Book/.folder.json", "{\"ulid\": \"" + ulid("F") + "\", \"title\": \"The Book\"}");
    write("Book/One.md", "---\nid: " + ulid("D1") + "\ntitle: One\nsynopsis: \"The start\"\n---\nHarbour lights.\n");
    write("Book/Two.md", "# Two\nLamp oil.\n");
    write("Book/Map.flow.json", "{\"header\": {\"canvasId\": \"" + ulid("C") + "\", \"name\": \"Map\"}}");
    write("Book/pic.png", "png");
    write("Book/Latin.md", "caf\xe9 au lait\n");
    write("Loose.md", "Loose words.\n");
    write("Drafts/Three.md", "---\nid: " + ulid("D3") + "\nlabel: red\n---\nThird.\n");
    write("StoryBible/Loss.md", "---\nid: " + ulid("TH") + "\ntitle: Loss\ntype: theme\ntags:\n  - grief\n"
                                "  - sea\nappears_in:\n  - scene: " + ulid("SC") + "\n    meaning: grief\n"
                                "scaffolded_by: theme:arc\n---\nA theme.\n");
    write("StoryBible/Storm.md", "---\nid: " + ulid("SC") + "\ntype: scene\nbeats_fulfilled:\n  - " +
                                     ulid("BT") + "\nrelationships:\n  - target: " + ulid("TH") +
                                     "\n    type: echoes\n---\nA scene.\n");
    // The layout covers only Book. Loose.md, the draft and the story-bible entries are found by
    // the scan alone, and the image by the layout alone, so both ways into the index are used.
    save_nodes({layout_node(ulid("F"), project_model::NodeKind::folder, "Book",
                            {layout_node(ulid("D1"), project_model::NodeKind::document, "Book/One.md"),
                             layout_node(ulid("D2"), project_model::NodeKind::document, "Book/Two.md"),
                             layout_node(ulid("C"), project_model::NodeKind::canvas, "Book/Map.flow.json"),
                             layout_node(ulid("I"), project_model::NodeKind::image, "Book/pic.png")},
                            "part")});
  }

  // Everything the index holds, rows named by their paths (a file without an id gets a new ulid
  // each time) and the full-text rows with their row ids (equal ranks come back in that order).
  std::vector<std::string> dump() {
    std::vector<std::string> out;
    const auto add = [&](std::string_view sql) {
      for (auto& value : column(sql)) out.push_back(std::move(value));
    };
    // quote() is needed because joining a plain NULL would turn the whole line into NULL; it also
    // keeps NULL and an empty string apart. Ids with the prefix of the ulid() helper are shown as
    // they are, others as "new", and parents by path.
    add("SELECT 'node ' || quote(rowid) || quote(kind) || quote(disk_path) || quote(title) || quote(synopsis) || "
        "quote(content_hash) || quote(word_count) || quote(language) || quote(label) || quote(status) || "
        "quote(order_index) || quote(entry_type) || quote(scope) || quote(section_type) || "
        "quote((SELECT p.disk_path FROM node p WHERE p.ulid = n.parent_ulid)) || "
        "(CASE WHEN ulid LIKE '01J%' THEN ulid ELSE 'new' END) FROM node n ORDER BY rowid");
    // The left join keeps full-text rows that belong to no node, so a leftover one makes two dumps
    // differ and is not silently dropped.
    add("SELECT 'fts ' || quote(f.rowid) || quote(n.disk_path) || quote(f.title) || quote(f.synopsis) || "
        "quote(f.body) FROM doc_fts f LEFT JOIN node n ON n.ulid = f.ulid ORDER BY f.rowid");
    // The paths are joined in the order in which the search returns them, without sorting, so a
    // difference in the order of hits shows as well.
    add("SELECT 'match ' || group_concat(n.disk_path, ',') FROM doc_fts f JOIN node n ON n.ulid = f.ulid "
        "WHERE doc_fts MATCH 'lights OR oil OR words OR theme OR book'");
    add("SELECT 'keyword ' || n.disk_path || ' ' || k.keyword FROM node_keyword k JOIN node n ON "
        "n.ulid = k.node_ulid ORDER BY 1");
    add("SELECT 'craft ' || source_ulid || kind || target_id || quote(meaning) FROM craft_link ORDER BY 1");
    add("SELECT 'scaffold ' || node_ulid || family || methodology_id FROM craft_scaffold ORDER BY 1");
    add("SELECT 'relationship ' || from_ulid || to_ulid || type FROM story_relationship ORDER BY 1");
    // Indexes and triggers are part of the dump because a rebuild may set them aside; one that was
    // not put back, or came back changed, must count as a difference.
    add("SELECT 'schema ' || type || ' ' || name || ' ' || quote(sql) FROM sqlite_schema "
        "WHERE type IN ('index', 'trigger') ORDER BY name");
    return out;
  }

  // The rows a rebuild leaves in a fresh index, built as rebuild_index builds it alone, or
  // inside a transaction of the caller's, where its batch of bodies and triggers do all.
  std::vector<std::string> built_fresh(bool in_callers_transaction, LogCapture* log = nullptr) {
    // The connection has to be closed before its files are removed. The -wal and -shm files go
    // too, because a leftover log must not be applied to the new database. Removing a file that
    // does not exist is no error.
    db_.reset();
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(dir_ / ("index.sqlite" + std::string(suffix)));
    auto opened = db_index::open_index(dir_ / "index.sqlite");
    EXPECT_TRUE(opened) << opened.error().message();
    if (!opened) return {};
    db_.emplace(std::move(*opened));
    // Cleared after opening, so that only messages of the rebuild itself are examined.
    if (log != nullptr) log->clear();
    // The open transaction is what selects the other way of building: the run cannot set the
    // triggers and indexes aside then and leaves the work to them.
    if (in_callers_transaction) exec("BEGIN");
    rebuild();
    if (in_callers_transaction) exec("COMMIT");
    return dump();
  }

  // The restart leaves no trace in the finished index, so the log message is the only sign that it
  // happened.
  static bool started_over(const LogCapture& log) {
    const auto records = log.records();
    return std::any_of(records.begin(), records.end(), [](const auto& r) {
      return r.message.starts_with("rebuild_index: the run wrote full-text rows of its own");
    });
  }
};

// The rebuild into an empty index writes the full-text rows itself, after the node rows; the
// index must come out as the triggers and the batch of bodies make it, row ids included, also
// when the run has to start over because it wrote a full-text row on its own.
TEST_F(RebuildPathsTest, a_fresh_index_holds_what_the_triggers_and_the_batch_of_bodies_make) {
  write_project();
  struct Case {
    std::string_view name;
    std::function<void()> add;  // to the project of the cases before
    bool starts_over;
  };
  const Case cases[] = {
      {"every file scanned, each id once", [] {}, false},
      {"a file claiming another's id: one row written twice, its body twice",
       [&] { write("Drafts/Copy.md", "---\nid: " + ulid("D1") + "\ntitle: Copy\n---\nCopied lights.\n"); }, false},
      {"a layout node in the trash, indexed outside the scan",
       [&] {
         write("Trash/Cut.md", "---\nid: " + ulid("CUT") + "\n---\nCut words.\n");
         // The layout is loaded and extended, not written anew, so the nodes from write_project
         // stay. Trash/Cut.md is not reached by the scan and enters the index only through this
         // node.
         auto layout = project_model::load_layout(root());
         ASSERT_TRUE(layout);
         layout->nodes.push_back(layout_node(ulid("CUT"), project_model::NodeKind::document, "Trash/Cut.md"));
         save_nodes(layout->nodes);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases build on each other: the third project also contains the copy from the second.
    c.add();
    // The way through the caller's transaction is the reference. It runs first, and the index is
    // then deleted and built again the other way.
    const std::vector<std::string> expected = built_fresh(true);
    LogCapture log;
    EXPECT_EQ(built_fresh(false, &log), expected);
    EXPECT_EQ(started_over(log), c.starts_over);
    // Guards against an empty comparison: two builds that both failed would give equal, empty
    // dumps.
    ASSERT_GT(expected.size(), 20u);
    // Each node must have its full-text row, neither more nor fewer. Equal dumps alone would not
    // show this, since both ways could miss the same row.
    EXPECT_EQ(std::count_if(expected.begin(), expected.end(), [](const auto& line) { return line.starts_with("fts "); }),
              std::count_if(expected.begin(), expected.end(), [](const auto& line) { return line.starts_with("node "); }));
  }
}

// Stops the process at the first full-text row the rebuild writes itself (not a trigger's).
int die_at_full_text_insert(void*, int action, const char* table, const char*, const char*, const char* trigger) {
  // SQLite calls the authorizer while it compiles a statement, and passes the name of the trigger
  // that causes the access, or null for a direct statement. _exit runs no destructors, so neither
  // a rollback nor a proper close happens, much as in a crash.
  if (action == SQLITE_INSERT && table != nullptr && std::strcmp(table, "doc_fts") == 0 && trigger == nullptr) {
    ::_exit(0);
  }
  return SQLITE_OK;
}

// A process that dies while the triggers and indexes are set aside leaves the index as it was:
// empty, with its schema whole, so that the next open builds it again.
TEST_F(RebuildPathsTest, a_rebuild_cut_short_leaves_the_empty_index_it_found) {
  write_project();
  db_.reset();  // no connection crosses the fork
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child's exit code tells what happened: 0 for stopping at the full-text insert as intended,
  // 2 if the index did not open, 3 if the rebuild ended without reaching such an insert. It must
  // leave through _exit, or it would go on running the parent's tests.
  if (child == 0) {
    auto own = db_index::open_index(dir_ / "index.sqlite");
    if (!own) ::_exit(2);
    sqlite3_set_authorizer(own->native_handle(), die_at_full_text_insert, nullptr);
    (void)rebuild_index(*own, root());
    ::_exit(3);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // Without this check, a child that never reached the critical point could let the rest pass for
  // the wrong reason.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child did not stop at the full-text rows";
  auto reopened = db_index::open_index(dir_ / "index.sqlite");
  ASSERT_TRUE(reopened) << reopened.error().message();
  db_.emplace(std::move(*reopened));
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM node"), "0");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM doc_fts"), "0");
  // The list has the table, its four named indexes and its three full-text triggers. Indexes that
  // SQLite creates on its own have no statement text and are filtered out.
  EXPECT_EQ(column("SELECT name FROM sqlite_schema WHERE tbl_name = 'node' AND sql IS NOT NULL ORDER BY name"),
            (std::vector<std::string>{"idx_node_order", "idx_node_parent", "idx_node_path", "idx_node_scope", "node",
                                      "node_fts_delete", "node_fts_insert", "node_fts_update"}));
  rebuild();
  // The dump has to be taken before the call below, because built_fresh deletes this index and
  // puts a new one in db_. The repaired index must equal one that was never interrupted.
  const std::vector<std::string> rebuilt = dump();
  EXPECT_EQ(rebuilt, built_fresh(true));
}

}  // namespace
}  // namespace velmora::project_manager
