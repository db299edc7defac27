/*
 * Checks the binder tree against a small fixed project and a few trees built on the spot. Most
 * tests start from the fixture, change records or child lists directly through the mutable
 * accessors, and then compare paths or identifier lists. Such direct edits produce states that
 * plain insertion would not, such as listed identifiers without a node.
 */
#include "velmora/binder-model/binder_tree.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora::binder_model {
namespace {

// The optional arguments come last, so a nested node needs only its parent, while a disk name on a
// top-level node needs an explicit nullopt before it.
BinderNode make_node(std::string ulid, std::string title, NodeKind kind,
                     std::optional<std::string> parent = std::nullopt,
                     std::optional<std::string> disk_name = std::nullopt) {
  BinderNode node;
  node.ulid = std::move(ulid);
  node.title = std::move(title);
  node.kind = kind;
  node.parent_ulid = std::move(parent);
  node.disk_name = std::move(disk_name);
  return node;
}

// Reduces a listing to its identifiers, so an expectation shows order and membership only.
std::vector<std::string> ulids(const std::vector<BinderNode>& nodes) {
  std::vector<std::string> out;
  for (const BinderNode& node : nodes) out.push_back(node.ulid);
  return out;
}

// Top level: A (folder "Part: One" with A1, A2), B (document), Bible (folder "StoryBible" with
// People/Anna).
class SmallTree : public ::testing::Test {
 protected:
  // Parents go in before their children, because insert_node answers a path through all ancestors
  // and the helper asserts that it succeeds.
  void SetUp() override {
    insert("A", "Part: One", NodeKind::folder);
    insert("A1", "Chapter 1", NodeKind::document, "A");
    insert("A2", "Plot", NodeKind::canvas, "A");
    insert("B", "Notes", NodeKind::document);
    insert("BIBLE", "StoryBible", NodeKind::folder);
    insert("PEOPLE", "People", NodeKind::folder, "BIBLE");
    insert("ANNA", "Anna", NodeKind::document, "PEOPLE");
  }

  // Returns void because the fatal gtest assertions need that; a failure leaves only this helper,
  // not its caller.
  void insert(std::string ulid, std::string title, NodeKind kind,
              std::optional<std::string> parent = std::nullopt) {
    ASSERT_TRUE(insert_node(tree, make_node(std::move(ulid), std::move(title), kind,
                                            std::move(parent))));
  }

  // Folds success and failure into one string, so a single comparison can expect either a path or
  // an error text.
  std::string path_of(std::string_view ulid) {
    auto path = node_disk_path(tree, ulid);
    return path ? path->string() : "error: " + path.error().message();
  }

