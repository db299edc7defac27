/*
 * Runs the version, project-listing and project-creating commands through an app and checks both
 * the reply and what is left on disk. The tests start from a new TestApp, so files and open
 * projects are not shared between them. Several replies are compared as dumped text, which makes
 * the order of the keys part of the check. Failures come back as an object with a kind and a
 * message, and the tests tell "io", where the disk refuses, from "internal", where no folder could
 * be worked out.
 */
#include <gtest/gtest.h>

#include "test_app.hpp"
#include "velmora/app/states.hpp"
#include "velmora/command-api/state_access.hpp"

namespace velmora::app {
namespace {

using testing::TestApp;
using util_io::testing::read_file;
using util_io::testing::write_file;
namespace fs = std::filesystem;

TEST(GetAppVersion, answers_the_builds_semantic_version_whatever_the_payload) {
  TestApp t;
  // A lone 0xff byte is not JSON, so a successful reply shows that the command does not try to
  // decode its payload.
  Reply r = t.send("get_app_version", Payload::bytes({0xff})).get();
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.value, std::string(build_version()));
  // Two dots mean three parts, as in 1.4.0; a version with a dotted suffix would fail this count.
  EXPECT_EQ(std::count(build_version().begin(), build_version().end(), '.'), 2);
}

TEST(ListDeviceProjects, creates_the_folder_and_lists_projects_by_lower_cased_name) {
  TestApp t;
  Reply first = t.call("list_device_projects_cmd");
  ASSERT_TRUE(first.ok) << first.value.dump();
  const fs::path dir = t.data_dir() / "Projects";
  // With no projects the list is still sent, as an empty array, next to the folder's path.
  EXPECT_EQ(first.value.dump(), (Json{{"dir", dir.string()}, {"projects", Json::array()}}).dump());
  EXPECT_TRUE(fs::is_directory(dir));

  // The mix of cases matters: sorted by bytes these would give B, C, a, while the lower-cased
  // order is a, B, C.
  for (const char* name : {"B.velmora", "a.velmora", "C.velmora", "Named.velmora", "Empty.velmora"}) {
    fs::create_directories(dir / name);
  }
  // The name in settings.json replaces the folder's name for sorting too: "aardvark" lands between
  // "a" and "B", where "Named" would come last.
  write_file(dir / "Named.velmora" / "settings.json", R"({"version": 2, "name": "aardvark"})");
  // An empty stored name falls back to the folder's name without its extension, so this one is
  // listed as "Empty".
  write_file(dir / "Empty.velmora" / "settings.json", R"({"version": 2, "name": ""})");
  // Left out: a file, no extension, capital extension, a dot-only name.
  write_file(dir / "File.velmora", "x");
  fs::create_directories(dir / "Plain");
  fs::create_directories(dir / "Caps.VELMORA");
  fs::create_directories(dir / ".velmora");
  fs::create_directories(t.dir / "Elsewhere.velmora");
  // A link to a project folder counts as a project and is listed under the link's own name and
  // path, not those of its target outside the folder.
  fs::create_directory_symlink(t.dir / "Elsewhere.velmora", dir / "Linked.velmora");

  Reply r = t.call("list_device_projects_cmd");
  ASSERT_TRUE(r.ok);
  std::vector<std::pair<std::string, std::string>> listed;
  for (const auto& p : r.value["projects"]) {
    listed.emplace_back(p["name"].get<std::string>(), p["root"].get<std::string>());
    EXPECT_EQ(p.begin().key(), "root");
  }
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"a", (dir / "a.velmora").string()},         {"aardvark", (dir / "Named.velmora").string()},
      {"B", (dir / "B.velmora").string()},         {"C", (dir / "C.velmora").string()},
      {"Empty", (dir / "Empty.velmora").string()}, {"Linked", (dir / "Linked.velmora").string()}};
  EXPECT_EQ(listed, expected);
}

