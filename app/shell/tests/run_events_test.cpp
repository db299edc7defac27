#include <gtest/gtest.h>

#include "test_app.hpp"
#include "velmora/shell/run_events.hpp"

namespace velmora::shell {
namespace {

using app::Json;
using app::testing::TestApp;

Json call(TestApp& t, const std::string& name) {
  std::promise<app::Reply> promise;
  app::Call c;
  c.name = name;
  c.respond = [&promise](app::Reply r) { promise.set_value(std::move(r)); };
  EXPECT_TRUE(app::invoke_handler(t.app, std::move(c)));
  auto reply = promise.get_future().get();
  EXPECT_TRUE(reply.ok) << reply.value.dump();
  return reply.value;
}

TEST(RunEvents, OnlyLocalFilesWithTheExactExtensionAreArchives) {
  const std::pair<std::string_view, std::optional<std::string>> cases[] = {
      {"file:///home/w/My%20Novel.velm", "/home/w/My Novel.velm"},
      {"file://localhost/home/w/a.velm", "/home/w/a.velm"},
      {"file:///home/w/a.VELM", std::nullopt},
      {"file:///home/w/a.velm.zip", std::nullopt},
      {"file:///home/w/velm", std::nullopt},
      {"file://server/share/a.velm", std::nullopt},
      {"https://example.com/a.velm", std::nullopt},
      {"file:///home/w/a.velm?x=1", std::nullopt},
      {"file:///home/w/a%2", std::nullopt},
  };
  for (const auto& [uri, path] : cases) EXPECT_EQ(velm_path_from_uri(uri), path) << uri;
}

TEST(RunEvents, EachArchiveIsAnnouncedAndTheLastIsPendingUntilTakenOnce) {
  TestApp t;
  open_urls(*t.app, {"file:///w/first.velm", "https://example.com/x.velm", "file:///w/notes.txt",
                     "file:///w/second.velm"});
  auto events = t.events->events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].name, "velm-file-opened");
  EXPECT_EQ(events[0].payload, Json("/w/first.velm"));
  EXPECT_EQ(events[1].payload, Json("/w/second.velm"));
  EXPECT_EQ(call(t, "take_pending_velm_file"), Json("/w/second.velm"));
  EXPECT_EQ(call(t, "take_pending_velm_file"), Json(nullptr));
}

TEST(RunEvents, FocusStartsOneFocusSyncOnlyWithARemoteAProjectAndNoRunUnderWay) {
  TestApp t;
  auto& cloud = t.app->state<app::CloudSyncState>();
  std::vector<SyncRequest> started;
  auto start = [&started](const app::AppHandle&, SyncRequest r) { started.push_back(std::move(r)); };

  EXPECT_FALSE(on_main_focus(t.app, start)) << "no remote";
  EXPECT_FALSE(cloud.sync_in_progress->load());

  cloud.connection->lock_ignoring_poison()->remote_name = "drive";
  EXPECT_FALSE(on_main_focus(t.app, start)) << "no project open";
  EXPECT_FALSE(cloud.sync_in_progress->load()) << "the flag is cleared again";

  command_api::OpenBinder open;
  open.root = "/w/Novel.velmora";
  *t.app->state<app::BinderState>().project.lock_ignoring_poison() = std::move(open);
  EXPECT_TRUE(on_main_focus(t.app, start));
  EXPECT_TRUE(cloud.sync_in_progress->load());
  EXPECT_FALSE(on_main_focus(t.app, start)) << "a run is under way";
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].trigger, "focus");
  EXPECT_EQ(started[0].remote_name, "drive");
  EXPECT_EQ(started[0].root, std::filesystem::path("/w/Novel.velmora"));

  stand_in_background_sync(t.app, std::move(started[0]));
  t.app->runtime().join();
  EXPECT_FALSE(cloud.sync_in_progress->load()) << "the stand-in run clears the flag";
}

}  // namespace
}  // namespace velmora::shell
