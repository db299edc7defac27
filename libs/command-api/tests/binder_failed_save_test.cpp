// A binder operation whose project.json save fails answers the structure error and leaves disk
// and tree exactly as they were.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "binder_fixture.hpp"
#include "velmora/command-api/binder_operations.hpp"
#include "velmora/command-api/layout_save.hpp"

namespace velmora::command_api {
namespace {

namespace fs = std::filesystem;
namespace bm = binder_model;
using testing::BinderProject;
using util_io::testing::write_file;

// Every path below the root with its kind, project.json left out.
std::set<std::string> disk_listing(const fs::path& root) {
  std::set<std::string> out;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string rel = fs::relative(entry.path(), root).generic_string();
    // Left out because the test compares its text separately.
    if (rel == "project.json") continue;
    // The slash keeps a folder and a file of the same name apart, so replacing one with the other
    // changes the set. File contents are not part of the listing.
    out.insert(rel + (entry.is_directory() ? "/" : ""));
  }
  return out;
}

// Each case gets the same starting project, has its layout file spoiled, runs one operation and
// must find disk and tree as they were. An operation that changes disk or tree before saving
// therefore has to undo both when the save fails.
TEST(FailedStructureSave, undoes_the_disk_and_tree_change_of_every_operation) {
  struct Case {
    const char* what;
    std::function<std::expected<void, CommandError>(BinderProject&, const std::string& folder,
                                                    const std::string& doc, const std::string& trashed)>
        run;
  };
  // The operations answer different value types. This drops the value and keeps the error, so they
  // all fit the one signature in Case. set_section_type already answers that type and is returned
  // directly.
  const auto done = [](const auto& answer) -> std::expected<void, CommandError> {
    if (!answer) return std::unexpected(answer.error());
    return {};
  };
  const std::vector<Case> cases{
      {"rename a document",
       [&](BinderProject& p, auto&, auto& doc, auto&) { return done(rename_binder_node(p.binder, p.search, doc, "Renamed")); }},
      {"rename a folder",
       [&](BinderProject& p, auto& folder, auto&, auto&) {
         return done(rename_binder_node(p.binder, p.search, folder, "Part Two"));
       }},
      {"move a document",
       [&](BinderProject& p, auto& folder, auto& doc, auto&) {
         return done(move_binder_node(p.binder, p.search, doc, folder, 0));
       }},
      {"trash a folder",
       [&](BinderProject& p, auto& folder, auto&, auto&) { return done(move_to_trash(p.binder, p.search, folder)); }},
      {"restore from the trash",
       [&](BinderProject& p, auto&, auto&, auto& trashed) { return done(restore_from_trash(p.binder, p.search, trashed)); }},
      {"create a folder",
       [&](BinderProject& p, auto&, auto&, auto&) {
         return done(create_binder_node(p.binder, CreateNodeArgs{std::nullopt, "folder", "New Folder", std::nullopt}));
       }},
      {"create a document in a folder",
       [&](BinderProject& p, auto& folder, auto&, auto&) {
         return done(create_binder_node(p.binder, CreateNodeArgs{folder, "document", "New Scene", std::nullopt}));
       }},
      {"set a section type",
       [&](BinderProject& p, auto&, auto& doc, auto&) { return set_section_type(p.binder, p.search, doc, "chapter"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new project per case, so a failed undo in one cannot disturb the next.
    BinderProject project;
    const std::string folder = project.add(bm::NodeKind::folder, "Part One");
    project.add(bm::NodeKind::document, "Inside", folder);
    const std::string doc = project.add(bm::NodeKind::document, "Scene");
    const std::string trashed = project.add(bm::NodeKind::document, "Old");
    // This has to happen while project.json is still valid, because trashing saves the layout too.
    // Without it the restore case would have nothing to restore.
    ASSERT_TRUE(move_to_trash(project.binder, project.search, trashed).has_value());

    // A project.json that no longer parses is never overwritten: every save of it fails.
    write_file(project_manager::layout_path(project.root()), "{ not json");
    // Both snapshots are taken after the setup and the spoiled file, so they describe the moment
    // just before the operation.
    const std::set<std::string> disk_before = disk_listing(project.root());
    // A copy, not a reference: tree() hands out the live tree, which would always equal itself.
    const bm::BinderTree tree_before = project.tree();

    auto answer = c.run(project, folder, doc, trashed);
    ASSERT_FALSE(answer.has_value());
    // The caller gets the same structure error whichever operation ran.
    EXPECT_EQ(answer.error(), CommandError::io(std::string(kStructureSaveFailed)));
    EXPECT_EQ(disk_listing(project.root()), disk_before);
    const bm::BinderTree& tree_after = project.tree();
    EXPECT_EQ(tree_after.nodes, tree_before.nodes);
    // The child lists hold the sibling order, so a node put back under the right parent but at the
    // wrong position fails here.
    EXPECT_EQ(tree_after.children, tree_before.children);
    EXPECT_EQ(project.layout_text(), "{ not json");
  }
}

}  // namespace
}  // namespace velmora::command_api
