#include <gtest/gtest.h>

#include "test_app.hpp"
#include "velmora/app/states.hpp"

namespace velmora::app {
namespace {

using testing::TestApp;

TEST(BuildApp, registers_the_28_states_in_their_fixed_order_and_the_four_plugins) {
  TestApp t;
  const std::vector<std::string> expected = {
      "LanguageToolState", "AssistantEngineState", "AssistantRouterState", "McpState", "PopupGeometryCache",
      "SupertonicState", "BinderState", "HashRegistryState", "WatcherState", "BackupState", "BackupIntervalState",
      "SearchState", "SnapshotState", "ReadAloudExportState", "SpellcheckState", "PopupWindowsState", "RcloneState",
      "CloudSyncState", "ThesaurusEnState", "ThesaurusEsState", "LemmatizationEnState", "LemmatizationEsState",
      "RhymeEnState", "RhymeEsState", "PosEnState", "PosEsState", "FocusNoiseState", "PendingVelmFile"};
  EXPECT_EQ(t.app->states().registration_order(), expected);
  EXPECT_EQ(t.app->plugins(), (std::vector<std::string>{"dialog", "fs", "store", "opener"}));
  EXPECT_TRUE(t.app->dispatcher_installed());
}

TEST(BuildApp, starts_every_state_with_its_initial_value) {
  TestApp t;
  App& app = *t.app;
  EXPECT_EQ(app.state<BackupIntervalState>().minutes.load(), 30u);
  EXPECT_EQ((*app.state<LanguageToolState>().status->lock())->kind, LanguageToolStatus::Kind::not_installed);
  EXPECT_EQ((*app.state<LanguageToolState>().config->lock())->install_dir,
            std::filesystem::path("__unconfigured__") / "languagetool");
  EXPECT_EQ((*app.state<RcloneState>().status->lock())->kind, RcloneStatus::Kind::not_installed);
  EXPECT_EQ((*app.state<RcloneState>().config->lock())->install_dir, std::filesystem::path("__unconfigured__"));
  {
    auto record = *app.state<AssistantEngineState>().record->lock();
    EXPECT_EQ(record->status.kind, AssistantStatus::Kind::not_installed);
    EXPECT_EQ(record->config.chat_model, "qwen3:1.7b");
    EXPECT_EQ(record->config.data_dir, std::filesystem::path("__unconfigured__"));
  }
  EXPECT_FALSE(app.state<AssistantEngineState>().cancel_pull->load());
  EXPECT_FALSE(app.state<CloudSyncState>().sync_in_progress->load());
  EXPECT_EQ((*app.state<FocusNoiseState>().record->lock())->status.kind, AmbientSoundsStatus::Kind::not_installed);
  EXPECT_EQ(app.state<AssistantRouterState>().corpus.size(), 53u);
  EXPECT_FALSE((*app.state<BinderState>().project.lock())->has_value());
  EXPECT_FALSE((*app.state<SnapshotState>().record.lock())->root.has_value());
  EXPECT_FALSE((*app.state<BackupState>().config.lock())->has_value());
  EXPECT_FALSE((*app.state<PendingVelmFile>().path.lock())->has_value());
  EXPECT_EQ((*app.state<RhymeEsState>().engine->lock())->config.source.url, "");
  EXPECT_EQ((*app.state<PosEsState>().engine->lock())->config.lang, "es");
}

TEST(BuildAppDeathTest, a_second_registration_of_a_state_type_stops_the_process) {
  ManagedStates states;
  states.manage<PendingVelmFile>("PendingVelmFile", std::make_shared<PendingVelmFile>());
  EXPECT_DEATH(states.manage<PendingVelmFile>("PendingVelmFile", std::make_shared<PendingVelmFile>()),
               "state PendingVelmFile is already managed");
}

TEST(BuildApp, take_pending_velm_file_moves_the_path_out_once) {
  TestApp t;
  **t.app->state<PendingVelmFile>().path.lock() = "/home/w/Novel.velm";
  EXPECT_EQ(t.call("take_pending_velm_file").value, "/home/w/Novel.velm");
  EXPECT_EQ(t.call("take_pending_velm_file").value, nullptr);
}

TEST(BuildApp, app_ready_goes_to_the_windows_without_an_agent_notice) {
  TestApp t;
  (*t.app->state<McpState>().sessions.lock())->emplace("s1", AgentSession{});
  Reply r = t.call("app_ready");
  EXPECT_TRUE(r.ok);
  auto events = t.events->events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "app_ready");
  EXPECT_TRUE((*t.app->state<McpState>().sessions.lock())->at("s1").pending_notices.empty());
}

}  // namespace
}  // namespace velmora::app
