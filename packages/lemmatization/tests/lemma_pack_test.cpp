#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "road_fixture.hpp"
#include "velmora/language-pack/key_map.hpp"
#include "velmora/lemmatization/lemma_pack.hpp"

namespace velmora::lemmatization {
namespace {

namespace fs = std::filesystem;
namespace lp = language_pack;
using lp::testing::LoopbackServer;
using lp::testing::RecordingSink;
using lp::testing::Route;
using Strings = std::vector<std::string>;

std::string spanish_archive(const std::string& lemmas) {
  return lp::testing::make_tar_gz(
      {{"es/es.lemma.fst", lp::encode_key_map({{"vamos", 0}, {"tengo", 1}})}, {"es/es.lemmas.json", lemmas}});
}

class LemmaPackTest : public ::testing::Test {
 protected:
  LemmatizerHandle install(const std::string& archive) {
    server.route("/es.lemma.tar.gz", Route{200, archive});
    auto engine = new_lemmatizer({dir.path() / "lemmatization" / "es", "es", server.url("/es.lemma.tar.gz"),
                                  lp::sha256_hex(archive)});
    auto claim = lp::claim_provision(pack_spec, engine);
    EXPECT_TRUE(claim);
    if (claim) lp::provision_pack(pack_spec, recorder.sink(), std::move(*claim));
    return engine;
  }

