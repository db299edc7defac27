/*
 * Tests the command that names the demo project's path and the one that deletes it, which may
 * remove only what lies in the tour-demo folder. The Tour fixture lays out a demo project beside
 * folders that must survive, and a table of paths with dot-dots, links and lookalike names is run
 * against it, each on a new application. Further tests cover deleting the project while it is
 * open, a plain file, and an application with no data folder.
 */
#include <gtest/gtest.h>

#include "test_app.hpp"
#include "velmora/app/states.hpp"

namespace velmora::app {
namespace {

namespace fs = std::filesystem;
using testing::TestApp;
using util_io::testing::write_file;

// Builds the application first, then the files, because TestApp's constructor tries to remove the
// data folder again. The project lies under guard; outside, Projects and tour-demo-old hold files
// that no deletion may reach.
struct Tour : TestApp {
  fs::path guard = data_dir() / "tour-demo";
  fs::path project = guard / "Velmora Tour.velmora";
  fs::path outside = dir / "Outside";
  Tour() {
    write_file(project / "settings.json", "{}");
    write_file(project / "Chapter.md", "tour text");
    write_file(outside / "Novel.velmora" / "Chapter One.md", "the writer's words");
    // This name begins with the guard's own name, so comparing paths as plain text would take it
    // for something inside the guard.
    write_file(data_dir() / "tour-demo-old" / "keep.md", "keep");
    write_file(data_dir() / "Projects" / "Mine.velmora" / "Chapter.md", "mine");
  }
  Reply remove(const fs::path& path) { return call("delete_tour_demo_project", Json{{"path", path.string()}}); }
};

TEST(TourDemo, the_project_path_is_fixed_and_touches_nothing) {
  TestApp t;
  const Json expected = (t.data_dir() / "tour-demo" / "Velmora Tour.velmora").string();
  EXPECT_EQ(t.call("tour_demo_project_path").value, expected);
  // Asking for the path must not create the folder, and the answer below is the same once the
  // folder exists.
  EXPECT_FALSE(fs::exists(t.data_dir() / "tour-demo"));
  fs::create_directories(t.data_dir() / "tour-demo");
  EXPECT_EQ(t.call("tour_demo_project_path").value, expected);
}

TEST(TourDemo, the_guard_decides_what_may_be_deleted) {
  // "nothing" means the path does not exist: the call succeeds just as for a deletion, but there
  // is nothing to look for afterwards.
  enum class Outcome { deleted, refused, nothing };
  struct Case {
    std::string name;
    std::function<fs::path(Tour&)> path;  // what is asked for
    std::function<fs::path(Tour&)> gone;  // what must be gone afterwards (deleted)
    Outcome outcome;
  };
  // The two dot-dot rows differ in what exists. guard/../Projects resolves to the real Projects
  // folder and is refused; guard/gone/../../Projects passes through a missing folder, so it does
  // not resolve and counts as nothing to delete, even though the shortened text would name
  // Projects.
  const std::vector<Case> cases = {
      {"tour project", [](Tour& t) { return t.project; }, [](Tour& t) { return t.project; }, Outcome::deleted},
      {"tour folder itself", [](Tour& t) { return t.guard; }, [](Tour& t) { return t.guard; }, Outcome::deleted},
      {"missing inside", [](Tour& t) { return t.guard / "Nope.velmora"; }, nullptr, Outcome::nothing},
      {"writer's projects folder", [](Tour& t) { return t.data_dir() / "Projects"; }, nullptr, Outcome::refused},
      {"sibling with the guard's prefix", [](Tour& t) { return t.data_dir() / "tour-demo-old"; }, nullptr,
       Outcome::refused},
      {"outside", [](Tour& t) { return t.outside / "Novel.velmora"; }, nullptr, Outcome::refused},
      {"dot-dot to an existing place", [](Tour& t) { return t.guard / ".." / "Projects"; }, nullptr, Outcome::refused},
      {"dot-dot to nowhere", [](Tour& t) { return t.guard / "gone" / ".." / ".." / "Projects"; }, nullptr,
       Outcome::nothing},
      {"link out of the guard",
       [](Tour& t) {
         // The link lies inside the guard but leads to the writer's novel, so the decision has to
         // rest on where the link ends.
         fs::create_directory_symlink(t.outside / "Novel.velmora", t.guard / "escape");
         return t.guard / "escape";
       },
       nullptr, Outcome::refused},
      {"dangling link inside",
       [](Tour& t) {
         // The target does not exist, so the link cannot be resolved, yet the link itself is
         // inside the guard and has to go.
         fs::create_symlink(t.outside / "missing", t.guard / "dangling");
         return t.guard / "dangling";
       },
       [](Tour& t) { return t.guard / "dangling"; }, Outcome::deleted},
      {"link to the tour project",
       [](Tour& t) {
         // This link resolves to a place inside the guard. Only the link is to be removed; the
         // check on Chapter.md below shows that the project behind it stays.
         fs::create_directory_symlink(t.project, t.guard / "shortcut");
         return t.guard / "shortcut";
       },
       [](Tour& t) { return t.guard / "shortcut"; }, Outcome::deleted},
  };
  for (const auto& c : cases) {
    // Each case gets its own application and files, so a deletion or link from one row cannot
    // affect the next.
    Tour t;
    const fs::path path = c.path(t);
    Reply r = t.remove(path);
    switch (c.outcome) {
      case Outcome::deleted:
      case Outcome::nothing:
        ASSERT_TRUE(r.ok) << c.name << ": " << r.value.dump();
        EXPECT_EQ(r.value, Json(nullptr)) << c.name;
        break;
      case Outcome::refused: {
        ASSERT_FALSE(r.ok) << c.name;
        // The refusal names the resolved path, not the one asked for: guard/escape is reported as
        // Outside/Novel.velmora. canonical needs an existing path, which holds for every refused
        // row.
        const fs::path canonical = fs::canonical(path);
        EXPECT_EQ(r.value, Json("Refusing to delete path outside tour-demo guard: " + canonical.string())) << c.name;
        break;
      }
    }
    if (c.gone) {
      // symlink_status looks at the link itself. A plain exists() follows it and would report a
      // dangling link as gone while it was still there.
      EXPECT_FALSE(fs::exists(fs::symlink_status(c.gone(t)))) << c.name;
    }
    if (c.name != "tour project" && c.name != "tour folder itself") {
      EXPECT_TRUE(fs::exists(t.project / "Chapter.md")) << c.name;
    }
    // Deleting the project must not take its parent folder along.
    if (c.name == "tour project") {
      EXPECT_TRUE(fs::is_directory(t.guard));
    }
    // Checked for every row, whatever the outcome: the neighbours outside the guard keep their
    // files.
    EXPECT_EQ(util_io::testing::read_file(t.outside / "Novel.velmora" / "Chapter One.md"), "the writer's words") << c.name;
    EXPECT_TRUE(fs::exists(t.data_dir() / "tour-demo-old" / "keep.md")) << c.name;
    EXPECT_TRUE(fs::exists(t.data_dir() / "Projects" / "Mine.velmora" / "Chapter.md")) << c.name;
  }
}

// Removed while it is the open project, the tour is let go of first: a later command must find no
// project rather than work on, or write back, the deleted folder. Another open project stays.
TEST(TourDemo, removing_the_open_tour_leaves_no_project_open) {
  for (const bool tour_open : {true, false}) {
    Tour t;
    // The fixture's files are cleared away so that create_project_cmd can make a real project at
    // that path.
    fs::remove_all(t.project);
    const fs::path novel = t.data_dir() / "Projects" / "Novel.velmora";
    const fs::path open = tour_open ? t.project : novel;
    Reply created = t.call("create_project_cmd", Json{{"path", open.string()}, {"name", "Opened"}, {"language", "en"}});
    ASSERT_TRUE(created.ok) << created.value.dump();
    // In the second round the tour is created after the novel, and the novel is then opened again,
    // so the tour is on disk but not the open project when it is removed.
    if (!tour_open) ASSERT_TRUE(t.call("create_project_cmd", Json{{"path", t.project.string()}, {"name", "Tour"}}).ok);
    if (!tour_open) ASSERT_TRUE(t.call("open_project_cmd", Json{{"path", novel.string()}}).ok);

    Reply removed = t.remove(t.project);
    ASSERT_TRUE(removed.ok) << removed.value.dump();
    EXPECT_FALSE(fs::exists(t.project));

    const bool held = t.app->state<BinderState>().project.lock_ignoring_poison()->has_value();
    EXPECT_EQ(held, !tour_open) << tour_open;
    // The file watcher goes together with the project, or it would go on watching a deleted
    // folder.
    EXPECT_EQ(t.app->state<WatcherState>().watcher.lock_ignoring_poison()->has_value(), !tour_open) << tour_open;
    Reply meta = t.call("get_project_meta");
    Reply node = t.call("create_node", {{"args", {{"kind", "document"}, {"title", "Scene"}}}});
    if (tour_open) {
      EXPECT_EQ(meta.value.value("message", ""), "No project open");
      EXPECT_EQ(node.value.value("message", ""), "No project open");
    } else {
      EXPECT_TRUE(meta.ok) << meta.value.dump();
      EXPECT_TRUE(node.ok) << node.value.dump();
    }
    // Checked again after create_node, which must not have brought the folder back by writing to
    // it.
    EXPECT_FALSE(fs::exists(t.project)) << tour_open;
  }
}

TEST(TourDemo, a_regular_file_is_refused_with_the_systems_text) {
  Tour t;
  Reply r = t.remove(t.project / "Chapter.md");
  ASSERT_FALSE(r.ok);
  // The system's message arrives as a bare string, not as an object with kind and message.
  EXPECT_EQ(r.value, Json("Not a directory"));
  EXPECT_TRUE(fs::exists(t.project / "Chapter.md"));
}

TEST(TourDemo, both_commands_answer_plain_text_without_an_application_data_folder) {
  AppOptions options;
  // TestApp always supplies a data folder, so this application is built by hand with a lookup that
  // finds no variable at all.
  options.folders = AppFolders([](std::string_view) { return std::optional<std::string>(); });
  auto app = build_app(std::move(options), register_all_commands);
  for (auto [name, args] : {std::pair<std::string, Json>{"tour_demo_project_path", Json::object()},
                            std::pair<std::string, Json>{"delete_tour_demo_project", Json{{"path", "/tmp/x"}}}}) {
    std::promise<Reply> p;
    invoke_handler(app, Call{name, Payload::json(args), "main", [&](Reply reply) { p.set_value(reply); }});
    Reply r = p.get_future().get();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.value, Json("unknown path: neither XDG_DATA_HOME nor HOME is set")) << name;
  }
  // Without TestApp's destructor the runtime has to be joined here.
  app->runtime().join();
}

}  // namespace
}  // namespace velmora::app
