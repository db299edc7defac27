/*
 * Drives the binder commands through the dispatcher on a project placed directly into the
 * application's states instead of being opened by a command. The fixture lays out the folder,
 * fills the binder state and opens an index, and the commands then work on all three. The tests
 * check the JSON replies against the files on disk. They also check the notices queued for agent
 * sessions and that successful commands send no application events. Within a test the calls build
 * on one another, so their order matters.
 */
#include <gtest/gtest.h>

#include "test_app.hpp"
#include "velmora/app/states.hpp"
#include "velmora/db-index/node_rows.hpp"
#include "velmora/project-model/layout.hpp"
#include "velmora/util-io/content_hash.hpp"

namespace velmora::app {
namespace {

using testing::TestApp;
using util_io::testing::read_file;
namespace fs = std::filesystem;

// A project opened into the application's binder and search states.
struct OpenedTestApp : TestApp {
  // Declared as a member so that it is set, from the base's temporary folder, before the
  // constructor body uses it.
  fs::path root = dir.path() / "Novel";

  OpenedTestApp() {
    fs::create_directories(root);
    fs::create_directories(dir.path() / "cache");
    // The layout has to be on disk before any command adds a node to the project.
    EXPECT_TRUE(project_model::save_layout(root, project_model::default_layout()));
    command_api::OpenBinder open;
    open.root = root;
    open.name = "Novel";
    app->state<BinderState>().project.lock_ignoring_poison()->emplace(std::move(open));
    // The index lives in a cache folder beside the project root, so its file does not turn up
    // among the project's own files.
    auto db = db_index::open_index(dir.path() / "cache" / "index.sqlite");
    EXPECT_TRUE(db);
    // The opened index is moved into the search state, which owns it from here on; `db` must not
    // be used afterwards.
    app->state<SearchState>().lock_index_ignoring_poison()->emplace(std::move(*db));
  }
};

TEST(BinderCommands, a_node_round_trip_through_the_dispatcher_answers_records_and_emits_nothing) {
  OpenedTestApp t;
  Reply folder = t.call("create_node", {{"args", {{"kind", "folder"}, {"title", "Part"}}}});
  ASSERT_TRUE(folder.ok) << folder.value.dump();
  const std::string part = folder.value["ulid"];
  // The dumped text fixes the order of the keys too. A top-level node has a null parent, and the
  // first one gets order 0.
  EXPECT_EQ(folder.value.dump(), R"({"ulid":")" + part +
                                     R"(","kind":"folder","title":"Part","parent_ulid":null,"order":0,)"
                                     R"("trashed":false,"disk_path":"Part","scope":"manuscript"})");

  Reply doc = t.call("create_node", {{"args", {{"parent_ulid", part}, {"kind", "document"}, {"title", "Scene"}}}});
  ASSERT_TRUE(doc.ok) << doc.value.dump();
  const std::string scene = doc.value["ulid"];
  EXPECT_TRUE(fs::exists(t.root / "Part" / "Scene.md"));

  // A rename changes the file as well as the title: the name becomes Opening, the .md ending
  // stays, and the file remains in Part.
  Reply renamed = t.call("rename_node", {{"ulid", scene}, {"newTitle", "Opening"}});
  ASSERT_TRUE(renamed.ok);
  EXPECT_EQ(renamed.value["disk_path"], "Part/Opening.md");

  // A null parent means the top level, so the file leaves Part. Order 0 puts the document ahead of
  // the folder, which the listing below relies on.
  Reply moved = t.call("move_node", {{"ulid", scene}, {"newParentUlid", nullptr}, {"newOrder", 0u}});
  ASSERT_TRUE(moved.ok) << moved.value.dump();
  EXPECT_EQ(moved.value.dump(),
            R"({"ulid":")" + scene + R"(","old_disk_path":"Part/Opening.md","new_disk_path":"Opening.md"})");

