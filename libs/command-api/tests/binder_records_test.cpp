/*
 * Turns binder nodes into the records sent to the client and pins their JSON form. The records are
 * first built by hand and compared as whole strings, so a changed key order, a missing null or an
 * extra key fails the test. After that they are built from a real tree, where the path comes from
 * the chain of parents, the scope from that path, and the canvas kind from the canvas file on
 * disk.
 */
#include "velmora/command-api/json_bridge.hpp"
#include "velmora/command-api/binder_records.hpp"

#include <gtest/gtest.h>

#include "binder_fixture.hpp"

namespace velmora::command_api {
namespace {

using testing::BinderProject;
namespace bm = binder_model;
namespace fs = std::filesystem;

// Two kinds of empty value are told apart: a missing parent is written as null, while a missing
// canvas kind or section type leaves its key out.
TEST(BinderNodeDto, json_has_exact_keys_in_order_with_nulls_and_left_out_keys) {
  BinderNodeDto top{"01A", "document", "One", std::nullopt, 0, false, "One.md", "manuscript", {}, {}};
  EXPECT_EQ(to_json(top).dump(),
            R"({"ulid":"01A","kind":"document","title":"One","parent_ulid":null,"order":0,)"
            R"("trashed":false,"disk_path":"One.md","scope":"manuscript"})");

  // The counterpart with each optional field filled, which shows where the two optional keys
  // stand: at the end, canvas kind before section type.
  BinderNodeDto canvas{"01B", "canvas", "Map", "01P", 3, true, "Trash/Map.flow.json", "manuscript",
                       "relationship-map", "chapter"};
  EXPECT_EQ(to_json(canvas).dump(),
            R"({"ulid":"01B","kind":"canvas","title":"Map","parent_ulid":"01P","order":3,)"
            R"("trashed":true,"disk_path":"Trash/Map.flow.json","scope":"manuscript",)"
            R"("canvas_kind":"relationship-map","section_type":"chapter"})");

  EXPECT_EQ(to_json(NodePathChangeDto{"01A", "A/Old.md", "Trash/Old.md"}).dump(),
            R"({"ulid":"01A","old_disk_path":"A/Old.md","new_disk_path":"Trash/Old.md"})");
}

// Here the index keys stay in the JSON even when empty, unlike the optional keys of the plain
// record. Target and deadline have no field in the record and are written as null in both cases.
TEST(BinderNodeMetaDto, json_always_carries_the_index_keys_and_null_target_and_deadline) {
  BinderNodeMetaDto bare{"01A", "folder", "A", std::nullopt, 1, false, "A", "manuscript", {}, {}, {}, {}};
  EXPECT_EQ(to_json(bare).dump(),
            R"({"ulid":"01A","kind":"folder","title":"A","parent_ulid":null,"order":1,"trashed":false,)"
            R"("disk_path":"A","scope":"manuscript","synopsis":null,"label":null,"status":null,)"
            R"("word_count":null,"target":null,"deadline":null})");
  // The label is left empty among filled neighbours, so its null is shown to be independent of
  // theirs.
  BinderNodeMetaDto full{"01B", "document", "B", "01A", 0, false, "A/B.md", "manuscript", "S", {}, "draft", 42};
  EXPECT_EQ(to_json(full).dump(),
            R"({"ulid":"01B","kind":"document","title":"B","parent_ulid":"01A","order":0,"trashed":false,)"
            R"("disk_path":"A/B.md","scope":"manuscript","synopsis":"S","label":null,"status":"draft",)"
            R"("word_count":42,"target":null,"deadline":null})");
}

TEST(NodeToDto, paths_scopes_and_canvas_kinds_come_from_the_tree_and_the_files) {
  BinderProject project;
  const std::string bible = project.add(bm::NodeKind::folder, "StoryBible");
  const std::string entry = project.add(bm::NodeKind::document, "Ana", bible);
  const std::string canvas = project.add(bm::NodeKind::canvas, "Plot");
  // The last argument keeps the fixture from creating a file, so that the next line can put broken
  // text there.
  const std::string broken = project.add(bm::NodeKind::canvas, "Broken", std::nullopt, std::nullopt, false);
  testing::write_file(project.abs("Broken.flow.json"), "{not json");
  // The parent id matches no node, so the chain of parents breaks and no path can be built.
  const std::string orphan = project.add(bm::NodeKind::document, "Orphan", std::string("01MISSINGPARENT"), {}, false);

  bm::BinderTree& tree = project.tree();
  EXPECT_EQ(node_to_dto(tree, project.node(bible)).scope, "bible");
  const BinderNodeDto e = node_to_dto(tree, project.node(entry));
  EXPECT_EQ(e.disk_path, "StoryBible/Ana.md");
  EXPECT_EQ(e.scope, "bible");
  EXPECT_EQ(node_to_dto(tree, project.node(canvas)).canvas_kind, "timeline");
  // A canvas file that can't be parsed gives no kind, but the node still gets its record.
  EXPECT_EQ(node_to_dto(tree, project.node(broken)).canvas_kind, std::nullopt);
  const BinderNodeDto o = node_to_dto(tree, project.node(orphan));
  // An empty path stands for a node that can't be placed, and its scope falls back to the
  // manuscript.
  EXPECT_EQ(o.disk_path, "");
  EXPECT_EQ(o.scope, "manuscript");
  // Only the exact component counts.
  EXPECT_EQ(scope_of_rel_path("StoryBibleX/a.md"), "manuscript");
}

}  // namespace
}  // namespace velmora::command_api
