// The part-of-speech commands through the dispatcher, the English model served from a loopback
// server, and the statistics counting with the ready tagger.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "../../packages/language-pack/tests/loopback_server.hpp"
#include "../../packages/language-pack/tests/tar_builder.hpp"
#include "test_app.hpp"
#include "velmora/app/configure_services.hpp"
#include "velmora/document-io/document.hpp"
#include "velmora/language-pack/download.hpp"
#include "velmora/project-model/layout.hpp"

namespace velmora::app {
namespace {

using testing::TestApp;
namespace lp = language_pack;
namespace fs = std::filesystem;

// The archive holds a tiny model whose answers can be worked out by hand. Words listed under
// "tags" get that tag outright. Any other word is scored over the three classes, and the only
// weight adds 1 to JJ when the previous tag is DT. "quiet" is not listed, so its tag depends on
// what stands before it.
struct PosApp : TestApp {
  lp::testing::LoopbackServer server;
  std::string archive = lp::testing::make_tar_gz(
      {{"en.pos.json", R"({"weights":{"i-1 tag DT":{"JJ":1}},"classes":["NN","JJ","VB"],
                          "tags":{"Light":"VB","the":"DT","lantern":"NN","Then":"RB","wait":"VB","walking":"VBG",".":"."}})"}});

  // The services are configured first, and then the engine is pointed at the loopback server, so
  // an install never reaches the real download address. The checksum is computed from the very
  // bytes being served, so it follows any edit to the model above.
  PosApp() {
    configure_services(app);
    server.route("/en.pos.tar.gz", lp::testing::Route{200, archive});
    auto engine = app->state<PosEnState>().engine->lock_ignoring_poison();
    engine->config.url = server.url("/en.pos.tar.gz");
    engine->config.sha256 = lp::sha256_hex(archive);
  }

  // Call only after pos_install. The status not_installed counts as still waiting, because the
  // command may return before the install has begun; with no install asked for, this would use up
  // its 20 seconds and fail. Any other end, an error included, returns quietly, so the caller must
  // check for ready itself. FAIL leaves only this function, not the test.
  void wait_for_end() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      const auto kind = call("pos_get_status", Json{{"lang", "en"}}).value.value("kind", "");
      if (kind != "downloading" && kind != "indexing" && kind != "not_installed") return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    FAIL() << "the install did not end";
  }
};

TEST(PosCommands, TaggingWithoutAndWithTheModelAndUninstall) {
  PosApp t;
  EXPECT_EQ(t.call("pos_get_status", Json{{"lang", "es"}}).value, (Json{{"kind", "not_installed"}}));
  // The empty second sentence must come back as an empty list, so that replies keep lining up with
  // the sentences sent.
  const Json he_ran = Json{{"lang", "en"}, {"sentences", Json::array({Json{"He", "quickly", "ran"}, Json::array()})}};
  Reply bare = t.call("pos_tag_batch", he_ran);
  ASSERT_TRUE(bare.ok) << bare.value.dump();
  // Without a model, only the "-ly" word gets a part of speech, from the heuristic; the others
  // stay null and are not guessed.
  EXPECT_EQ(bare.value.dump(),
            R"([[{"word":"He","upos":null,"is_adverb_heuristic":false,"is_gerund":false},)"
            R"({"word":"quickly","upos":"ADV","is_adverb_heuristic":true,"is_gerund":false},)"
            R"({"word":"ran","upos":null,"is_adverb_heuristic":false,"is_gerund":false}],[]])");
  EXPECT_EQ(t.call("pos_tag_batch", Json{{"lang", "en"}, {"sentences", Json::array()}}).value, Json::array());

  ASSERT_TRUE(t.call("pos_install", Json{{"lang", "en"}}).ok);
  t.wait_for_end();
  EXPECT_EQ(t.call("pos_get_status", Json{{"lang", "en"}}).value, (Json{{"kind", "ready"}}));
  Reply tagged = t.call("pos_tag_batch", Json{{"lang", "en"}, {"sentences", {{"the", "quiet", "lantern"}, {"quiet"}}}});
  ASSERT_TRUE(tagged.ok);
  // "the" is listed as DT, which is reported as DET. That tag is also what gives JJ its weight for
  // the next word.
  EXPECT_EQ(tagged.value[0][0]["upos"], "DET");
  EXPECT_EQ(tagged.value[0][1]["upos"], "ADJ");  // after a determiner
  EXPECT_EQ(tagged.value[0][2]["upos"], "NOUN");
  EXPECT_EQ(tagged.value[1][0]["upos"], "VERB");  // no weight at the start: the last class

  EXPECT_EQ(t.call("pos_uninstall", Json{{"lang", "en"}}).value, Json(nullptr));
  EXPECT_EQ(t.call("pos_get_status", Json{{"lang", "en"}}).value, (Json{{"kind", "not_installed"}}));
  // After the uninstall the answer is again the one given before the install, so no loaded model
  // lingers in memory.
  EXPECT_EQ(t.call("pos_tag_batch", he_ran).value, bare.value);
}

// The language code must match exactly: "en-US" is refused although "en" is accepted. An
// unsupported language is an input error and not a not_installed status.
TEST(PosCommands, OtherLanguagesAreRefused) {
  TestApp t;
  for (auto name : {"pos_install", "pos_get_status", "pos_uninstall"}) {
    Reply r = t.call(name, Json{{"lang", "en-US"}});
    ASSERT_FALSE(r.ok) << name;
    EXPECT_EQ(r.value, (Json{{"kind", "invalid_input"}, {"message", "unsupported language: en-US"}})) << name;
  }
  Reply r = t.call("pos_tag_batch", Json{{"lang", "fr"}, {"sentences", {{"Bonjour"}}}});
  ASSERT_FALSE(r.ok);
  EXPECT_EQ(r.value, (Json{{"kind", "invalid_input"}, {"message", "unsupported language: fr"}}));
}

TEST(PosCommands, StatisticsCountPartsOfSpeechOnceTheTaggerIsReady) {
  PosApp t;
  const fs::path root = t.dir.path() / "Lantern";
  document_io::DocumentMeta meta;
  meta.id = "D1";
  meta.title = "One";
  util_io::testing::write_file(root / "One.md",
                               document_io::serialize_document(meta, "Light the quiet lantern slowly. Then wait walking."));
  project_model::ProjectLayout layout = project_model::default_layout();
  // The node's id and file name repeat those of the document written above, which ties the layout
  // to the text on disk.
  layout.nodes = {project_model::ProjectNode{"D1", project_model::NodeKind::document, "One.md", {}, std::nullopt}};
  ASSERT_TRUE(project_model::save_layout(root, layout));
  command_api::OpenBinder open;
  open.root = root;
  // Puts the project straight into the binder state, without open_project_cmd, since the
  // statistics here need only a root with a layout and a document.
  t.app->state<BinderState>().project.lock_ignoring_poison()->emplace(std::move(open));
  const Json args = {{"scope", {{"kind", "whole"}}}, {"lang", "en"}};
  // Until the tagger is ready the counts are null and not zero, so "not known" cannot be mistaken
  // for "none found".
  EXPECT_TRUE(t.call("project_statistics_cmd", args).value["posCounts"].is_null());

  ASSERT_TRUE(t.call("pos_install", Json{{"lang", "en"}}).ok);
  t.wait_for_end();
  Reply stats = t.call("project_statistics_cmd", args);
  ASSERT_TRUE(stats.ok) << stats.value.dump();
  // The adjective is "quiet", which follows "the" (DT) and so scores 1 for JJ. The gerund is
  // "walking", listed as VBG.
  EXPECT_EQ(stats.value["posCounts"], (Json{{"adjectiveCount", 1}, {"adverbCount", 1}, {"gerundCount", 1}}));
}

}  // namespace
}  // namespace velmora::app