  Reply section = t.call("set_section_type_cmd", {{"ulid", scene}, {"sectionType", "prologue"}});
  ASSERT_TRUE(section.ok);
  EXPECT_TRUE(section.value.is_null());

  // The copy is made beside its source, and its name is the title plus "Copy" for the locale `en`.
  Reply copy = t.call("duplicate_node_cmd", {{"srcUlid", scene}, {"targetParentUlid", nullptr}, {"locale", "en"}});
  ASSERT_TRUE(copy.ok) << copy.value.dump();
  EXPECT_TRUE(copy.value.is_string());
  EXPECT_TRUE(fs::exists(t.root / "Opening Copy.md"));

  Reply list = t.call("list_binder");
  ASSERT_TRUE(list.ok);
  // Three nodes are left: the folder, the moved document and its copy. The document comes first
  // because it was moved to order 0.
  ASSERT_EQ(list.value.size(), 3u);
  EXPECT_EQ(list.value[0]["ulid"], scene);
  EXPECT_EQ(list.value[0]["section_type"], "prologue");

  Reply meta = t.call("list_binder_meta");
  ASSERT_TRUE(meta.ok);
  EXPECT_EQ(meta.value[2]["word_count"], 0);  // the copy's row
  EXPECT_TRUE(meta.value[1]["synopsis"].is_null());

  // Trashing moves the file into the Trash folder, and restoring brings it back to the path it had
  // before, here Opening.md.
  Reply trashed = t.call("trash_node", {{"ulid", scene}});
  ASSERT_TRUE(trashed.ok);
  EXPECT_EQ(trashed.value["new_disk_path"], "Trash/Opening.md");
  Reply restored = t.call("restore_node", {{"ulid", scene}});
  ASSERT_TRUE(restored.ok);
  EXPECT_EQ(restored.value["new_disk_path"], "Opening.md");

  // The node was restored just before, so this deletes from the manuscript itself and shows that a
  // node need not be in the trash first.
  Reply deleted = t.call("delete_node_permanent", {{"ulid", scene}});
  ASSERT_TRUE(deleted.ok);
  EXPECT_TRUE(deleted.value.is_null());
  EXPECT_FALSE(fs::exists(t.root / "Opening.md"));

  EXPECT_TRUE(t.events->events().empty());
}

// The files the create, duplicate and new-entry commands write are the application's own: the
// watcher keeps their echoes to itself, and the agents hear of the new nodes from the commands.
TEST(BinderCommands, the_files_the_binder_commands_write_are_recorded_as_own_writes) {
  OpenedTestApp t;
  McpState& mcp = t.app->state<McpState>();
  // An agent session must exist before the commands run, since the notices are read from its
  // pending list.
  mcp.sessions.lock_ignoring_poison()->emplace("a", AgentSession{});
  // A write counts as the application's own by its path together with the hash of its contents.
  // The file is checked for existence first so that a missing one gives false instead of being
  // read.
  auto own = [&](const fs::path& file) {
    return fs::exists(file) && fs_watcher::is_own_write(*t.app->state<HashRegistryState>().registry, file,
                                                        util_io::content_hash(read_file(file)));
  };
  Reply doc = t.call("create_node", {{"args", {{"kind", "document"}, {"title", "Scene"}}}});
  ASSERT_TRUE(doc.ok) << doc.value.dump();
  EXPECT_TRUE(own(t.root / "Scene.md"));
  Reply copy = t.call("duplicate_node_cmd", {{"srcUlid", doc.value["ulid"]}, {"targetParentUlid", nullptr}, {"locale", "en"}});
  ASSERT_TRUE(copy.ok) << copy.value.dump();
  EXPECT_TRUE(own(t.root / "Scene Copy.md"));
  Reply entry = t.call("create_story_entry_cmd", {{"args", {{"entryType", "note"}, {"title", "Orla"}}}});
  ASSERT_TRUE(entry.ok) << entry.value.dump();
  EXPECT_TRUE(own(t.root / "StoryBible" / "Orla.md"));
  Reply entry_copy =
      t.call("duplicate_bible_node_cmd", {{"srcUlid", entry.value["ulid"]}, {"targetParentPath", nullptr}, {"locale", "en"}});
  ASSERT_TRUE(entry_copy.ok) << entry_copy.value.dump();
  EXPECT_TRUE(own(t.root / "StoryBible" / "Orla Copy.md"));
  // Four commands leave three notices. The binder is named once although more than one command
  // changed it, and the copies add no entry of their own.
  EXPECT_EQ(mcp.sessions.lock_ignoring_poison()->at("a").pending_notices,
            (std::vector<std::string>{"velmora://binder", "velmora://document/Scene.md", "velmora://bible/StoryBible/Orla.md"}));
  EXPECT_TRUE(t.events->events().empty());
}

