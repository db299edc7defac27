/*
 * Runs the tagger's pack through its whole life against a loopback server: download, digest check,
 * unpacking, loading, restart and uninstall. The fixture's install() serves an archive and
 * provisions an engine from it, and the tests then look at status, files on disk and the tags
 * given to words. Failures are checked by their exact texts, since these reach the status message.
 */
#include <gtest/gtest.h>

#include "road_fixture.hpp"
#include "velmora/pos/pos_pack.hpp"
#include "velmora/util-io/testing/temp_dir.hpp"

namespace velmora::pos {
namespace {

namespace fs = std::filesystem;
namespace lp = language_pack;
using lp::testing::LoopbackServer;
using lp::testing::RecordingSink;
using lp::testing::Route;

// Small enough to predict each tag: "corre" is VERB by the dictionary, and any other word is NOUN,
// because "bias" occurs in every word's keys and gives NOUN 1 against 0 for VERB.
const char* kModel = R"({"weights":{"bias":{"NOUN":1}},"classes":["NOUN","VERB"],"tags":{"corre":"VERB"}})";

class PosPackTest : public ::testing::Test {
 protected:
  // Returns the engine even when the model is rejected, so a test can examine the error status.
  // Provisioning has finished when this returns.
  PosHandle install(const std::string& model_json) {
    // The entry sits in a folder inside the archive, yet the tests find the file directly in
    // data_dir. The bytes are kept in a member because tests compare against their digest later.
    archive = lp::testing::make_tar_gz({{"es/es.pos.json", model_json}});
    server.route("/es.pos.tar.gz", Route{200, archive});
    auto engine = new_pos_tagger({dir.path() / "pos" / "es", "es", server.url("/es.pos.tar.gz"), lp::sha256_hex(archive)});
    auto claim = lp::claim_provision(pack_spec, engine);
    EXPECT_TRUE(claim);
    if (claim) lp::provision_pack(pack_spec, recorder.sink(), std::move(*claim));
    return engine;
  }

  std::string archive;
  util_io::testing::TempDir dir;
  LoopbackServer server;
  RecordingSink recorder;
  lp::PackSpec pack_spec = pos_spec(std::chrono::milliseconds(1000));
};

TEST_F(PosPackTest, AnInstalledModelTagsSurvivesARestartAndIsUninstalled) {
  auto engine = install(kModel);
  EXPECT_EQ(pos_status(*engine)->kind, lp::EngineStatus::Kind::ready);
  for (auto& [name, payload] : recorder.events()) EXPECT_EQ(name, "pos_status_es");
  const fs::path folder = dir.path() / "pos" / "es";
  EXPECT_EQ(util_io::testing::read_file(folder / "es.pos.version.json"),
            "{\n  \"lang\": \"es\",\n  \"source_sha256\": \"" + lp::sha256_hex(archive) + "\",\n  \"schema_version\": 1\n}");
  auto tagged = *tag_sentence(*engine, {{"Juan", "corre", "rápidamente"}});
  EXPECT_EQ(tagged[0][0].upos, Upos::NOUN);
  EXPECT_EQ(tagged[0][1].upos, Upos::VERB);
  EXPECT_EQ(tagged[0][2].upos, Upos::NOUN);  // the model decides; the mark stays
  EXPECT_TRUE(tagged[0][2].is_adverb_heuristic);

  // A new engine stands for the next run of the application. Its URL only has to be non-empty, as
  // configuring reads from disk, and its digest is that of the installed archive.
  auto restarted = new_pos_tagger({"__unconfigured__", "es", "http://127.0.0.1:1/none", lp::sha256_hex(archive)});
  EXPECT_EQ(pos_status(*restarted)->kind, lp::EngineStatus::Kind::not_installed);
  configure_pos_tagger(*restarted, folder);
  EXPECT_EQ(pos_status(*restarted)->kind, lp::EngineStatus::Kind::ready);

  ASSERT_TRUE(lp::uninstall_pack(pack_spec, *restarted));
  EXPECT_FALSE(fs::exists(folder / "es.pos.json"));
  EXPECT_EQ(pos_status(*restarted)->kind, lp::EngineStatus::Kind::not_installed);
  // The uninstall also dropped the loaded model: "corre" has no adverb ending, so nothing is left
  // to give it a tag.
  EXPECT_EQ((*tag_sentence(*restarted, {{"corre"}}))[0][0].upos, std::nullopt);
}

TEST_F(PosPackTest, AModelWithoutTagsIsAJsonErrorAndADigestMismatchSaysSo) {
  // The archive itself is sound and matches its digest, so the failure comes from parsing the
  // model in the load step.
  auto engine = install(R"({"weights":{},"classes":[]})");
  const auto status = *pos_status(*engine);
  ASSERT_EQ(status.kind, lp::EngineStatus::Kind::error);
  EXPECT_EQ(status.message.rfind("JSON error: missing field `tags`", 0), 0u) << status.message;

  server.route("/other.tar.gz", Route{200, "not the pinned bytes"});
  // Expects the digest of the archive made by install() above, while the server sends other bytes;
  // install() must therefore run first.
  auto other = new_pos_tagger({dir.path() / "other", "es", server.url("/other.tar.gz"), lp::sha256_hex(archive)});
  auto claim = lp::claim_provision(pack_spec, other);
  ASSERT_TRUE(claim);
  lp::provision_pack(pack_spec, recorder.sink(), std::move(*claim));
  EXPECT_EQ(pos_status(*other)->message,
            "checksum mismatch: expected " + lp::sha256_hex(archive) + ", got " + lp::sha256_hex("not the pinned bytes"));
}

// A model file far past any real model (a damaged folder) is refused before it is read, and
// the model already loaded goes on tagging.
TEST_F(PosPackTest, AnOversizeModelFileIsRefusedUnread) {
  auto engine = install(kModel);
  // One byte over the limit, 1073741825, is the smallest size that must be refused.
  fs::resize_file(pos_model_path(engine->lock_ignoring_poison()->config), kMaxPosModelBytes + 1);  // sparse
  auto loaded = load_pos_model(*engine);
  ASSERT_FALSE(loaded);
  EXPECT_EQ(pos_error_text(loaded.error()), "I/O error: file larger than 1073741824 bytes");
  EXPECT_EQ(pos_status(*engine)->message, "I/O error: file larger than 1073741824 bytes");
  // VERB can only come from the dictionary of the model loaded before the failure.
  EXPECT_EQ((*tag_sentence(*engine, {{"corre"}}))[0][0].upos, Upos::VERB);
}

// An empty URL means there is nothing to fetch: the engine is ready from the start, and
// configuring it with a folder that does not exist neither loads anything nor reports an error.
TEST(PosTagger, WithoutASourceIsReadyAndNeverInstalled) {
  auto engine = new_pos_tagger({"__unconfigured__", "en", "", ""});
  EXPECT_EQ(pos_status(*engine)->kind, lp::EngineStatus::Kind::ready);
  configure_pos_tagger(*engine, "/nonexistent");
  EXPECT_EQ(pos_status(*engine)->kind, lp::EngineStatus::Kind::ready);
  EXPECT_FALSE(is_pos_installed(engine->lock_ignoring_poison()->config));
}

}  // namespace
}  // namespace velmora::pos
