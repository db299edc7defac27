/*
 * Opens projects through open_project_cmd and checks that the states depending on the open folder
 * agree afterwards: binder, index, watcher, file access and cloud synchronisation. The Opening
 * fixture creates real project folders on disk and replaces the engine services with
 * RecordingSync, which notes each requested run instead of contacting a remote. A run belongs to
 * the app's runtime, so tests join the runtime before they look at what was recorded. The shared
 * sync_in_progress flag decides whether an open may start a run, and several tests read or set it
 * directly.
 */
#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <thread>

#include "test_app.hpp"
#include "velmora/app/configure_services.hpp"
#include "velmora/app/states.hpp"
#include "velmora/project-manager/lifecycle.hpp"
#include "velmora/command-api/state_access.hpp"

namespace velmora::app {
namespace {

namespace fs = std::filesystem;
using testing::TestApp;
using util_io::testing::write_file;

// A run can happen on a runtime thread while the test thread looks on, so the list is guarded by a
// mutex and recorded() hands out a copy. The flag is sampled inside the run because it is cleared
// again once the run ends. Tests read flag_during_run without the lock, which is sound only after
// the runtime has been joined.
class RecordingSync : public EngineServices {
 public:
  void background_sync(const AppHandle& app, const SyncRequest& request) override {
    std::lock_guard lock(mutex);
    runs.push_back(request);
    flag_during_run = app->state<CloudSyncState>().sync_in_progress->load();
  }
  std::vector<SyncRequest> recorded() {
    std::lock_guard lock(mutex);
    return runs;
  }
  std::mutex mutex;
  std::vector<SyncRequest> runs;
  bool flag_during_run = false;
};

struct Opening : TestApp {
  std::shared_ptr<RecordingSync> sync = std::make_shared<RecordingSync>();
  // The recorder goes in before any project is opened, so the first open already uses it.
  Opening() { install_engine_services(*app, sync); }