// The watcher keeps the echo of the binder's own renames and moves to itself, so the agents hear
// of each change from the command.
TEST(BinderCommands, agents_hear_of_each_rename_move_trash_and_restore) {
  OpenedTestApp t;
  McpState& mcp = t.app->state<McpState>();
  // Both nodes are made before any session exists, so creating them leaves nothing in the lists
  // checked below.
  Reply doc = t.call("create_node", {{"args", {{"kind", "document"}, {"title", "Scene"}}}});
  Reply folder = t.call("create_node", {{"args", {{"kind", "folder"}, {"title", "Part"}}}});
  ASSERT_TRUE(doc.ok && folder.ok) << doc.value.dump() << folder.value.dump();
  const std::string ulid = doc.value["ulid"].get<std::string>();
  // The order matters: the move needs the folder made above, and the restore needs the trashing
  // just before it.
  const struct {
    const char* command;
    Json args;
  } cases[] = {
      {"rename_node", {{"ulid", ulid}, {"newTitle", "Harbour"}}},
      {"move_node", {{"ulid", ulid}, {"newParentUlid", folder.value["ulid"]}, {"newOrder", 0}}},
      {"trash_node", {{"ulid", ulid}}},
      {"restore_node", {{"ulid", ulid}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    // Replaces the session with an empty one for each command, so a notice left by the previous
    // command cannot satisfy the check.
    mcp.sessions.lock_ignoring_poison()->insert_or_assign("a", AgentSession{});
    Reply r = t.call(c.command, c.args);
    ASSERT_TRUE(r.ok) << r.value.dump();
    EXPECT_EQ(mcp.sessions.lock_ignoring_poison()->at("a").pending_notices, (std::vector<std::string>{"velmora://binder"}));
  }
  EXPECT_TRUE(t.events->events().empty());
}

TEST(BinderCommands, failures_answer_command_error_objects) {
  OpenedTestApp t;
  Reply unknown = t.call("rename_node", {{"ulid", "01NOPE"}, {"newTitle", "X"}});
  ASSERT_FALSE(unknown.ok);
  EXPECT_EQ(unknown.value.dump(), R"({"kind":"not_found","message":"Node not found: 01NOPE"})");

  // Arguments that cannot be decoded are answered with a plain string, unlike the kind-and-message
  // object a command gives for its own failures.
  Reply missing_kind = t.call("create_node", {{"args", {{"title", "X"}}}});
  ASSERT_FALSE(missing_kind.ok);
  EXPECT_TRUE(missing_kind.value.is_string());
  EXPECT_NE(missing_kind.value.get<std::string>().find("missing field `kind`"), std::string::npos);

  // A second application with nothing opened, since the first has a project in its state.
  TestApp closed;
  Reply none = closed.call("list_binder");
  ASSERT_FALSE(none.ok);
  EXPECT_EQ(none.value.dump(), R"({"kind":"internal","message":"No project open"})");
}

}  // namespace
}  // namespace velmora::app
