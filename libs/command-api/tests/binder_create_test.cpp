/*
 * Runs create_binder_node against a temporary project on disk. Most tests build a BinderProject,
 * call the operation through its binder state and compare the returned node with the in-memory
 * tree, the files and the saved project.json. The refusal tests then look at the tree and disk
 * again, since an error alone does not show that nothing was left behind. The last test swaps in
 * an empty or poisoned state to reach the answers given before any node is made.
 */
#include <gtest/gtest.h>

#include "binder_fixture.hpp"
#include "velmora/command-api/binder_operations.hpp"

namespace velmora::command_api {
namespace {

using testing::BinderProject;
using testing::read_file;
namespace bm = binder_model;
namespace fs = std::filesystem;

// The parent comes last so that top-level nodes can leave it out. The final nullopt is
// canvas_kind, which a canvas then fills with its default.
CreateNodeArgs args(std::string kind, std::string title, std::optional<std::string> parent = {}) {
  return CreateNodeArgs{std::move(parent), std::move(kind), std::move(title), std::nullopt};
}

TEST(CreateNode, same_titles_get_numbered_and_the_number_becomes_the_title) {
  BinderProject project;
  const std::string folder = project.add(bm::NodeKind::folder, "Part One");
  auto first = create_binder_node(project.binder, args("document", "Chapter", folder));
  auto second = create_binder_node(project.binder, args("document", "Chapter", folder));
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->title, "Chapter");
  EXPECT_EQ(second->title, "Chapter 2");
  EXPECT_EQ(second->disk_path, "Part One/Chapter 2.md");
  // Order counts from zero within the parent, so the first "Chapter" has 0 and this one 1.
  EXPECT_EQ(second->order, 1u);
  EXPECT_EQ(second->parent_ulid, folder);
  auto doc = document_io::read_document(project.abs("Part One/Chapter 2.md"));
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->meta.id, second->ulid);
  EXPECT_EQ(doc->meta.title, "Chapter 2");
  const auto layout = project.layout();
  // The fixture's add never saves project.json, so the folder appears here because creating a node
  // saves the whole tree, not just the new entry.
  ASSERT_EQ(layout.nodes.size(), 1u);
  EXPECT_EQ(layout.nodes[0].children.size(), 2u);
  // The index is left to the next save or rebuild.
  EXPECT_FALSE(project.row(second->ulid).has_value());
}

TEST(CreateNode, kinds_titles_and_files) {
  BinderProject project;
  // The title keeps its slash and only the file name is changed, so no folder "a" is needed.
  auto slash = create_binder_node(project.binder, args("document", "a/b"));
  ASSERT_TRUE(slash);
  EXPECT_EQ(slash->title, "a/b");
  EXPECT_EQ(slash->disk_path, "a-b.md");

  // Kinds match by exact, case-sensitive text, and a string that is not a known kind falls back to
  // a document instead of failing.
  for (const char* kind : {"Folder", "trash"}) {
    auto made = create_binder_node(project.binder, args(kind, std::string("K ") + kind));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->kind, "document") << kind;
  }

  auto folder = create_binder_node(project.binder, args("folder", "Empty"));
  ASSERT_TRUE(folder);
  EXPECT_TRUE(fs::is_directory(project.abs("Empty")));
  // Empty also means that no .folder.json is written for a plain folder.
  EXPECT_TRUE(fs::is_empty(project.abs("Empty")));

  auto canvas = create_binder_node(project.binder, args("canvas", "Plot"));
  ASSERT_TRUE(canvas);
  EXPECT_EQ(canvas->canvas_kind, "relationship-map");
  // Comparing the full text pins the key order, the two-space indent, the decimal form of the
  // numbers and the lack of a final newline.
  EXPECT_EQ(read_file(project.abs("Plot.flow.json")),
            "{\n  \"header\": {\n    \"canvasId\": \"" + canvas->ulid +
                "\",\n    \"kind\": \"relationship-map\",\n    \"name\": \"Plot\"\n  },\n  \"nodes\": [],\n"
                "  \"viewport\": {\n    \"x\": 0.0,\n    \"y\": 0.0,\n    \"zoom\": 1.0\n  }\n}");
  CreateNodeArgs timeline = args("canvas", "Time");
  timeline.canvas_kind = "timeline";
  auto time = create_binder_node(project.binder, timeline);
  ASSERT_TRUE(time);
  EXPECT_EQ(time->canvas_kind, "timeline");
}