  // Creates the folder through project_manager and not through a command, so the project exists on
  // disk but is not open in the app. A failed creation is reported, yet the path is still
  // returned, and the open that follows then fails too.
  fs::path project(std::string_view name) {
    const fs::path root = dir / (std::string(name) + ".velmora");
    auto created = project_manager::create_project(root, std::string(name), std::nullopt, std::nullopt);
    EXPECT_TRUE(created) << (created ? "" : created.error().message());
    return root;
  }
  Reply open(const fs::path& root) { return call("open_project_cmd", Json{{"path", root.string()}}); }
  // Call this only with a project open: value() throws on an empty optional.
  fs::path open_root() { return app->state<BinderState>().project.lock_ignoring_poison()->value().root; }
  // Gives the live flag, not a copy, so a test can set it as well as watch it change.
  std::atomic<bool>& in_progress() { return *app->state<CloudSyncState>().sync_in_progress; }
};

TEST(OpenProject, opens_the_folder_for_every_state_and_the_file_access) {
  Opening t;
  const fs::path root = t.project("Harbour Lights");
  Reply r = t.open(root);
  ASSERT_TRUE(r.ok) << r.value.dump();
  // Compared as text, so the order of the keys counts as well as their values.
  EXPECT_EQ(r.value.dump(), (Json{{"root", root.string()}, {"name", "Harbour Lights"}}).dump());
  EXPECT_EQ(t.open_root(), root);
  EXPECT_EQ(t.app->state<BinderState>().project.lock_ignoring_poison()->value().name, "Harbour Lights");
  EXPECT_EQ(command_api::open_binder_root(t.app->state<BinderState>()).value_or(fs::path()), root);
  EXPECT_EQ(t.app->fs_scope(), std::vector<fs::path>{root});
  // Without the join, the list could be empty merely because a run had not started yet.
  t.app->runtime().join();
  EXPECT_TRUE(t.sync->recorded().empty());  // no remote: nothing to synchronise
}

// The project's older in-project index moves into its per-machine cache before the open.
TEST(OpenProject, moves_an_in_project_cache_into_the_per_machine_cache_folder) {
  Opening t;
  const fs::path root = t.project("Tidewater");
  // Creating a project leaves its index inside the folder. This has to hold first, or the absence
  // checked at the end would prove nothing.
  ASSERT_TRUE(fs::exists(root / ".velmora" / "index.sqlite"));
  ASSERT_TRUE(t.open(root).ok);
  std::vector<fs::path> caches;
  // The cache folder's name is not assumed; the test needs only that exactly one exists for the
  // one project.
  for (const auto& e : fs::directory_iterator(t.data_dir() / "projects")) caches.push_back(e.path());
  ASSERT_EQ(caches.size(), 1u);
  EXPECT_TRUE(fs::exists(caches.front() / "index.sqlite"));
  EXPECT_FALSE(fs::exists(root / ".velmora" / "index.sqlite"));
}

TEST(OpenProject, a_folder_the_store_cannot_open_leaves_the_previous_project_open) {
  Opening t;
  const fs::path first = t.project("First Light");
  ASSERT_TRUE(t.open(first).ok);
  const fs::path broken = t.dir / "Broken.velmora";
  // Text that cannot be parsed as JSON is what makes the store refuse this folder.
  write_file(broken / "settings.json", "{ not json");
  write_file(broken / "project.json", "{}");

  Reply r = t.open(broken);
  ASSERT_FALSE(r.ok);
  EXPECT_EQ(r.value["kind"], "io");
  EXPECT_FALSE(r.value["message"].get<std::string>().empty());
  EXPECT_FALSE(r.value.contains("details"));
  // The failure must come before anything is replaced: both the binder and the file access still
  // belong to the first project.
  EXPECT_EQ(t.open_root(), first);
  EXPECT_EQ(t.app->fs_scope(), std::vector<fs::path>{first});
}

// One project folder, however the path to it is spelled, is opened under one path: the
// interface keeps its recent list by the reply's root, and two spellings of one folder would
// be two entries there.
TEST(OpenProject, every_spelling_of_a_folder_opens_it_under_its_one_path) {
  Opening t;
  // The temporary folder may itself lie behind a symbolic link, as on macOS, so the expected path
  // is resolved first. Otherwise even the plain spelling could seem to open under a different
  // path.
  const fs::path root = fs::canonical(t.project("Saltmarsh"));
  fs::create_directory_symlink(root, t.dir / "Linked.velmora");
  // The folder must exist for "Other/.." to resolve through the file system.
  fs::create_directories(t.dir / "Other");
  const std::string spellings[] = {
      root.string(),
      root.string() + "/",
      (root.parent_path() / "." / root.filename()).string(),
      (root.parent_path() / "Other" / ".." / root.filename()).string(),
      (t.dir / "Linked.velmora").string(),
  };
  // All spellings go through the same app, so the check on file access also shows that reopening
  // replaces the entry and does not add another.
  for (const std::string& spelled : spellings) {
    SCOPED_TRACE(spelled);
    Reply r = t.call("open_project_cmd", Json{{"path", spelled}});
    ASSERT_TRUE(r.ok) << r.value.dump();
    EXPECT_EQ(r.value["root"], root.string());
    EXPECT_EQ(t.open_root(), root);
    EXPECT_EQ(t.app->fs_scope(), std::vector<fs::path>{root});
  }
}

TEST(OpenProject, a_connected_remote_gets_one_synchronisation_on_open) {
  Opening t;
  const fs::path root = t.project("Northern Reach");
  // Connected before the open, since opening is the moment that decides whether to synchronise.
  set_connection(t.app->state<CloudSyncState>(), "gdrive", std::string("Books"));
  ASSERT_TRUE(t.open(root).ok);
  t.app->runtime().join();

  auto runs = t.sync->recorded();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].trigger, "open");
  EXPECT_EQ(runs[0].root, root);
  EXPECT_EQ(runs[0].display_name, "Northern Reach");
  EXPECT_EQ(runs[0].remote_name, "gdrive");
  EXPECT_EQ(runs[0].remote_base, std::optional<std::string>("Books"));
  // The flag was already up when the run began, which is what keeps a second trigger from starting
  // another beside it.
  EXPECT_TRUE(t.sync->flag_during_run);
  EXPECT_FALSE(t.in_progress());  // cleared when the run ends
}

TEST(OpenProject, a_synchronisation_already_running_is_not_doubled) {
  Opening t;
  const fs::path root = t.project("Lowland");
  set_connection(t.app->state<CloudSyncState>(), "gdrive", std::nullopt);
  // The open must neither start a run nor lower a flag it did not raise, so the flag is still
  // expected to be set at the end.
  t.in_progress() = true;  // a focus-triggered run still going
  ASSERT_TRUE(t.open(root).ok);
  t.app->runtime().join();
  EXPECT_TRUE(t.sync->recorded().empty());
  EXPECT_TRUE(t.in_progress());
}