TEST(ListDeviceProjects, reports_a_projects_folder_that_cannot_be_made) {
  TestApp t;
  // A regular file already has the folder's name, so the folder cannot be created and the error is
  // of kind "io".
  write_file(t.data_dir() / "Projects", "a file in the way");
  Reply r = t.call("list_device_projects_cmd");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.value["kind"], "io");
  EXPECT_EQ(r.value["message"].get<std::string>().rfind("projects folder: ", 0), 0u);

  AppOptions options;
  // The lookup finds no value for whatever name it is asked, so the data folder cannot be
  // resolved. That is "internal" rather than "io", with the same message prefix.
  options.folders = AppFolders([](std::string_view) { return std::optional<std::string>(); });
  auto app = build_app(std::move(options), register_all_commands);
  std::promise<Reply> p;
  invoke_handler(app, Call{"list_device_projects_cmd", Payload::json(Json::object()), "main",
                           [&](Reply reply) { p.set_value(reply); }});
  Reply unresolved = p.get_future().get();
  EXPECT_EQ(unresolved.value["kind"], "internal");
  EXPECT_EQ(unresolved.value["message"].get<std::string>().rfind("projects folder: ", 0), 0u);
  // Joined while p is still in scope, because the reply callback holds a reference to it.
  app->runtime().join();
}

// A folder that already holds a project is refused before anything is written: no model file
// replaced, no id marker, no cache folder.
TEST(CreateProject, refuses_a_folder_that_already_holds_a_project) {
  // Either file alone is enough to refuse the folder, even though its content has none of a
  // project's fields.
  for (const char* existing : {"project.json", "settings.json"}) {
    TestApp t;
    const fs::path root = t.dir / "Novel.velmora";
    write_file(root / existing, "{\"writer's\": \"words\"}");
    Reply r = t.call("create_project_cmd", Json{{"path", root.string()}, {"name", "Novel"}});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.value.dump(), (Json{{"kind", "io"}, {"message", "A project already exists in " + root.string()}}).dump());
    EXPECT_EQ(read_file(root / existing), "{\"writer's\": \"words\"}");
    std::vector<std::string> entries;
    for (const auto& e : fs::directory_iterator(root)) entries.push_back(e.path().filename().string());
    // The iterator also returns dot files, so an id marker left behind would show up here.
    EXPECT_EQ(entries, std::vector<std::string>{existing});
    EXPECT_FALSE(fs::exists(t.data_dir() / "projects"));
  }
}

TEST(CreateProject, creates_the_folder_with_its_parents_and_opens_it) {
  TestApp t;
  const fs::path root = t.dir / "Books" / "2025" / "Novel.velmora";
  Reply r = t.call("create_project_cmd", Json{{"path", root.string()}, {"name", "Novel"}, {"language", "es"}});
  ASSERT_TRUE(r.ok) << r.value.dump();
  EXPECT_EQ(r.value.dump(), (Json{{"root", root.string()}, {"name", "Novel"}}).dump());
  EXPECT_TRUE(fs::is_regular_file(root / "settings.json"));
  EXPECT_TRUE(fs::is_directory(root / "Trash"));

  // The per-machine cache folder is named by the id of the marker written into the project.
  std::string marker;
  for (const auto& e : fs::directory_iterator(root)) {
    auto name = e.path().filename().string();
    // The prefix is 12 characters long, so substr(12) leaves just the id.
    if (name.rfind(".velmora-id-", 0) == 0) marker = name.substr(12);
  }
  ASSERT_FALSE(marker.empty());
  EXPECT_TRUE(fs::is_directory(t.data_dir() / "projects" / marker));

  EXPECT_EQ(command_api::open_binder_root(t.app->state<BinderState>()).value_or(fs::path()), root);
  // This guard keeps the binder locked until the test ends, so a command that needs the same state
  // must not be sent below it.
  auto binder = t.app->state<BinderState>().project.lock_ignoring_poison();
  ASSERT_TRUE(binder->has_value());
  EXPECT_EQ((*binder)->root, root);
  EXPECT_EQ((*binder)->name, "Novel");
  EXPECT_EQ(t.app->fs_scope(), std::vector<fs::path>{root});
}

TEST(CreateProject, reports_a_folder_that_cannot_be_made_as_io) {
  TestApp t;
  write_file(t.dir / "blocker", "x");
  // The parent of the new folder is a regular file, so creating the path has to fail.
  Reply r = t.call("create_project_cmd", Json{{"path", (t.dir / "blocker" / "Novel.velmora").string()}, {"name", "N"}});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.value["kind"], "io");
  EXPECT_FALSE(r.value.contains("details"));
}

}  // namespace
}  // namespace velmora::app
