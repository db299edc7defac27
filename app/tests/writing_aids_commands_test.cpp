// The lemmatiser's commands through the dispatcher, the pack served from a loopback server.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "../../packages/language-pack/tests/loopback_server.hpp"
#include "../../packages/language-pack/tests/tar_builder.hpp"
#include "test_app.hpp"
#include "velmora/app/configure_services.hpp"
#include "velmora/language-pack/download.hpp"
#include "velmora/language-pack/key_map.hpp"

namespace velmora::app {
namespace {

using testing::TestApp;
namespace lp = language_pack;

// An application whose English lemmatiser pack comes from a server in this process. The archive
// maps "was" to "be" and "mice" to "mouse" through the indexes 0 and 1.
struct LemmaApp : TestApp {
  lp::testing::LoopbackServer server;
  std::string archive = lp::testing::make_tar_gz(
      {{"en.lemma.fst", lp::encode_key_map({{"was", 0}, {"mice", 1}})}, {"en.lemmas.json", R"(["be","mouse"])"}});

  LemmaApp() {
    configure_services(app);
    server.route("/en.lemma.tar.gz", lp::testing::Route{200, archive});
    // The address and checksum are replaced after configure_services and under the engine's lock,
    // which is held until the constructor ends. The checksum is taken from the served archive, so
    // the download passes its check.
    auto engine = app->state<LemmatizationEnState>().engine->lock_ignoring_poison();
    engine->config.url = server.url("/en.lemma.tar.gz");
    engine->config.sha256 = lp::sha256_hex(archive);
  }

  // Works on a copy of the recorded events and keeps their order, leaving out events of other
  // parts of the application.
  std::vector<testing::RecordedEvent> lemma_events() const {
    std::vector<testing::RecordedEvent> out;
    for (auto& e : events->events()) {
      if (e.name.starts_with("lemmatization_status_")) out.push_back(e);
    }
    return out;
  }

  // Waits (bounded) until the English pack's task has ended.
  void wait_for_end() {
    // "not_installed" counts as still waiting, because the task may not have set its first status
    // yet. Any other kind ends the wait, a failure too, so the caller has to check for "ready"
    // itself.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      auto status = call("lemmatization_get_status", Json{{"lang", "en"}});
      const auto kind = status.value.value("kind", "");
      if (kind != "downloading" && kind != "indexing" && kind != "not_installed") return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // FAIL leaves only this function; the test goes on and its next checks fail as well.
    FAIL() << "the install did not end";
  }
};

TEST(LemmatizationCommands, InstallBatchAndDeleteThroughTheRoad) {
  LemmaApp t;
  EXPECT_EQ(t.call("lemmatization_get_status", Json{{"lang", "es"}}).value, (Json{{"kind", "not_installed"}}));
  auto tokens = Json{{"lang", "en"}, {"tokens", {"Was", "Mice", "ghost", "was"}}};
  // Without a pack the tokens come back as they were sent, capitals included, and not as an error.
  EXPECT_EQ(t.call("lemmatize_batch", tokens).value, (Json{"Was", "Mice", "ghost", "was"}));

  Reply install = t.call("lemmatization_install", Json{{"lang", "en"}});
  ASSERT_TRUE(install.ok);
  EXPECT_EQ(install.value, Json(nullptr));
  t.wait_for_end();
  EXPECT_EQ(t.call("lemmatization_get_status", Json{{"lang", "en"}}).value, (Json{{"kind", "ready"}}));
  auto events = t.lemma_events();
  // The number of progress events depends on the download, so only a minimum and the first and
  // last events are fixed.
  ASSERT_GE(events.size(), 4u);
  EXPECT_EQ(events.front().payload, (Json{{"kind", "downloading"}, {"downloaded", 0}, {"total", t.archive.size()}}));
  EXPECT_EQ(events.back().name, "lemmatization_status_en");
  EXPECT_EQ(events.back().payload, (Json{{"kind", "ready"}}));
  // The answer has one entry per token in the same order. "Was" and "was" both give "be", and the
  // unknown "ghost" is returned unchanged.
  EXPECT_EQ(t.call("lemmatize_batch", tokens).value, (Json{"be", "mouse", "ghost", "be"}));
  EXPECT_EQ(t.call("lemmatize_batch", Json{{"lang", "en"}, {"tokens", Json::array()}}).value, Json::array());

  EXPECT_EQ(t.call("lemmatization_delete", Json{{"lang", "en"}}).value, Json(nullptr));
  // Deleting a pack that is already gone succeeds too.
  EXPECT_EQ(t.call("lemmatization_delete", Json{{"lang", "en"}}).value, Json(nullptr));
  EXPECT_EQ(t.call("lemmatization_get_status", Json{{"lang", "en"}}).value, (Json{{"kind", "not_installed"}}));
  EXPECT_EQ(t.call("lemmatize_batch", tokens).value, (Json{"Was", "Mice", "ghost", "was"}));
}

TEST(LemmatizationCommands, OtherLanguagesAreRefusedOrAnsweredUnchanged) {
  TestApp t;
  for (auto name : {"lemmatization_install", "lemmatization_get_status", "lemmatization_delete"}) {
    Reply r = t.call(name, Json{{"lang", "de"}});
    ASSERT_FALSE(r.ok) << name;
    EXPECT_EQ(r.value, (Json{{"kind", "invalid_input"}, {"message", "unsupported language: de"}})) << name;
  }
  // A batch in an unsupported language is answered with its tokens, unlike the three commands
  // above, so the caller needs no special case.
  EXPECT_EQ(t.call("lemmatize_batch", Json{{"lang", "fr"}, {"tokens", {"Était"}}}).value, Json{"Était"});
}

TEST(LemmatizationCommands, ASecondInstallWhileOneRunsStartsNothing) {
  LemmaApp t;
  t.server.route("/en.lemma.tar.gz", lp::testing::Route{200, t.archive, true, std::string::npos, 10});
  ASSERT_TRUE(t.call("lemmatization_install", Json{{"lang", "en"}}).ok);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Waits until the first download has reached the server, so that the second install really meets
  // one in progress.
  while (t.server.requests() == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(t.call("lemmatization_install", Json{{"lang", "en"}}).ok);
  // Gives a wrongly started second download time to reach the server before the requests are
  // counted.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(t.server.requests(), 1);
}

}  // namespace
}  // namespace velmora::app
