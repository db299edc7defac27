/*
 * Checks that reading and saving a document work only for paths that end up inside the open
 * project, and that the path helpers classify, compare and look up binder paths correctly. The
 * confinement tests build real files and links, send each path through both the read and the save,
 * and then look at the disk, because an error result alone does not show that nothing was written.
 * The helper tests work on plain strings or a tree built in memory.
 */
#include <gtest/gtest.h>

#include "document_fixture.hpp"
#include "velmora/command-api/json_bridge.hpp"
#include "velmora/command-api/path_ops.hpp"

namespace velmora::command_api {
namespace {

namespace fs = std::filesystem;

using testing::document_text;
using testing::OpenProjectFixture;
using util_io::testing::read_file;
using util_io::testing::write_file;

constexpr const char* kId = "01ARZ3NDEKTSV4RRFFQ69G5FAV";

TEST(PathConfinement, reads_and_writes_are_confined_to_the_open_project) {
  OpenProjectFixture f;
  write_file(f.dir / "outside" / "secret.md", document_text(kId, "Secret", {}, "keep out\n"));
  write_file(f.dir / "outside" / "linked.md", document_text(kId, "Linked", {}, "linked text\n"));
  fs::create_directories(f.root / "Manuscript" / "Part One");
  // The link's own path lies inside the project and only its target is outside, so comparing path
  // text with the root would let it through.
  fs::create_symlink(f.dir / "outside" / "linked.md", f.root / "Manuscript" / "Linked.md");
  // Here the last component, secret.md, is an ordinary file and the link is one of its parent
  // folders, so parents have to be resolved as well.
  fs::create_symlink(f.dir / "outside", f.root / "Manuscript" / "Elsewhere");
  write_file(f.root / "Manuscript" / "Part One" / "Scene.md", document_text(kId, "Scene", {}, "scene\n"));
  // A relative target is taken from the link's own folder, so this leads to Manuscript/Part
  // One/Scene.md.
  fs::create_symlink("Part One/Scene.md", f.root / "Manuscript" / "Scene link.md");

  struct Case {
    std::string path;
    bool allowed;
    std::string rel;  // the event's path when allowed
  };
  // In the second case Manuscript/.. cancels out and the next .. climbs above the root. The first
  // case names a file that does not exist, so refusal cannot depend on finding one.
  const std::vector<Case> cases{
      {"../x.md", false, ""},
      {"Manuscript/../../outside/secret.md", false, ""},
      {"/etc/passwd", false, ""},
      {(f.dir / "outside" / "secret.md").string(), false, ""},
      {(f.root / "Manuscript" / ".." / ".." / "outside" / "secret.md").string(), false, ""},
      // A link out of the project is refused as the save refuses it, one inside it is followed.
      {"Manuscript/Linked.md", false, ""},
      {"Manuscript/Elsewhere/secret.md", false, ""},
      {(f.root / "Manuscript" / "Linked.md").string(), false, ""},
      {"Manuscript/Scene link.md", true, "Manuscript/Scene link.md"},
      {"Manuscript/Part One/Scene.md", true, "Manuscript/Part One/Scene.md"},
      {"./Manuscript/Part One/../Part One/Scene.md", true, "Manuscript/Part One/Scene.md"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto read = read_document_with_meta(c.path, f.binder);
    auto write = f.save(c.path, OpenProjectFixture::meta(kId, "T"), "new words\n", "");
    if (!c.allowed) {
      ASSERT_FALSE(read.has_value());
      ASSERT_FALSE(write.has_value());
      for (const auto* answer : {&read.error(), &write.error()}) {
        EXPECT_EQ(answer->kind, ErrorKind::invalid_input);
        EXPECT_EQ(answer->message, "Path is outside the project: " + c.path);
      }
    } else {
      ASSERT_TRUE(read.has_value()) << read.error().message;
      ASSERT_TRUE(write.has_value()) << write.error().message;
      // The event carries a tidied path but not a link's target: ./Manuscript/Part One/../Part
      // One/Scene.md becomes Manuscript/Part One/Scene.md, while Scene link.md keeps its own name.
      EXPECT_EQ(f.events->events().back().payload["path"], c.rel);
    }
  }
  EXPECT_EQ(read_file(f.dir / "outside" / "secret.md"), document_text(kId, "Secret", {}, "keep out\n"));
  EXPECT_EQ(read_file(f.dir / "outside" / "linked.md"), document_text(kId, "Linked", {}, "linked text\n"));
  EXPECT_FALSE(fs::exists(f.dir / "x.md"));
}

TEST(PathConfinement, without_an_open_project_reads_and_writes_answer_no_project_open) {
  OpenProjectFixture f;
  f.binder.project.lock_ignoring_poison()->reset();
  auto read = read_document_with_meta("A.md", f.binder);
  auto write = f.save("A.md", OpenProjectFixture::meta(kId, "A"), "x\n", "");
  ASSERT_FALSE(read.has_value());
  ASSERT_FALSE(write.has_value());
  EXPECT_EQ(serialize_command_error(read.error()).dump(), R"({"kind":"internal","message":"No project open"})");
  EXPECT_EQ(write.error(), read.error());
  // With no root to join, a relative path would land in the working directory of the test process.
  EXPECT_FALSE(fs::exists("A.md"));
}

// Trash counts only as a whole first component: /Trash/A.md is ignored despite its leading slash,
// while Trashy/A.md and Manuscript/Trash.md are not. A name starting with a dot also counts
// further down the path.
TEST(PathOps, ignored_paths_are_hidden_names_trash_conflicts_and_bible_assets) {
  for (const auto& [path, ignored] : std::vector<std::pair<std::string, bool>>{
           {"Trash", true}, {"/Trash/A.md", true}, {"conflicts/x.md", true}, {"StoryBible/assets/a.png", true},
           {"Manuscript/.hidden.md", true}, {".velmora/index.sqlite", true}, {"Trashy/A.md", false},
           {"Manuscript/Trash.md", false}, {"StoryBible/Anna.md", false}, {"Manuscript/Part/Scene.md", false}}) {
    EXPECT_EQ(is_ignored_path(path), ignored) << path;
  }
}

TEST(PathOps, same_path_compares_text_or_components) {
  EXPECT_TRUE(same_path("a/b.md", "a/b.md"));
  // The texts differ, but the doubled separator adds no component, so both sides are a then b.md.
  EXPECT_TRUE(same_path("a//b.md", "a/b.md"));
  EXPECT_FALSE(same_path("a/b.md", "a/c.md"));
}

TEST(PathOps, find_ancestor_folder_takes_the_nearest_folder_node) {
  auto tree = binder_model::new_tree("/p");
  auto add = [&](std::string ulid, std::string title, std::optional<std::string> parent, binder_model::NodeKind kind) {
    binder_model::BinderNode node;
    node.ulid = std::move(ulid);
    node.title = std::move(title);
    node.parent_ulid = std::move(parent);
    node.kind = kind;
    ASSERT_TRUE(binder_model::insert_node(tree, node).has_value());
  };
  add("F1", "Manuscript", std::nullopt, binder_model::NodeKind::folder);
  add("F2", "Part One", "F1", binder_model::NodeKind::folder);
  EXPECT_EQ(find_ancestor_folder(tree, "/Manuscript/Part One/Scene.md"), "F2");
  // No node is called Other, so the answer is Manuscript, the deepest folder that does match.
  EXPECT_EQ(find_ancestor_folder(tree, "Manuscript/Other/Scene.md"), "F1");
  EXPECT_EQ(find_ancestor_folder(tree, "Elsewhere/Scene.md"), std::nullopt);
  EXPECT_EQ(find_ancestor_folder(tree, "Scene.md"), std::nullopt);
  EXPECT_TRUE(node_path_equals(tree, "F2", "Manuscript/Part One"));
  EXPECT_FALSE(node_path_equals(tree, "nope", "Manuscript"));
}

}  // namespace
}  // namespace velmora::command_api