TEST(OpenProject, opening_the_open_project_again_synchronises_again) {
  Opening t;
  const fs::path root = t.project("Second Tide");
  set_connection(t.app->state<CloudSyncState>(), "gdrive", std::nullopt);
  ASSERT_TRUE(t.open(root).ok);
  // The first run must have ended (and cleared the flag) before the second open can start one.
  for (int i = 0; i < 100000 && t.in_progress(); ++i) std::this_thread::sleep_for(std::chrono::microseconds(100));
  // The loop above waits for at least ten seconds in all (100000 times 100 microseconds). If the
  // flag were still up, the second open would rightly skip its run and the count of 2 below would
  // fail for the wrong reason.
  ASSERT_FALSE(t.in_progress());
  ASSERT_TRUE(t.open(root).ok);
  t.app->runtime().join();
  EXPECT_EQ(t.sync->recorded().size(), 2u);
  EXPECT_EQ(t.open_root(), root);
}

// The writer double-clicks, or asks for one project and then another before the first is open:
// the opens run one after the other, the last asked is the open project with every state its
// own (binder, index, watcher, file access), and a queued command asked right behind them (the
// page's metadata read) already sees it.
TEST(OpenProject, opens_asked_together_leave_the_last_asked_open_whole) {
  Opening t;
  struct Project {
    fs::path root;
    std::string scene;
  };
  std::vector<Project> projects;
  // Each project gets one document with a title the other lacks, so a search shows whose index is
  // answering. Opening them here also means that both have been open once before the rounds begin.
  for (const auto& [name, scene] : {std::pair{"Anchor Bay", "Anchorage"}, std::pair{"Beacon Hill", "Beaconfire"}}) {
    Project p{t.project(name), scene};
    ASSERT_TRUE(t.open(p.root).ok);
    Reply made = t.call("create_node", {{"args", {{"kind", "document"}, {"title", scene}}}});
    ASSERT_TRUE(made.ok) << made.value.dump();
    projects.push_back(std::move(p));
  }
  // Each in turn asked last, and the same one twice (the double click).
  const std::vector<std::vector<int>> rounds = {{0, 1}, {1, 0}, {0, 1, 1}, {1, 1, 0}};
  for (const auto& round : rounds) {
    std::vector<std::future<Reply>> opens;
    // send returns a future without waiting for the reply, so the opens of a round are all asked
    // before the first answer is collected. Using call here would run them one by one and test
    // nothing new.
    for (int i : round) opens.push_back(t.send("open_project_cmd", Payload::json(Json{{"path", projects[i].root.string()}})));
    auto meta = t.send("get_project_meta", Payload::json(Json::object()));
    for (std::size_t k = 0; k < opens.size(); ++k) {
      Reply r = opens[k].get();
      ASSERT_TRUE(r.ok) << r.value.dump();
      // Every open answers for its own project, including those that a later one replaces.
      EXPECT_EQ(r.value["root"], projects[round[k]].root.string());
    }
    const Project& last = projects[round.back()];
    // For the round {0, 1, 1} the last is project 1, Beacon Hill, and the other is project 0,
    // Anchor Bay.
    const Project& other = projects[round.back() == 0 ? 1 : 0];
    Reply m = meta.get();
    ASSERT_TRUE(m.ok) << m.value.dump();
    // The stem drops the extension: "Beacon Hill.velmora" gives "Beacon Hill", the name the
    // project was created with.
    EXPECT_EQ(m.value["identity"]["name"], last.root.stem().string());

    EXPECT_EQ(t.open_root(), last.root);
    Reply listed = t.call("list_binder");
    ASSERT_TRUE(listed.ok) << listed.value.dump();
    ASSERT_EQ(listed.value.size(), 1u) << listed.value.dump();
    EXPECT_EQ(listed.value[0]["title"], last.scene);
    Reply found = t.call("search_documents", {{"query", last.scene}});
    ASSERT_TRUE(found.ok) << found.value.dump();
    EXPECT_EQ(found.value.size(), 1u) << "the index is not the open project's: " << found.value.dump();
    // Finding the right scene is not enough, because an index mixing both projects would pass that
    // check. The other project's title must find nothing.
    Reply stale = t.call("search_documents", {{"query", other.scene}});
    ASSERT_TRUE(stale.ok);
    EXPECT_TRUE(stale.value.empty()) << "the index still holds the other project: " << stale.value.dump();
    {
      // The watcher is a state of its own and could go on following the earlier folder while the
      // binder and index are right.
      auto watcher = t.app->state<WatcherState>().watcher.lock_ignoring_poison();
      ASSERT_TRUE(watcher->has_value());
      EXPECT_EQ((*watcher)->root(), last.root);
    }
  }
}

}  // namespace
}  // namespace velmora::app
