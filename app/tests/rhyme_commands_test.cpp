// The rhyme commands through the dispatcher, the English pack served from a loopback server.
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

// Points the English engine at a pack built in memory. The server and the archive are members, so
// they exist before the constructor body uses them and live as long as the fixture.
struct RhymeApp : TestApp {
  lp::testing::LoopbackServer server;
  // The first file maps a word to a position in the JSON list of the second: nation and station
  // share 0 and so the same key, ascendant has 1.
  std::string archive = lp::testing::make_tar_gz(
      {{"en.rhyme.fst", lp::encode_key_map({{"nation", 0}, {"station", 0}, {"ascendant", 1}})},
       {"en.rhyme.json", R"(["EY1 SH AH0 N","AE1 K S AH0 D EH2 N T"])"}});

  RhymeApp() {
    configure_services(app);
    server.route("/en.rhyme.tar.gz", lp::testing::Route{200, archive});
    auto engine = app->state<RhymeEnState>().engine->lock_ignoring_poison();
    engine->config.url = server.url("/en.rhyme.tar.gz");
    // The checksum is computed from the very bytes the server hands out, so the configured hash
    // matches the download.
    engine->config.sha256 = lp::sha256_hex(archive);
  }

  void wait_for_end() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      const auto kind = call("rhyme_get_status", Json{{"lang", "en"}}).value.value("kind", "");
      // "not_installed" counts as still waiting, as the status may not have moved yet right after
      // the install call. A failed install also ends the wait, so callers must check for "ready"
      // themselves.
      if (kind != "downloading" && kind != "indexing" && kind != "not_installed") return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // FAIL leaves this function only; the calling test carries on to its next check.
    FAIL() << "the install did not end";
  }
};

Json keys(Json consonant, Json assonant) { return Json{{"consonant", consonant}, {"assonant", assonant}}; }

TEST(RhymeCommands, KeysForBothLanguagesBeforeAndAfterTheEnglishPack) {
  RhymeApp t;
  EXPECT_EQ(t.call("rhyme_get_status", Json{{"lang", "es"}}).value, (Json{{"kind", "ready"}}));
  EXPECT_EQ(t.call("rhyme_get_status", Json{{"lang", "en"}}).value, (Json{{"kind", "not_installed"}}));
  // Covers a capitalised word, an unknown extra field, which is ignored, and the language "ES",
  // which is not matched to "es" and gives empty keys rather than an error.
  const Json tokens = Json{{"tokens",
                            {{{"word", "Station"}, {"lang", "en"}},
                             {{"word", "corazón"}, {"lang", "es"}, {"extra", 1}},
                             {{"word", "casa"}, {"lang", "ES"}},
                             {{"word", "ascendant"}, {"lang", "en"}}}}};
  const Json none = keys(nullptr, nullptr);
  // The answer has one entry per token in the order sent. Without the pack the English words get
  // nulls, while Spanish already works: corazón gives "on" and "o", with the accent dropped.
  EXPECT_EQ(t.call("rhyme_keys_batch", tokens).value, (Json{none, keys("on", "o"), none, none}));

  ASSERT_TRUE(t.call("rhyme_install", Json{{"lang", "en"}}).ok);
  t.wait_for_end();
  EXPECT_EQ(t.call("rhyme_get_status", Json{{"lang", "en"}}).value, (Json{{"kind", "ready"}}));
  bool saw_event = false;
  for (auto& e : t.events->events()) saw_event |= e.name == "rhyme_status_en";
  EXPECT_TRUE(saw_event);
  // Station is found despite its capital. The second key keeps the vowels from the last one marked
  // 1 or 2, without the digits: EY1 SH AH0 N gives EY AH, and AE1 K S AH0 D EH2 N T gives just EH.
  EXPECT_EQ(t.call("rhyme_keys_batch", tokens).value,
            (Json{keys("EY1 SH AH0 N", "EY AH"), keys("on", "o"), none, keys("AE1 K S AH0 D EH2 N T", "EH")}));
  EXPECT_EQ(t.call("rhyme_keys_batch", Json{{"tokens", Json::array()}}).value, Json::array());

  EXPECT_EQ(t.call("rhyme_uninstall", Json{{"lang", "en"}}).value, Json(nullptr));
  EXPECT_EQ(t.call("rhyme_get_status", Json{{"lang", "en"}}).value, (Json{{"kind", "not_installed"}}));
  // The same answers as before the install, so a pack already loaded is no longer used once it is
  // removed.
  EXPECT_EQ(t.call("rhyme_keys_batch", tokens).value, (Json{none, keys("on", "o"), none, none}));
  // Spanish has no pack: uninstalling leaves it ready.
  EXPECT_EQ(t.call("rhyme_uninstall", Json{{"lang", "es"}}).value, Json(nullptr));
  EXPECT_EQ(t.call("rhyme_get_status", Json{{"lang", "es"}}).value, (Json{{"kind", "ready"}}));
  // Nor has installing it anything to fetch: it says at once that it is ready.
  EXPECT_EQ(t.call("rhyme_install", Json{{"lang", "es"}}).value, Json(nullptr));
  std::vector<Json> spanish;
  for (auto& e : t.events->events()) {
    if (e.name == "rhyme_status_es") spanish.push_back(e.payload);
  }
  // The whole list is compared, so exactly one Spanish event may exist even though es was both
  // uninstalled and installed above.
  EXPECT_EQ(spanish, std::vector<Json>{(Json{{"kind", "ready"}})});
}

TEST(RhymeCommands, OtherLanguagesAndTokensWithoutAKeyAreRefused) {
  TestApp t;
  for (auto name : {"rhyme_install", "rhyme_get_status", "rhyme_uninstall"}) {
    Reply r = t.call(name, Json{{"lang", "fr"}});
    ASSERT_FALSE(r.ok) << name;
    // An unsupported language is reported by the command itself, with a kind and a message, the
    // same for all three commands.
    EXPECT_EQ(r.value, (Json{{"kind", "invalid_input"}, {"message", "unsupported language: fr"}})) << name;
  }
  // A token must name its language; there is no default to fall back on, and one bad token fails
  // the whole batch.
  Reply r = t.call("rhyme_keys_batch", Json{{"tokens", {{{"word", "casa"}}}}});
  ASSERT_FALSE(r.ok);
  EXPECT_NE(r.value.dump().find("missing field `lang`"), std::string::npos) << r.value.dump();
}

}  // namespace
}  // namespace velmora::app