  util_io::testing::TempDir dir;
  LoopbackServer server;
  RecordingSink recorder;
  lp::PackSpec pack_spec = lemmatization_spec(std::chrono::milliseconds(1000));
};

TEST_F(LemmaPackTest, AnInstalledPackLemmatisesAndSurvivesARestartUntilDeleted) {
  auto engine = install(spanish_archive(R"(["ir","tener"])"));
  EXPECT_EQ(lp::pack_status(*engine)->kind, lp::EngineStatus::Kind::ready);
  for (auto& [name, payload] : recorder.events()) EXPECT_EQ(name, "lemmatization_status_es");
  EXPECT_EQ(*lemmatize_tokens(*engine, {"Vámonos", "tengo", "nada", "tengo"}), (Strings{"ir", "tener", "nada", "tener"}));
  EXPECT_EQ(*lemmatize_tokens(*engine, {}), Strings{});

  const std::string pinned = engine->lock_ignoring_poison()->config.sha256;
  auto restarted = new_lemmatizer({fs::path("__unconfigured__"), "es", "http://127.0.0.1:1/none", pinned});
  EXPECT_EQ(lp::pack_status(*restarted)->kind, lp::EngineStatus::Kind::not_installed);
  configure_lemmatizer(*restarted, dir.path() / "lemmatization" / "es");
  EXPECT_EQ(lp::pack_status(*restarted)->kind, lp::EngineStatus::Kind::ready);
  EXPECT_EQ(*lemmatize_word(*restarted, "vamos"), "ir");

  ASSERT_TRUE(lp::uninstall_pack(pack_spec, *restarted));
  EXPECT_TRUE(lp::uninstall_pack(pack_spec, *restarted));
  EXPECT_EQ(lp::pack_status(*restarted)->kind, lp::EngineStatus::Kind::not_installed);
  EXPECT_EQ(*lemmatize_tokens(*restarted, {"Vámonos"}), Strings{"Vámonos"});
  EXPECT_FALSE(is_lemmatization_installed(restarted->lock_ignoring_poison()->config));
}

TEST_F(LemmaPackTest, ALemmaObjectIsACorruptMapAndAPoisonedLockFailsTheBatch) {
  auto engine = install(spanish_archive(R"({"ir":0})"));
  const auto status = *lp::pack_status(*engine);
  ASSERT_EQ(status.kind, lp::EngineStatus::Kind::error);
  EXPECT_EQ(status.message.rfind("Corrupt map: parse lemmas: ", 0), 0u) << status.message;
  EXPECT_EQ(*lemmatize_tokens(*engine, {"vamos"}), Strings{"vamos"});
  engine->poison_for_test();
  EXPECT_EQ(lemmatize_tokens(*engine, {"vamos"}).error(), "internal state lock poisoned");
}

// Lookups running while the pack is reloaded finish with the pack they took: every answer is
// one pack's or the other's, and the Spanish lemma set of each new pack is built once.
TEST_F(LemmaPackTest, LookupsDuringReloadsAnswerFromOnePackOrTheOther) {
  auto engine = install(spanish_archive(R"(["ir","tener","dar"])"));
  ASSERT_EQ(lp::pack_status(*engine)->kind, lp::EngineStatus::Kind::ready);
  const fs::path lemmas = dir.path() / "lemmatization" / "es" / "es.lemmas.json";
  std::atomic<bool> done{false};
  std::atomic<int> odd{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 3; ++r) {
    readers.emplace_back([&] {
      for (int i = 0; i < 300 && !done; ++i) {
        auto got = lemmatize_tokens(*engine, {"vámonos", "darlo", "Tengo"});
        if (!got || ((*got)[0] != "ir" && (*got)[0] != "andar") || (*got)[1] != "dar" || (*got)[2] != "tener") ++odd;
      }
    });
  }
  for (int i = 0; i < 20; ++i) {
    util_io::testing::write_file(lemmas, i % 2 == 0 ? R"(["andar","tener","dar"])" : R"(["ir","tener","dar"])");
    EXPECT_TRUE(load_lemma_map(*engine));
  }
  done = true;
  for (auto& t : readers) t.join();
  EXPECT_EQ(odd, 0);
  EXPECT_EQ(*lemmatize_word(*engine, "vámonos"), "ir");
}

// An announced length past the archive limit is refused at once, as a body without a length
// is at the limit: the archive is held in memory until it is unpacked.
TEST_F(LemmaPackTest, AnAnnouncedArchivePastTheLimitIsRefused) {
  // A host that would have the whole archive of that size held in memory; it sends a little.
  LoopbackServer server;
  Route announcing{.body = std::string(1024, 'x'), .announce = kMaxLemmaArchiveBytes + 1};
  server.route("/es.lemma.tar.gz", announcing);
  auto engine = new_lemmatizer({dir.path() / "lemmatization" / "es", "es", server.url("/es.lemma.tar.gz"), std::string(64, '0')});
  auto claim = lp::claim_provision(pack_spec, engine);
  ASSERT_TRUE(claim);
  lp::provision_pack(pack_spec, recorder.sink(), std::move(*claim));
  const auto status = *lp::pack_status(*engine);
  EXPECT_EQ(status.kind, lp::EngineStatus::Kind::error);
  EXPECT_EQ(status.message, "HTTP error: response larger than 268435456 bytes");
}

// A pack file far past any real pack (a damaged folder) is refused before it is read, and the
// pack already loaded goes on answering.
TEST_F(LemmaPackTest, AnOversizePackFileIsRefusedUnread) {
  for (const std::string name : {"es.lemma.fst", "es.lemmas.json"}) {
    SCOPED_TRACE(name);
    fs::remove_all(dir.path() / "lemmatization");  // each case downloads afresh
    auto engine = install(spanish_archive(R"(["ir","tener"])"));
    const fs::path file = dir.path() / "lemmatization" / "es" / name;
    fs::resize_file(file, kMaxLemmaFileBytes + 1);  // sparse: no disk used
    auto loaded = load_lemma_map(*engine);
    const std::string what = name.ends_with(".fst") ? "read fst" : "read lemmas";
    const std::string text = "Corrupt map: " + what + ": file larger than 1073741824 bytes";
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().text(), text);
    EXPECT_EQ(lp::pack_status(*engine)->message, text);
    EXPECT_EQ(*lemmatize_word(*engine, "vamos"), "ir");
  }
}

}  // namespace
}  // namespace velmora::lemmatization