TEST(CreateNode, an_image_takes_its_file_name_and_must_already_be_in_place) {
  BinderProject project;
  testing::write_file(project.abs("map.png"), "PNG");
  auto image = create_binder_node(project.binder, args("image", "map.png"));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->title, "map");
  EXPECT_EQ(image->disk_path, "map.png");

  // Taken after the first image succeeded, so the rollback must bring back a list of one, not an
  // empty one.
  const auto before = project.children();
  auto missing = create_binder_node(project.binder, args("image", "absent.png"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(),
            CommandError::invalid_input("image file not found at expected path: " + project.abs("absent.png").string()));
  EXPECT_EQ(project.children(), before);  // rolled back
  EXPECT_EQ(project.tree().nodes.size(), 1u);
}

TEST(CreateNode, refuses_parents_that_cannot_hold_children) {
  BinderProject project;
  const std::string canvas = project.add(bm::NodeKind::canvas, "Plot");
  const std::string image = project.add(bm::NodeKind::image, "pic", std::nullopt, std::string("pic.png"));
  // Canvas and image take the same path to the same message, and the parent is checked before any
  // file is made.
  for (const std::string& parent : {canvas, image}) {
    auto made = create_binder_node(project.binder, args("document", "Inside", parent));
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error(), CommandError::invalid_input("cannot create a node inside a canvas or image node"));
  }
  auto unknown = create_binder_node(project.binder, args("document", "X", std::string("01NOPE")));
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(), CommandError::not_found("Node not found: 01NOPE"));
  // A refused parent must not turn into a top-level create, which would leave this file in the
  // root.
  EXPECT_FALSE(fs::exists(project.abs("Inside.md")));
  EXPECT_EQ(project.tree().nodes.size(), 2u);
}

TEST(CreateNode, refuses_titles_that_give_no_usable_file_name) {
  struct Case {
    const char* kind;
    const char* title;
  };
  // Images refuse path separators outright, while a document titled "a/b" is accepted and stored
  // as "a-b.md". Names such as "Trash" and "conflicts" are refused although they would be valid
  // file names.
  const Case cases[] = {
      {"document", ""},     {"document", "."},       {"folder", "..."},       {"folder", "   "},
      {"folder", "Trash"},  {"document", "conflicts"}, {"canvas", " . "}, {"image", "../x.png"},
      {"image", "a/b.png"}, {"image", "a\\b.png"},   {"image", ".."},         {"image", ""},
      {"image", "Trash"},
  };
  BinderProject project;
  // One project serves all the cases, so the checks after the loop catch a leftover from whichever
  // case made it.
  const std::string before = project.layout_text();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " '" + c.title + "'");
    auto made = create_binder_node(project.binder, args(c.kind, c.title));
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().kind, ErrorKind::invalid_input);
  }
  EXPECT_TRUE(project.tree().nodes.empty());
  EXPECT_EQ(project.layout_text(), before);
  // Only project.json is there.
  EXPECT_EQ(std::distance(fs::directory_iterator(project.root()), fs::directory_iterator()), 1);
}

TEST(CreateNode, poisoned_or_empty_binder_state) {
  BinderState empty;
  auto none = create_binder_node(empty, args("document", "X"));
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), CommandError::internal("No project open"));

  BinderProject project;
  project.binder.project.poison_for_test();
  // The second round shows that a refused call does not clear the poison: the state keeps
  // answering the same error.
  for (int i = 0; i < 2; ++i) {
    auto poisoned = create_binder_node(project.binder, args("document", "X"));
    ASSERT_FALSE(poisoned);
    EXPECT_EQ(poisoned.error(), CommandError::internal("internal state lock poisoned"));
  }
}

}  // namespace
}  // namespace velmora::command_api
