/*
 * Checks the smaller steps that the rebuild and the alignment build on, each called directly. Two
 * take plain text: cutting the front matter off a body, and reading a canvas header. The others
 * need the fixture's project folder and index: reading the id a file claims, walking the project
 * for files, restoring lost full-text bodies, and copying the layout's parent links onto the rows.
 */
#include <algorithm>

#include "rebuild_fixture.hpp"
#include "velmora/project-manager/backfill.hpp"
#include "velmora/project-model/folder_meta.hpp"

namespace velmora::project_manager {
namespace {

using testing::row;
using testing::ulid;

TEST(BodyAfterFrontMatter, takes_what_follows_a_complete_block) {
  struct Case {
    std::string_view text;
    std::string_view body;
  };
  // A complete block goes together with the blank lines after it and a byte-order mark before it.
  // Without a complete block the text comes back unchanged, mark included. The closing line may
  // carry trailing blanks or tabs and end in LF, CR LF or a lone CR, but "----" and "---x" do not
  // close.
  const Case cases[] = {
      {"---\ntitle: A\n---\n\n\nBody\n", "Body\n"},
      {"---\r\ntitle: A\r\n---\r\nBody\r\n", "Body\r\n"},
      {"\xEF\xBB\xBF---\ntitle: A\n---\n\nBody\n", "Body\n"},
      {"\xEF\xBB\xBFText first\n", "\xEF\xBB\xBFText first\n"},
      {"---\n---\nBody", "Body"},
      {"---\ntitle: A\nno closing line\n", "---\ntitle: A\nno closing line\n"},
      {"---\ntitle: A\n---  \n\nBody\n", "Body\n"},
      {"---\rtitle: A\r---\t\r\rBody\r", "Body\r"},
      {"---\ntitle: A\n----\nBody\n", "---\ntitle: A\n----\nBody\n"},
      {"---\ntitle: A\n---x\n", "---\ntitle: A\n---x\n"},
      {"Text first\n---\nmore\n", "Text first\n---\nmore\n"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(body_after_front_matter(c.text), c.body) << c.text;
}

TEST(ReadCanvasHeader, reads_id_and_non_empty_name_only) {
  struct Case {
    std::string_view text;
    CanvasHeader header;
  };
  // Values of the wrong type or without content are treated as absent: the numeric 7 is no id and
  // the empty name no name, so the second case equals a default header. The same goes for a header
  // that is not an object, a list at the top, and text that is no JSON.
  const Case cases[] = {
      {R"({"header": {"canvasId": "c1", "name": "Board"}})", {"c1", "Board"}},
      {R"({"header": {"canvasId": 7, "name": ""}})", {}},
      {R"({"header": "c1"})", {}},
      {R"([{"header": {"canvasId": "c1"}}])", {}},
      {"not json", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(read_canvas_header(c.text), c.header) << c.text;
}

class ClaimsAndWalkTest : public testing::RebuildTest {};

TEST_F(ClaimsAndWalkTest, claimed_ids_by_kind) {
  const std::string id = ulid("A");
  // The first id line holds no usable ulid, so the reader has to go on to the second one.
  write("Doc.md", "---\nid: short\nid: " + id + "\n---\n");
  write("Plain.md", "No front matter.\n");
  write("Board.flow.json", R"({"header": {"canvasId": "c9"}})");
  // Looks like an id line, but the kind decides how a file is read, and an image never claims an
  // id.
  write("Image.png", "id: " + id);
  std::filesystem::create_directories(root() / "Folder");
  ASSERT_TRUE(project_model::save_folder_meta(root() / "Folder", {id, "Folder", std::nullopt}));
  std::filesystem::create_directories(root() / "Bare");
  std::filesystem::create_directories(root() / "Broken");
  // Bare has no metadata file and Broken has one that does not parse. The first claims nothing,
  // the second is unreadable, and the alignment needs the difference: it may re-key the one but
  // not the other.
  write("Broken/.folder.json", "[");

  using K = ClaimedId::Kind;
  EXPECT_EQ(read_claimed_id(root() / "Doc.md", "document"), (ClaimedId{K::id, id}));
  EXPECT_EQ(read_claimed_id(root() / "Plain.md", "document"), ClaimedId{});
  EXPECT_EQ(read_claimed_id(root() / "Board.flow.json", "canvas"), (ClaimedId{K::id, "c9"}));
  EXPECT_EQ(read_claimed_id(root() / "Image.png", "image"), ClaimedId{});
  // A missing document is unreadable and not merely without a claim, unlike the folder without
  // metadata below.
  EXPECT_EQ(read_claimed_id(root() / "Missing.md", "document"), (ClaimedId{K::unreadable, ""}));
  EXPECT_EQ(read_claimed_id(root() / "Folder", "folder"), (ClaimedId{K::id, id}));
  EXPECT_EQ(read_claimed_id(root() / "Bare", "folder"), ClaimedId{});
  EXPECT_EQ(read_claimed_id(root() / "Broken", "folder"), (ClaimedId{K::unreadable, ""}));
}

TEST_F(ClaimsAndWalkTest, walk_collects_documents_and_canvases_outside_excluded_folders) {
  // Trash, conflicts and folders starting with a dot are left out at any depth, as Part/Trash,
  // Part/conflicts and Part/.git show. Also left out are a bare ".flow.json" with no name before
  // it, the temporary ".~A.md.1", and D.MD, since the extension is matched with its case.
  for (const auto* rel : {"A.md", "Part/B.md", "Part/Deep/C.flow.json", "Part/Trash/keep.md",
                          "Trash/x.md", ".velmora/y.md", "Part/.git/z.md", "conflicts/Part/B.md",
                          "Part/conflicts/w.md", "img.png", "a.txt",
                          ".flow.json", ".~A.md.1", "Part/D.MD"}) {
    write(rel, "x");
  }
  std::vector<std::filesystem::path> files;
  ASSERT_TRUE(collect_project_files(root(), files));
  std::vector<std::string> rel;
  // The walk promises no order, so paths are made relative and sorted before the comparison.
  for (const auto& f : files) rel.push_back(std::filesystem::relative(f, root()).string());
  std::sort(rel.begin(), rel.end());
  EXPECT_EQ(rel, (std::vector<std::string>{"A.md", "Part/B.md", "Part/Deep/C.flow.json"}));
}

TEST_F(ClaimsAndWalkTest, backfill_restores_missing_bodies_only) {
  // Only Empty.md qualifies. Blank.md has nothing but white space after its block, Latin1.md is
  // not UTF-8, Gone.md has no file, Old.md lies in the trash, Kept.md already has a body, and the
  // last row is a folder. Hence the count of 1.
  write("Empty.md", "---\ntitle: Empty\n---\nRestored body.\n");
  write("Blank.md", "---\ntitle: Blank\n---\n  \n");
  write("Latin1.md", "caf\xe9\n");
  write("Trash/Old.md", "Old body.\n");
  write("Kept.md", "Disk body.\n");
  upsert(row(ulid("E"), "Empty.md"));
  upsert(row(ulid("B"), "Blank.md"));
  upsert(row(ulid("L"), "Latin1.md"));
  upsert(row(ulid("G"), "Gone.md"));
  upsert(row(ulid("T"), "Trash/Old.md"));
  upsert(row(ulid("K"), "Kept.md"));
  upsert(row(ulid("F"), "Folder", "folder"));
  ASSERT_TRUE(db_index::update_fts_body(db(), ulid("K"), "Indexed body."));

  auto repaired = backfill_missing_fts_bodies(db(), root());
  ASSERT_TRUE(repaired) << repaired.error().message();
  EXPECT_EQ(*repaired, 1u);
  EXPECT_EQ(body_of(ulid("E")), "Restored body.\n");
  EXPECT_EQ(body_of(ulid("B")), "");
  EXPECT_EQ(body_of(ulid("L")), "");
  EXPECT_EQ(body_of(ulid("T")), "");
  // The index's text wins over the differing text on disk, because the backfill fills gaps and
  // does not refresh.
  EXPECT_EQ(body_of(ulid("K")), "Indexed body.");
}

// The layout's parent links onto the rows: only the rows whose link differs are written and
// counted, a parent without a row is no link, and rows the layout does not name keep theirs.
TEST_F(ClaimsAndWalkTest, parents_from_the_layout_change_only_the_rows_that_differ) {
  struct Case {
    std::string_view tag;
    std::optional<std::string_view> in_index;   // the row's parent tag before
    std::optional<std::string_view> in_layout;  // the layout's parent tag; the row absent from it when "-"
    std::optional<std::string_view> after;
  };
  const Case cases[] = {
      {"D1", "FA", "FA", "FA"},              // already right
      {"D2", "FA", "FB", "FB"},              // moved in the layout
      {"D3", std::nullopt, "FA", "FA"},      // a row from before parents were kept
      {"D4", "FA", std::nullopt, std::nullopt},  // at the top level now
      {"D5", "FB", "XX", std::nullopt},      // under a node that has no row
      {"D6", "FB", "-", "FB"},               // not in the layout
  };
  // Only FA and FB get folder rows. XX is left without one, which makes D5 a case of a parent the
  // index does not know.
  upsert(row(ulid("FA"), "A", "folder"));
  upsert(row(ulid("FB"), "B", "folder"));
  std::vector<LayoutEntry> entries;
  for (const auto& c : cases) {
    db_index::NodeRecord r = row(ulid(c.tag), std::string(c.tag) + ".md");
    if (c.in_index) r.parent_ulid = ulid(*c.in_index);
    upsert(r);
    // An empty optional does not equal "-", so D4 still gets an entry, one without a parent, while
    // D6 gets none at all.
    if (c.in_layout == "-") continue;
    LayoutEntry entry{std::string(c.tag) + ".md", ulid(c.tag), std::nullopt, "document", std::nullopt};
    if (c.in_layout) entry.parent_ulid = ulid(*c.in_layout);
    entries.push_back(std::move(entry));
  }
  entries.push_back({"Gone.md", ulid("NR"), std::nullopt, "document", ulid("FA")});  // no row: nothing to set

  // Four rows differ: D2 moves to FB, D3 gains FA, and D4 and D5 lose their parents. D1 is already
  // right, D6 is not named, and the entry without a row must not create one.
  EXPECT_EQ(fill_parents_from_layout(db(), entries), 4u);
  for (const auto& c : cases) {
    EXPECT_EQ(scalar("SELECT parent_ulid FROM node WHERE ulid = ?1", {ulid(c.tag)}),
              c.after ? ulid(*c.after) : "<null>")
        << c.tag;
  }
  EXPECT_EQ(scalar("SELECT count(*) FROM node WHERE ulid = ?1", {ulid("NR")}), "0");
  // The second run must find nothing to do. D5 matters here: its unknown parent counts as no link,
  // which equals the NULL now stored, so it is not written over and over.
  EXPECT_EQ(fill_parents_from_layout(db(), entries), 0u);

  // Inside the caller's transaction the links join it: its rollback takes them back.
  exec("UPDATE node SET parent_ulid = NULL WHERE ulid = ?1", {ulid("D1")});
  ASSERT_TRUE(db().execute_batch("BEGIN"));
  // Only D1 was cleared, so one row is written. The function has to work inside a transaction that
  // is already open and must not commit it, or the rollback below would have nothing to undo.
  EXPECT_EQ(fill_parents_from_layout(db(), entries), 1u);
  EXPECT_EQ(scalar("SELECT parent_ulid FROM node WHERE ulid = ?1", {ulid("D1")}), ulid("FA"));
  ASSERT_TRUE(db().execute_batch("ROLLBACK"));
  EXPECT_EQ(scalar("SELECT parent_ulid FROM node WHERE ulid = ?1", {ulid("D1")}), "<null>");
}

}  // namespace
}  // namespace velmora::project_manager