  BinderTree tree = new_tree("/home/w/Novel");
};

TEST_F(SmallTree, insert_node_answers_the_relative_path_and_keeps_list_order) {
  // A3 joins the end of A's list, so it comes after A2 and still before B in the flattened order.
  // The colon in the parent's title shows up as '-' in the path.
  auto path = insert_node(tree, make_node("A3", "Chapter 2", NodeKind::document, "A"));
  ASSERT_TRUE(path);
  EXPECT_EQ(*path, "Part- One/Chapter 2.md");
  EXPECT_EQ(ulids(flatten_tree(tree)),
            (std::vector<std::string>{"A", "A1", "A2", "A3", "B", "BIBLE", "PEOPLE", "ANNA"}));
}

// The failed result concerns only the path: the record is stored, and a child list now exists
// under the missing parent's identifier.
TEST_F(SmallTree, insert_node_under_a_missing_parent_keeps_the_node_and_reports_the_parent) {
  auto path = insert_node(tree, make_node("ORPHAN", "Lost", NodeKind::document, "GONE"));
  ASSERT_FALSE(path);
  EXPECT_EQ(path.error(), TreeError::not_found("GONE"));
  EXPECT_EQ(path.error().message(), "Node not found: GONE");
  ASSERT_NE(find_node(tree, "ORPHAN"), nullptr);
  ASSERT_NE(find_child_list(tree, ParentKey{"GONE"}), nullptr);
  EXPECT_EQ(*find_child_list(tree, ParentKey{"GONE"}), (ChildList{"ORPHAN"}));
}

TEST_F(SmallTree, find_node_gives_the_record_for_reading_and_writing) {
  EXPECT_EQ(find_node(tree, "missing"), nullptr);
  BinderNode* node = find_node(tree, "B");
  ASSERT_NE(node, nullptr);
  node->title = "Ideas";
  // The const view selects the read-only overload, which has to see the title written through the
  // mutable one.
  EXPECT_EQ(find_node(std::as_const(tree), "B")->title, "Ideas");
  EXPECT_EQ(path_of("B"), "Ideas.md");
}

TEST_F(SmallTree, paths_follow_titles_of_the_node_and_its_ancestors) {
  EXPECT_EQ(path_of("A"), "Part- One");
  EXPECT_EQ(path_of("A1"), "Part- One/Chapter 1.md");
  EXPECT_EQ(path_of("A2"), "Part- One/Plot.flow.json");
  EXPECT_EQ(path_of("ANNA"), "StoryBible/People/Anna.md");
  EXPECT_EQ(path_of("nope"), "error: Node not found: nope");

  // Renaming a folder moves every descendant's path at once.
  find_node(tree, "BIBLE")->title = "Bible";
  EXPECT_EQ(path_of("ANNA"), "Bible/People/Anna.md");

  auto abs = node_abs_path(tree, "A1");
  ASSERT_TRUE(abs);
  EXPECT_EQ(*abs, "/home/w/Novel/Part- One/Chapter 1.md");
  // The absolute path passes on the error of the relative one unchanged, so it still names the
  // identifier that was not found.
  EXPECT_EQ(node_abs_path(tree, "nope").error(), TreeError::not_found("nope"));
}

TEST_F(SmallTree, a_trashed_node_lives_in_the_trash_whatever_its_parent) {
  find_node(tree, "A1")->title = "Old";
  find_node(tree, "A1")->trashed = true;
  // The trash is flat: the parent folder "Part- One" drops out of the path, while the new title
  // and the document ending still apply.
  EXPECT_EQ(path_of("A1"), "Trash/Old.md");

  // A live node under a trashed folder still walks through the folder's own name.
  find_node(tree, "PEOPLE")->trashed = true;
  EXPECT_EQ(path_of("PEOPLE"), "Trash/People");
  EXPECT_EQ(path_of("ANNA"), "StoryBible/People/Anna.md");
}

TEST(NodeFileName, uses_disk_name_then_the_sanitised_title_with_the_kind_ending) {
  struct Case {
    BinderNode node;
    std::string expected;
  };
  // Case 2 shows that an empty disk name falls back to the title. Case 5 shows that an image
  // without a disk name gets no extension, and that its title is trimmed before '?' becomes '-'.
  // In case 7 the disk name wins over a title that would have given "a-b".
  const Case cases[] = {
      {make_node("1", "Chapter One", NodeKind::document, std::nullopt, "ch01"), "ch01.md"},
      {make_node("2", "Chapter One", NodeKind::document, std::nullopt, ""), "Chapter One.md"},
      {make_node("3", "Plot", NodeKind::canvas), "Plot.flow.json"},
      {make_node("4", "Map", NodeKind::image, std::nullopt, "map.png"), "map.png"},
      {make_node("5", " Map? ", NodeKind::image), "Map-"},
      {make_node("6", "Part: One", NodeKind::folder), "Part- One"},
      {make_node("7", "a/b", NodeKind::folder, std::nullopt, "kept"), "kept"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(node_file_name(c.node), c.expected) << c.node.ulid;
  }
}

TEST_F(SmallTree, flatten_is_depth_first_preorder_and_includes_trashed_nodes) {
  // Being trashed changes the path but not the child lists, so A2 keeps its place between A1 and
  // B.
  find_node(tree, "A2")->trashed = true;
  EXPECT_EQ(ulids(flatten_tree(tree)),
            (std::vector<std::string>{"A", "A1", "A2", "B", "BIBLE", "PEOPLE", "ANNA"}));
}

TEST_F(SmallTree, flatten_skips_an_identifier_without_node_and_everything_under_it) {
  // GHOST stands first at the top level and lists B beneath it. B must still appear exactly once,
  // from its own top-level entry, which proves that nothing under GHOST is visited.
  child_list(tree, std::nullopt).insert(child_list(tree, std::nullopt).begin(), "GHOST");
  child_list(tree, ParentKey{"GHOST"}).push_back("B");
  EXPECT_EQ(ulids(flatten_tree(tree)),
            (std::vector<std::string>{"A", "A1", "A2", "B", "BIBLE", "PEOPLE", "ANNA"}));
}

TEST_F(SmallTree, remove_node_entry_unlinks_the_node_but_keeps_its_descendants_unreachable) {
  // Listed twice to show that every occurrence goes.
  child_list(tree, ParentKey{"BIBLE"}).push_back("A");
  ASSERT_TRUE(remove_node_entry(tree, "A"));
  EXPECT_EQ(find_node(tree, "A"), nullptr);
  EXPECT_NE(find_node(tree, "A1"), nullptr);
  EXPECT_NE(find_node(tree, "A2"), nullptr);
  EXPECT_EQ(find_child_list(tree, ParentKey{"A"}), nullptr);
  EXPECT_EQ(*find_child_list(tree, std::nullopt), (ChildList{"B", "BIBLE"}));
  EXPECT_EQ(*find_child_list(tree, ParentKey{"BIBLE"}), (ChildList{"PEOPLE"}));
  EXPECT_EQ(ulids(flatten_tree(tree)),
            (std::vector<std::string>{"B", "BIBLE", "PEOPLE", "ANNA"}));
  // A1 keeps its parent link to the removed folder, so its path fails with the identifier of A and
  // not its own.
  EXPECT_EQ(path_of("A1"), "error: Node not found: A");
}

TEST_F(SmallTree, remove_node_entry_of_an_unknown_node_changes_nothing) {
  // Whole records are compared, not just identifiers, so a changed field in a reachable node would
  // show as well.
  const auto before = flatten_tree(tree);
  auto removed = remove_node_entry(tree, "nope");
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error(), TreeError::not_found("nope"));
  EXPECT_EQ(flatten_tree(tree), before);
}

TEST_F(SmallTree, visible_children_leave_out_trashed_and_missing_nodes_one_level_only) {
  // A's list now holds A1, A2 and GHOST. The trashed A1 and the record-less GHOST both drop out,
  // which leaves A2.
  child_list(tree, ParentKey{"A"}).push_back("GHOST");
  find_node(tree, "A1")->trashed = true;
  EXPECT_EQ(ulids(visible_children(tree, std::string("A"))), (std::vector<std::string>{"A2"}));
  EXPECT_EQ(ulids(visible_children(tree, std::nullopt)),
            (std::vector<std::string>{"A", "B", "BIBLE"}));
  // B has a record but no child list, and "nope" has neither; both give an empty listing and no
  // error.
  EXPECT_TRUE(visible_children(tree, std::string("B")).empty());
  EXPECT_TRUE(visible_children(tree, std::string("nope")).empty());
}

TEST(InsertChildAt, inserts_at_any_position_and_appends_past_the_end) {
  // The list grows to x a b, then x a y b. Position 4 then equals the length and appends z, and 99
  // is cut to 5 and appends w.
  ChildList list{"a", "b"};
  insert_child_at(list, 0, "x");
  insert_child_at(list, 2, "y");
  insert_child_at(list, 4, "z");
  insert_child_at(list, 99, "w");
  EXPECT_EQ(list, (ChildList{"x", "a", "y", "b", "z", "w"}));
}

TEST_F(SmallTree, bible_folder_is_a_top_level_folder_named_exactly_story_bible) {
  EXPECT_EQ(bible_folder_id(tree), "BIBLE");
  // Trashed or not makes no difference.
  find_node(tree, "BIBLE")->trashed = true;
  EXPECT_EQ(bible_folder_id(tree), "BIBLE");

  // None of the three may match: LOWER differs in case, DOC is a document whose file name ends in
  // ".md", and NESTED is not at the top level. Without a bible folder, membership is false even
  // for NESTED.
  BinderTree other = new_tree("/p");
  ASSERT_TRUE(insert_node(other, make_node("LOWER", "storybible", NodeKind::folder)));
  ASSERT_TRUE(insert_node(other, make_node("DOC", "StoryBible", NodeKind::document)));
  ASSERT_TRUE(insert_node(other, make_node("NESTED", "StoryBible", NodeKind::folder, "LOWER")));
  EXPECT_EQ(bible_folder_id(other), std::nullopt);
  EXPECT_FALSE(is_in_bible(other, std::string("NESTED")));

  // The first matching folder in list order wins; a disk name counts as the name.
  ASSERT_TRUE(insert_node(
      other, make_node("RENAMED", "Bible", NodeKind::folder, std::nullopt, "StoryBible")));
  ASSERT_TRUE(insert_node(other, make_node("SECOND", "StoryBible", NodeKind::folder)));
  EXPECT_EQ(bible_folder_id(other), "RENAMED");
}

TEST_F(SmallTree, bible_membership_covers_the_folder_and_everything_under_it) {
  struct Case {
    std::optional<std::string> ulid;
    bool expected;
  };
  const Case cases[] = {
      {"BIBLE", true}, {"PEOPLE", true}, {"ANNA", true},  {"A", false},
      {"A1", false},   {"nope", false},  {std::nullopt, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_in_bible(tree, c.ulid), c.expected) << c.ulid.value_or("<none>");
  }
  // A new tree has no top-level list at all, so the search finds no folder and the answer is
  // false.
  EXPECT_FALSE(is_in_bible(new_tree("/p"), std::string("ANNA")));
}

TEST_F(SmallTree, descendants_include_the_node_itself) {
  struct Case {
    std::string ancestor;
    std::string ulid;
    bool expected;
  };
  // The pair A1 and A checks the direction: a parent does not lie under its child. For B and A2
  // the climb goes through A to the top level without meeting B.
  const Case cases[] = {
      {"A", "A", true},         {"A", "A1", true},          {"BIBLE", "ANNA", true},
      {"PEOPLE", "ANNA", true}, {"A", "ANNA", false},       {"A1", "A", false},
      {"A", "nope", false},     {"B", "A2", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_descendant_of(tree, c.ancestor, c.ulid), c.expected)
        << c.ancestor << " / " << c.ulid;
  }
  // A chain broken by a missing node ends the walk with false.
  ASSERT_FALSE(insert_node(tree, make_node("ORPHAN", "x", NodeKind::document, "GONE")));
  EXPECT_FALSE(is_descendant_of(tree, "A", "ORPHAN"));
}

// Compares the exact wording of each alternative, so a changed text has to be changed here too.
TEST(TreeErrorMessage, gives_the_display_texts) {
  EXPECT_EQ(TreeError::not_found("01ABC").message(), "Node not found: 01ABC");
  EXPECT_EQ(TreeError::move_into_self().message(),
            "Cannot move a node into itself or its own descendant");
  EXPECT_EQ(TreeError::trash_root().message(), "Cannot trash the root or Trash folder");
  EXPECT_EQ(TreeError::already_exists("Part/a.md").message(),
            "Node already exists at path: Part/a.md");
}

}  // namespace
}  // namespace velmora::binder_model
