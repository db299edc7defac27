/*
 * Runs the pack's whole life against a loopback server and a temporary folder: download, load,
 * restart, uninstall, and two kinds of unusable files. The fixture's `install` does the download
 * and hands back the engine; the tests then look at its status, its files and the keys it gives.
 * Spanish needs none of this and is tested without the fixture.
 */
#include <gtest/gtest.h>

#include "road_fixture.hpp"
#include "velmora/language-pack/key_map.hpp"
#include "velmora/rhyme/rhyme_pack.hpp"

namespace velmora::rhyme {
namespace {

namespace fs = std::filesystem;
namespace lp = language_pack;
using lp::testing::LoopbackServer;
using lp::testing::RecordingSink;
using lp::testing::Route;

// Both words point at tail 0, so one tail serves two entries. The files sit under "en/" in the
// archive but land directly in the engine's folder.
std::string english_archive(const std::string& tails) {
  return lp::testing::make_tar_gz(
      {{"en/en.rhyme.fst", lp::encode_key_map({{"nation", 0}, {"station", 0}})}, {"en/en.rhyme.json", tails}});
}

class RhymePackTest : public ::testing::Test {
 protected:
  // Follows the order of a real installation: engine, claim, provisioning. The digest is taken
  // from the served archive itself, so a bad content reaches the load step instead of failing
  // verification.
  RhymeHandle install(const std::string& archive) {
    server.route("/en.rhyme.tar.gz", Route{200, archive});
    auto engine = new_rhyme_engine({dir.path() / "rhyme" / "en", "en", server.url("/en.rhyme.tar.gz"),
                                    lp::sha256_hex(archive)});
    auto claim = lp::claim_provision(pack_spec, engine);
    EXPECT_TRUE(claim);
    // EXPECT_TRUE does not stop the function, so this test keeps an empty claim from being
    // dereferenced. ASSERT_TRUE cannot be used in a function that returns a value.
    if (claim) lp::provision_pack(pack_spec, recorder.sink(), std::move(*claim));
    return engine;
  }

  util_io::testing::TempDir dir;
  LoopbackServer server;
  RecordingSink recorder;
  // One second of idle time instead of the default thirty, so a stalled transfer fails quickly.
  lp::PackSpec pack_spec = rhyme_spec(std::chrono::milliseconds(1000));
};

TEST_F(RhymePackTest, AnInstalledPackKeysWordsAndSurvivesARestartUntilUninstalled) {
  auto engine = install(english_archive(R"(["EY1 SH AH0 N"])"));
  EXPECT_EQ(lp::pack_status(*engine)->kind, lp::EngineStatus::Kind::ready);
  ASSERT_FALSE(recorder.events().empty());
  for (auto& [name, payload] : recorder.events()) EXPECT_EQ(name, "rhyme_status_en");
  EXPECT_TRUE(fs::exists(dir.path() / "rhyme" / "en" / "en.rhyme.version.json"));
  // The capital S and the second word show that lookup goes through lower-casing and the shared
  // index.
  EXPECT_EQ(*rhyme_key(*engine, "Station"), (RhymeKeys{"EY1 SH AH0 N", "EY AH"}));

  const std::string pinned = engine->lock_ignoring_poison()->config.sha256;
  // With no real folder and an address that serves nothing, this engine can become ready only from
  // the files already on disk. It keeps the same digest as the first one.
  auto restarted = new_rhyme_engine({fs::path("__unconfigured__"), "en", "http://127.0.0.1:1/none", pinned});
  EXPECT_EQ(lp::pack_status(*restarted)->kind, lp::EngineStatus::Kind::not_installed);
  configure_rhyme(*restarted, dir.path() / "rhyme" / "en");
  EXPECT_EQ(lp::pack_status(*restarted)->kind, lp::EngineStatus::Kind::ready);
  EXPECT_EQ(rhyme_key(*restarted, "nation")->consonant, "EY1 SH AH0 N");

  ASSERT_TRUE(lp::uninstall_pack(pack_spec, *restarted));
  EXPECT_EQ(lp::pack_status(*restarted)->kind, lp::EngineStatus::Kind::not_installed);
  // Uninstalling must also drop the map in memory; otherwise the word would still get its keys.
  EXPECT_EQ(*rhyme_key(*restarted, "nation"), RhymeKeys{});
  EXPECT_FALSE(is_rhyme_installed(restarted->lock_ignoring_poison()->config));
}

TEST_F(RhymePackTest, TailsThatAreNoStringListAreACorruptMap) {
  // The tails are valid JSON but an object, not a list, so parsing succeeds and `get_string_list`
  // is what refuses them.
  auto engine = install(english_archive(R"({"nation":"EY1"})"));
  const auto status = *lp::pack_status(*engine);
  ASSERT_EQ(status.kind, lp::EngineStatus::Kind::error);
  // `rfind` with position 0 tests for a prefix; the rest of the message is the JSON reader's own
  // wording and is left open.
  EXPECT_EQ(status.message.rfind("Corrupt map: parse tails: ", 0), 0u) << status.message;
  EXPECT_EQ(*rhyme_key(*engine, "nation"), RhymeKeys{});
}

// A pack file far past any real pack (a damaged folder) is refused before it is read, and the
// pack already loaded goes on answering.
TEST_F(RhymePackTest, AnOversizePackFileIsRefusedUnread) {
  for (const std::string name : {"en.rhyme.fst", "en.rhyme.json"}) {
    SCOPED_TRACE(name);
    fs::remove_all(dir.path() / "rhyme");  // each case downloads afresh
    auto engine = install(english_archive(R"(["EY1 SH AH0 N"])"));
    // One byte over the limit of 1073741824, the smallest size that is refused. The message
    // checked below names the limit, not the file's size.
    fs::resize_file(dir.path() / "rhyme" / "en" / name, kMaxRhymeFileBytes + 1);  // sparse: no disk used
    auto loaded = load_rhyme_map(*engine);
    const std::string what = name.ends_with(".fst") ? "read fst" : "read tails";
    const std::string text = "Corrupt map: " + what + ": file larger than 1073741824 bytes";
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().text(), text);
    EXPECT_EQ(lp::pack_status(*engine)->message, text);
    // The map from the installation still answers, because a failed load replaces the status only.
    // In the second case this holds although the key map had already been read successfully.
    EXPECT_EQ(rhyme_key(*engine, "station")->consonant, "EY1 SH AH0 N");
  }
}

TEST(SpanishRhymeEngine, IsReadyWithoutAPackBeforeAndAfterConfiguration) {
  auto engine = new_rhyme_engine({fs::path("__unconfigured__"), "es", "", ""});
  EXPECT_EQ(lp::pack_status(*engine)->kind, lp::EngineStatus::Kind::ready);
  // The folder does not exist, which shows that configuring Spanish stores the path without
  // looking for files there.
  configure_rhyme(*engine, "/nonexistent/rhyme/es");
  EXPECT_EQ(lp::pack_status(*engine)->kind, lp::EngineStatus::Kind::ready);
  EXPECT_EQ(engine->lock_ignoring_poison()->config.data_dir, fs::path("/nonexistent/rhyme/es"));
}

}  // namespace
}  // namespace velmora::rhyme
