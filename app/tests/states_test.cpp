/*
 * Checks what build_app leaves ready for the commands: the registered states and plugins, the
 * values the states start with, and two commands that use them through the dispatcher. Each
 * BuildApp test builds its own TestApp and reads the states under their locks, so nothing carries
 * over between tests. The duplicate-registration test uses a bare ManagedStates, since its second
 * call ends the process it runs in.
 */
#include <gtest/gtest.h>

#include <set>

#include "test_app.hpp"
#include "velmora/app/engine_defaults.hpp"
#include "velmora/app/states.hpp"

namespace velmora::app {
namespace {

using testing::TestApp;

TEST(BuildApp, registers_28_distinct_states_and_four_distinct_plugins) {
  TestApp t;
  const auto& order = t.app->states().registration_order();
  EXPECT_EQ(order.size(), 28u);
  // The set drops repeated names, so 28 entries with one name used twice would give 27 here and
  // fail.
  EXPECT_EQ(std::set<std::string>(order.begin(), order.end()).size(), order.size()) << "a state registered twice";
  const auto& plugins = t.app->plugins();
  EXPECT_EQ(plugins.size(), 4u);
  EXPECT_EQ(std::set<std::string>(plugins.begin(), plugins.end()).size(), plugins.size());
  EXPECT_TRUE(t.app->dispatcher_installed());
}

// A new application holds no project and no run in progress, and its engine states start from
// the compiled defaults.
TEST(BuildApp, starts_with_no_project_no_run_and_the_engine_defaults) {
  TestApp t;
  App& app = *t.app;
  EXPECT_FALSE((*app.state<BinderState>().project.lock())->has_value());
  EXPECT_TRUE((*app.state<SnapshotState>().record.lock())->last_auto_snapshot.empty());
  EXPECT_FALSE((*app.state<BackupState>().config.lock())->has_value());
  EXPECT_FALSE((*app.state<PendingVelmFile>().path.lock())->has_value());
  EXPECT_FALSE(app.state<AssistantEngineState>().cancel_pull->load());
  EXPECT_FALSE(app.state<CloudSyncState>().sync_in_progress->load());
  EXPECT_EQ((*app.state<LanguageToolState>().status->lock())->kind, LanguageToolStatus::Kind::not_installed);
  EXPECT_EQ((*app.state<RcloneState>().status->lock())->kind, RcloneStatus::Kind::not_installed);
  EXPECT_EQ((*app.state<FocusNoiseState>().record->lock())->status.kind, AmbientSoundsStatus::Kind::not_installed);

  // The expected values come from engine_defaults() and not from literals, so changing a default
  // does not break the test, while a state that starts with something else does.
  const EngineDefaults defaults = engine_defaults();
  EXPECT_EQ((*app.state<AssistantEngineState>().record->lock())->config.chat_model, defaults.assistant.chat_model);
  EXPECT_EQ((*app.state<RhymeEsState>().engine->lock())->config.url, defaults.rhyme_es.source.url);
  EXPECT_EQ((*app.state<PosEsState>().engine->lock())->config.url, defaults.pos_es.source.url);
  EXPECT_EQ((*app.state<PosEsState>().engine->lock())->config.lang, "es");
  const auto corpus = parse_help_corpus(help_corpus_text());
  // With an empty corpus the size comparison below would pass as 0 against 0.
  ASSERT_FALSE(corpus.empty());
  EXPECT_EQ(app.state<AssistantRouterState>().corpus.size(), corpus.size());
}

TEST(BuildAppDeathTest, a_second_registration_of_a_state_type_stops_the_process) {
  ManagedStates states;
  states.manage<PendingVelmFile>("PendingVelmFile", std::make_shared<PendingVelmFile>());
  // EXPECT_DEATH runs the statement in a child process, so the test itself goes on; the pattern is
  // matched against what the child writes to stderr.
  EXPECT_DEATH(states.manage<PendingVelmFile>("PendingVelmFile", std::make_shared<PendingVelmFile>()),
               "state PendingVelmFile is already managed");
}

TEST(BuildApp, take_pending_velm_file_moves_the_path_out_once) {
  TestApp t;
  **t.app->state<PendingVelmFile>().path.lock() = "/home/w/Novel.velm";
  EXPECT_EQ(t.call("take_pending_velm_file").value, "/home/w/Novel.velm");
  // The first call emptied the slot, so the second answers null and does not hand out the path
  // again.
  EXPECT_EQ(t.call("take_pending_velm_file").value, nullptr);
}

TEST(BuildApp, app_ready_goes_to_the_windows_without_an_agent_notice) {
  TestApp t;
  (*t.app->state<McpState>().sessions.lock())->emplace("s1", AgentSession{});
  Reply r = t.call("app_ready");
  EXPECT_TRUE(r.ok);
  auto events = t.events->events();
  // Session s1 exists so that a notice would have somewhere to go: it must add no second event
  // here and hold no pending notice below.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "app_ready");
  EXPECT_TRUE((*t.app->state<McpState>().sessions.lock())->at("s1").pending_notices.empty());
}

}  // namespace
}  // namespace velmora::app
