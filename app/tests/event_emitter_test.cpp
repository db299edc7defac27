/*
 * Checks the path of an application event: it is turned into a resource address for agents, queued
 * in each session's pending notices, and then delivered to the windows. Events that concern no
 * resource go to the windows alone. The session table and the event recorder have separate locks,
 * and the tests take them in the same order as the emitter's callback does.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "test_app.hpp"
#include "velmora/app/event_emitter.hpp"

namespace velmora::app {
namespace {

using testing::TestApp;

// The binder events ignore their payload. For a document the prefix "StoryBible/" decides, with
// its slash and its exact case: "StoryBible/" alone is a bible address, while "StoryBible" and
// "storybible/Ann.md" are documents. The path is copied without escaping, so the space in "Chapter
// one.md" stays. A payload that is no object, or whose path is missing or not text, gives no
// notice.
TEST(ChangedResourceNotice, maps_events_to_agent_resources) {
  struct Case {
    const char* event;
    Json payload;
    std::optional<std::string> notice;
  };
  const Case cases[] = {
      {"binder-reload", nullptr, "velmora://binder"},
      {"binder-node-added", Json::object(), "velmora://binder"},
      {"binder-node-removed", "x", "velmora://binder"},
      {"document-changed", Json{{"path", "StoryBible/Characters/Ann.md"}, {"new_hash", "h"}},
       "velmora://bible/StoryBible/Characters/Ann.md"},
      {"document-changed", Json{{"path", "Manuscript/Chapter one.md"}}, "velmora://document/Manuscript/Chapter one.md"},
      {"document-changed", Json{{"path", "StoryBible"}}, "velmora://document/StoryBible"},
      {"document-changed", Json{{"path", "storybible/Ann.md"}}, "velmora://document/storybible/Ann.md"},
      {"document-changed", Json{{"path", "StoryBible/"}}, "velmora://bible/StoryBible/"},
      {"document-changed", Json{{"path", 5}}, std::nullopt},
      {"document-changed", Json::object(), std::nullopt},
      {"document-changed", "StoryBible/Ann.md", std::nullopt},
      {"autosave_done", "hash", std::nullopt},
      {"rclone_status", Json{{"kind", "ready"}}, std::nullopt},
      {"Binder-reload", nullptr, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(changed_resource_notice(c.event, c.payload), c.notice) << c.event << " " << c.payload.dump();
  }
}

TEST(EmitAppEvent, queues_each_notice_once_per_session_and_wakes_every_time_before_the_event) {
  TestApp t;
  McpState& mcp = t.app->state<McpState>();
  // Shared with session "a", so the test can see the wake-ups. Session "b" has no notifier and
  // must still get its notices.
  auto notifier = std::make_shared<Notifier>();
  {
    // The block gives the session lock back before the first event is emitted, since emitting
    // needs the same lock.
    auto sessions = *mcp.sessions.lock();
    sessions->emplace("a", AgentSession{{}, notifier});
    sessions->emplace("b", AgentSession{});
  }
  // The notice must already be queued when the windows receive the event.
  std::vector<std::size_t> pending_at_emit;
  // Runs while the event is being delivered and records how many notices session "a" holds at that
  // moment.
  t.events->on_emit = [&](std::string_view) {
    pending_at_emit.push_back(mcp.sessions.lock_ignoring_poison()->at("a").pending_notices.size());
  };
  emit_app_event(*t.app, "binder-reload", nullptr);
  EXPECT_TRUE(notifier->try_take());
  emit_app_event(*t.app, "binder-reload", nullptr);
  EXPECT_TRUE(notifier->try_take());  // signalled again although nothing new was queued
  // One event gives one signal: the second take finds nothing left.
  EXPECT_FALSE(notifier->try_take());
  emit_app_event(*t.app, "document-changed", Json{{"path", "Ch 1.md"}, {"new_hash", "x"}});

  // The recorder's lock is taken before the session table's (in on_emit): never the other way.
  EXPECT_EQ(t.events->events().size(), 3u);
  auto sessions = mcp.sessions.lock_ignoring_poison();
  const std::vector<std::string> expected = {"velmora://binder", "velmora://document/Ch 1.md"};
  EXPECT_EQ(sessions->at("a").pending_notices, expected);
  EXPECT_EQ(sessions->at("b").pending_notices, expected);
  // The first event queues the binder notice (1), the second repeats it and adds nothing (1), the
  // third adds the document (2). A zero in front would mean the windows heard of the change before
  // the notice was queued.
  EXPECT_EQ(pending_at_emit, (std::vector<std::size_t>{1, 1, 2}));
}

TEST(EmitAppEvent, still_delivers_with_no_session_and_with_a_poisoned_session_lock) {
  TestApp t;
  McpState& mcp = t.app->state<McpState>();
  // There is no session yet. The notice is not kept for later: session "a", added next, ends up
  // with the binder notice alone.
  emit_app_event(*t.app, "document-changed", Json{{"path", "a.md"}});
  mcp.sessions.lock_ignoring_poison()->emplace("a", AgentSession{});
  // From here a plain lock reports the poison. Emitting must get past it, or one failed holder
  // would silence both the notices and the events.
  mcp.sessions.poison_for_test();
  emit_app_event(*t.app, "binder-reload", nullptr);
  EXPECT_EQ(mcp.sessions.lock_ignoring_poison()->at("a").pending_notices,
            std::vector<std::string>{"velmora://binder"});
  ASSERT_EQ(t.events->events().size(), 2u);
  EXPECT_EQ(t.events->events()[0].payload, (Json{{"path", "a.md"}}));
}

TEST(EmitRcloneStatus, writes_each_status_kind) {
  // Progress and message default to empty, so each case names only what its kind writes: the two
  // numbers for a download, the text for an error.
  auto status = [](RcloneStatus::Kind kind, DownloadProgress p = {}, std::string message = {}) {
    return RcloneStatus{kind, p, std::move(message)};
  };
  using K = RcloneStatus::Kind;
  struct Case {
    RcloneStatus status;
    std::string json;
  };
  const Case cases[] = {
      {status(K::not_installed), R"({"kind":"notInstalled"})"},
      {status(K::downloading, {10, std::nullopt}), R"({"kind":"downloading","downloaded":10,"total":null})"},
      {status(K::downloading, {10, 20}), R"({"kind":"downloading","downloaded":10,"total":20})"},
      {status(K::installing), R"({"kind":"installing"})"},
      {status(K::starting), R"({"kind":"starting"})"},
      {status(K::ready), R"({"kind":"ready"})"},
      {status(K::stopped), R"({"kind":"stopped"})"},
      {status(K::error, {}, "no rclone"), R"({"kind":"error","message":"no rclone"})"},
  };
  for (const auto& c : cases) {
    // The text is compared, not the value, so the order of the keys counts, and an unknown total
    // must be written as null rather than left out.
    EXPECT_EQ(rclone_status_payload(c.status).dump(), c.json);
  }
  TestApp t;
  t.app->state<McpState>().sessions.lock_ignoring_poison()->emplace("a", AgentSession{});
  emit_rclone_status(*t.app, status(K::ready));
  ASSERT_EQ(t.events->events().size(), 1u);
  EXPECT_EQ(t.events->events()[0].name, "rclone_status");
  // The session was there to receive a notice, so the empty list shows that a status event makes
  // none.
  EXPECT_TRUE(t.app->state<McpState>().sessions.lock_ignoring_poison()->at("a").pending_notices.empty());
}

}  // namespace
}  // namespace velmora::app
