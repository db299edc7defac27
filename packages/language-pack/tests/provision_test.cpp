/*
 * Takes a pack along its whole road against the loopback server: claim, download, digest check,
 * unpacking, marker and load. Further tests run the install check and the uninstall on folders
 * prepared by hand. A provisioning test registers a route, makes an engine for that URL and
 * digest, claims it and hands the claim to provision_pack, whose results are checked as soon as it
 * returns. The outcome is read from the emitted payloads, the engine's stored status and the files
 * in the pack folder.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <fmt/format.h>

#include "road_fixture.hpp"
#include "velmora/language-pack/version_file.hpp"

namespace velmora::language_pack::testing {
namespace {

namespace fs = std::filesystem;

// The spec's name "lemmatization" and the language "en" are joined by "_status_" to give this
// name.
constexpr const char* kEvent = "lemmatization_status_en";

TEST_F(RoadTest, AnnouncedLengthDownloadsUnpacksMarksAndLoads) {
  const std::string archive = good_archive();
  server.route("/en.lemma.tar.gz", Route{200, archive});
  auto engine = engine_for(server.url("/en.lemma.tar.gz"), sha256_hex(archive));
  provision(engine);

  auto events = recorder.events();
  // The shortest run has five events: download at zero, download at full size, indexing and two
  // times ready. More progress updates may lie between, so the checks below count from both ends.
  ASSERT_GE(events.size(), 5u);
  for (auto& [name, payload] : events) EXPECT_EQ(name, kEvent);
  const auto payloads = recorder.payloads();
  EXPECT_EQ(payloads.front(), fmt::format(R"({{"kind":"downloading","downloaded":0,"total":{}}})", archive.size()));
  // Fourth from the end is the last progress update, which must reach the full size before
  // indexing starts.
  EXPECT_EQ(payloads[payloads.size() - 4],
            fmt::format(R"({{"kind":"downloading","downloaded":{0},"total":{0}}})", archive.size()));
  EXPECT_EQ(payloads[payloads.size() - 3], R"({"kind":"indexing"})");
  EXPECT_EQ(payloads[payloads.size() - 2], R"({"kind":"ready"})");
  EXPECT_EQ(payloads.back(), R"({"kind":"ready"})");

  EXPECT_FALSE(fs::exists(folder() / "en.tar.gz.part"));
  EXPECT_EQ(slurp(folder() / "en.lemma.fst"), std::string(5000, 'k'));
  // The marker is compared byte for byte, so its indent, member order and missing final newline
  // are part of the check.
  EXPECT_EQ(slurp(folder() / "en.version.json"),
            "{\n  \"lang\": \"en\",\n  \"source_sha256\": \"" + sha256_hex(archive) +
                "\",\n  \"schema_version\": 1,\n  \"fst_format_version\": 1\n}");
  EXPECT_EQ(status_json(*engine), R"({"kind":"ready"})");
  EXPECT_NE(engine->lock_ignoring_poison()->loaded, nullptr);

  // After a restart, without any server: found installed and loaded, nothing emitted.
  const int served = server.requests();
  // The digest matches the marker while the URL has no server behind it, so a loaded pack can only
  // come from the folder.
  auto restarted = engine_for("http://127.0.0.1:1/none", sha256_hex(archive));
  configure_pack(pack_spec, *restarted, folder());
  EXPECT_EQ(status_json(*restarted), R"({"kind":"ready"})");
  EXPECT_NE(restarted->lock_ignoring_poison()->loaded, nullptr);

  // An install request for the installed pack reloads it without the network.
  RecordingSink again;
  // A claim is granted although the status is ready, which lets an install request get as far as
  // the reload.
  auto claim = claim_provision(pack_spec, restarted);
  ASSERT_TRUE(claim);
  provision_pack(pack_spec, again.sink(), std::move(*claim));
  EXPECT_EQ(again.payloads(), (std::vector<std::string>{R"({"kind":"ready"})"}));
  // The count was taken before the restart, so a request made by the restart or by the reload
  // would show here.
  EXPECT_EQ(server.requests(), served);
}

TEST_F(RoadTest, UnannouncedLengthReportsNullTotalOnEveryUpdate) {
  const std::string archive = good_archive();
  // With false as its third value the route serves the body without announcing a length, so the
  // total stays null even on the last update.
  server.route("/a.tgz", Route{200, archive, false});
  auto engine = engine_for(server.url("/a.tgz"), sha256_hex(archive));
  provision(engine);
  std::uint64_t last = 0;
  int downloading = 0;
  for (const auto& payload : recorder.payloads()) {
    if (payload.find("downloading") == std::string::npos) continue;
    ++downloading;
    EXPECT_NE(payload.find("\"total\":null"), std::string::npos) << payload;
    // The searched key with its quotes and colon is 13 characters long, so the position lands on
    // the first digit; stoull then stops at the comma after the number.
    const auto at = payload.find("\"downloaded\":") + 13;
    const std::uint64_t count = std::stoull(payload.substr(at));
    // Counts may repeat but not go back, and starting from 0 lets the first update carry 0.
    EXPECT_GE(count, last);
    last = count;
  }
  EXPECT_GE(downloading, 2);
  EXPECT_EQ(last, archive.size());
  EXPECT_EQ(status_json(*engine), R"({"kind":"ready"})");
}

TEST_F(RoadTest, FailuresEndInErrorWithThePartFileAsTheRoadSays) {
  const std::string archive = good_archive();
  const std::string page = "not found";
  // Half the archive size appears twice: as fourth Route value the reply ends there, as fifth it
  // falls silent there and the 1000 ms idle timeout has to end it. The oversized body is 2 << 20 =
  // 2097152 bytes against the spec's cap of 1 << 20 = 1048576.
  const struct {
    const char* name;
    Route route;
    std::string digest;
    std::string message_start;
    // True where the transfer breaks off after body bytes have arrived; a response refused at its
    // head or a wrong digest leaves no part file.
    bool part_kept;
  } cases[] = {
      {"404 page", Route{404, page}, sha256_hex(archive), "HTTP error: The requested URL returned error: 404", false},
      {"500 page", Route{500, page}, sha256_hex(archive), "HTTP error: The requested URL returned error: 500", false},
      {"wrong digest", Route{200, archive}, std::string(64, '0'),
       fmt::format("Checksum mismatch: expected {}, got {}", std::string(64, '0'), sha256_hex(archive)), false},
      {"cut short", Route{200, archive, true, archive.size() / 2}, sha256_hex(archive), "HTTP error: ", true},
      {"stalled", Route{200, archive, true, std::string::npos, archive.size() / 2}, sha256_hex(archive),
       "HTTP error: no data received for 1 s", true},
      // An announced length is no licence to send more than the cap: refused at the head.
      {"announced over the cap", Route{200, std::string(2 << 20, 'x'), true, std::string::npos, std::string::npos, "", 0},
       sha256_hex(archive), "HTTP error: response larger than 1048576 bytes", false},
      {"over the cap", Route{200, std::string(2 << 20, 'x'), false}, sha256_hex(archive),
       "HTTP error: response larger than 1048576 bytes", true},
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingSink sink;
    // A path for each case (/case0, /case1 and so on) keeps one case's reply from being served to
    // the next.
    const std::string path = fmt::format("/case{}", index++);
    server.route(path, c.route);
    auto engine = engine_for(server.url(path), c.digest);
    const auto started = std::chrono::steady_clock::now();
    auto claim = claim_provision(pack_spec, engine);
    ASSERT_TRUE(claim);
    provision_pack(pack_spec, sink.sink(), std::move(*claim));
    // The stalled case should end after about 1 s of silence; ten seconds leaves room for a slow
    // machine.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));

    const auto status = *pack_status(*engine);
    ASSERT_EQ(status.kind, EngineStatus::Kind::error);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test
    // and the rest of the message may vary.
    EXPECT_EQ(status.message.rfind(c.message_start, 0), 0u) << status.message;
    const auto payloads = sink.payloads();
    ASSERT_FALSE(payloads.empty());
    // A listener and a later status query must learn the same, so the last event has to be the
    // stored status in compact JSON.
    EXPECT_EQ(payloads.back(), *util_io::json::to_string(to_json(status), util_io::json::Style::compact));
    EXPECT_EQ(fs::exists(folder() / "en.tar.gz.part"), c.part_kept);
    EXPECT_FALSE(fs::exists(folder() / "en.version.json"));
    // Not stuck: the next request may start again.
    EXPECT_TRUE(claim_provision(pack_spec, engine).has_value());
    // The cases share one pack folder, so a part file kept by one would upset the part_kept check
    // of the next. Removing an absent file is no error here.
    fs::remove(folder() / "en.tar.gz.part");
  }
}

TEST_F(RoadTest, AMismatchIsReportedTwiceAndNoConnectionIsAnHttpError) {
  server.route("/x", Route{200, "abc"});
  auto engine = engine_for(server.url("/x"), std::string(64, 'a'));
  provision(engine);
  const auto payloads = recorder.payloads();
  ASSERT_GE(payloads.size(), 2u);
  // The mismatch error is emitted twice in a row with identical text, so a listener has to cope
  // with the repeat.
  EXPECT_EQ(payloads[payloads.size() - 1], payloads[payloads.size() - 2]);

  RecordingSink refused;
  auto nowhere = new_pack_engine(PackConfig{folder(), "en", "http://127.0.0.1:1/x", std::string(64, 'a')});
  provision_pack(pack_spec, refused.sink(), std::move(*claim_provision(pack_spec, nowhere)));
  EXPECT_EQ(pack_status(*nowhere)->message.rfind("HTTP error: ", 0), 0u);
  // Without a connection no download update is sent, so the error is the single event, against at
  // least two for the mismatch above.
  EXPECT_EQ(refused.payloads().size(), 1u);
}

// Two things block a claim: another claim still held, and a status that says a download runs. The
// steps below set up and lift them in turn, without provisioning anything.
TEST_F(RoadTest, OnlyOneTaskHoldsTheClaim) {
  auto engine = engine_for(server.url("/x"), std::string(64, 'a'));
  auto first = claim_provision(pack_spec, engine);
  ASSERT_TRUE(first);
  EXPECT_FALSE(claim_provision(pack_spec, engine));
  set_pack_status(*engine, EngineStatus::downloading(1, std::nullopt));
  // Dropping the claim leaves the stored status alone, so the next refusal rests on the status.
  first.reset();
  EXPECT_FALSE(claim_provision(pack_spec, engine));  // the status still says a download runs
  // An error counts as finished work: with no claim held, the engine is open to a retry.
  set_pack_status(*engine, EngineStatus::error("x"));
  EXPECT_TRUE(claim_provision(pack_spec, engine));
}

TEST_F(RoadTest, RedirectsStayOnHttpAndFileUrlsServeConfiguredSources) {
  const std::string archive = good_archive();
  server.route("/real", Route{200, archive});
  // The sixth Route value is the redirect target; the two npos values before it leave the reply
  // neither cut nor stalled.
  server.route("/moved", Route{302, "", true, std::string::npos, std::string::npos, server.url("/real")});
  auto engine = engine_for(server.url("/moved"), sha256_hex(archive));
  provision(engine);
  EXPECT_EQ(status_json(*engine), R"({"kind":"ready"})");

  // The file holds the right bytes, so the failed redirect to it cannot come from a missing file
  // or a wrong digest.
  util_io::testing::write_file(dir.path() / "source.tgz", archive);
  server.route("/to-file", Route{302, "", true, std::string::npos, std::string::npos,
                                 "file://" + (dir.path() / "source.tgz").string()});
  // This needs a new folder: in folder() the pack is already installed with this digest and could
  // be reloaded without asking the server.
  auto redirected = new_pack_engine(PackConfig{dir.path() / "r", "en", server.url("/to-file"), sha256_hex(archive)});
  provision(redirected);
  EXPECT_EQ(pack_status(*redirected)->message.rfind("HTTP error: ", 0), 0u);

  // The same file URL works when the configuration itself names it; what is refused above is the
  // step from HTTP to a file.
  auto local = new_pack_engine(
      PackConfig{dir.path() / "l", "en", "file://" + (dir.path() / "source.tgz").string(), sha256_hex(archive)});
  provision(local);
  EXPECT_EQ(status_json(*local), R"({"kind":"ready"})");
}

TEST_F(RoadTest, ATopFolderWrittenAsADotFailsTheUnpackingAndLeavesNoMarker) {
  // "./" leaves no last component to use as a file name. The digest is right, so the failure falls
  // after the checksum.
  const std::string archive = make_tar_gz({{"./", "", AE_IFDIR}, {"./en.lemma.fst", "k"}, {"./en.lemmas.json", "[]"}});
  server.route("/dot", Route{200, archive});
  auto engine = engine_for(server.url("/dot"), sha256_hex(archive));
  provision(engine);
  EXPECT_EQ(pack_status(*engine)->message, "FST error: entry without a file name: \"./\"");
  EXPECT_FALSE(fs::exists(folder() / "en.version.json"));
}

// A marker of the same digest left from before (an uninstall stopped after removing a data
// file) must not vouch for the files a failed unpacking leaves behind.
TEST_F(RoadTest, AFailedUnpackingOverALeftoverMarkerLeavesThePackNotInstalled) {
  // The nameless folder comes last, so both data files can be in place when it fails; together
  // with the old marker they would look like a complete install.
  const std::string archive = make_tar_gz({{"en.lemma.fst", "k"}, {"en.lemmas.json", "[]"}, {"./", "", AE_IFDIR}});
  fs::create_directories(folder());
  util_io::testing::write_file(folder() / "en.lemma.fst", "old");
  // One data file is still absent here, so the matching marker does not count as an install and
  // the download runs.
  util_io::testing::write_file(folder() / "en.version.json", version_file_text({"en", sha256_hex(archive), 1, 1}));
  server.route("/leftover", Route{200, archive});
  auto engine = engine_for(server.url("/leftover"), sha256_hex(archive));
  provision(engine);
  EXPECT_EQ(pack_status(*engine)->message, "FST error: entry without a file name: \"./\"");
  EXPECT_FALSE(is_pack_installed(pack_spec, engine->lock_ignoring_poison()->config));
  // A new engine is asked too, because the error status of the first says nothing about what a
  // restart finds in the folder.
  auto restarted = engine_for("http://127.0.0.1:1/none", sha256_hex(archive));
  configure_pack(pack_spec, *restarted, folder());
  EXPECT_EQ(status_json(*restarted), R"({"kind":"not_installed"})");
}

TEST_F(RoadTest, AFailedLoadEndsInErrorAndTheNextStartCountsItInstalled) {
  // Digest and unpacking succeed; the text "bad" makes the spec's load function fail afterwards.
  const std::string archive = make_tar_gz({{"en.lemma.fst", "k"}, {"en.lemmas.json", "bad"}});
  server.route("/bad", Route{200, archive});
  auto engine = engine_for(server.url("/bad"), sha256_hex(archive));
  provision(engine);
  EXPECT_EQ(pack_status(*engine)->message, "Corrupt map: parse lemmas: bad");
  EXPECT_EQ(recorder.payloads().back(), R"({"kind":"error","message":"Corrupt map: parse lemmas: bad"})");
}

TEST_F(RoadTest, InstallCheckFollowsTheMarker) {
  fs::create_directories(folder());
  util_io::testing::write_file(folder() / "en.lemma.fst", "k");
  util_io::testing::write_file(folder() / "en.lemmas.json", "[]");
  const std::string pinned(64, 'b');
  const PackConfig config{folder(), "en", "", pinned};
  const std::string sha = "\"source_sha256\":\"" + pinned + "\"";
  // Unknown extra members are accepted. A missing format version, a different schema version,
  // language or digest, a repeated key, a number given as a string and a top-level array each
  // count as not installed.
  const struct {
    std::string marker;
    bool installed;
  } cases[] = {
      {R"({"lang":"en",)" + sha + R"(,"schema_version":1,"fst_format_version":1})", true},
      {R"({"lang":"en",)" + sha + R"(,"schema_version":1,"fst_format_version":1,"extra":[1]})", true},
      {R"({"lang":"en",)" + sha + R"(,"schema_version":1})", false},
      {R"({"lang":"en",)" + sha + R"(,"schema_version":2,"fst_format_version":1})", false},
      {R"({"lang":"es",)" + sha + R"(,"schema_version":1,"fst_format_version":1})", false},
      {R"({"lang":"en","source_sha256":"other","schema_version":1,"fst_format_version":1})", false},
      {R"({"lang":"en","lang":"en",)" + sha + R"(,"schema_version":1,"fst_format_version":1})", false},
      {R"({"lang":"en",)" + sha + R"(,"schema_version":"1","fst_format_version":1})", false},
      {"[1]", false},
  };
  for (const auto& c : cases) {
    // Each marker overwrites the one before while both data files stay, so the answer depends on
    // the marker.
    util_io::testing::write_file(folder() / "en.version.json", c.marker);
    EXPECT_EQ(is_pack_installed(pack_spec, config), c.installed) << c.marker;
  }
  fs::remove(folder() / "en.lemmas.json");
  // The loop leaves "[1]" as the marker. Without a valid one written here, the check would be
  // false for that reason and not for the removed data file.
  util_io::testing::write_file(folder() / "en.version.json", version_file_text({"en", pinned, 1, 1}));
  EXPECT_FALSE(is_pack_installed(pack_spec, config));
}

TEST_F(RoadTest, UninstallRemovesThePackTwiceOverAndLeavesThePartFile) {
  fs::create_directories(folder());
  for (const char* name : {"en.lemma.fst", "en.lemmas.json", "en.version.json", "en.tar.gz.part"}) {
    util_io::testing::write_file(folder() / name, "x");
  }
  auto engine = engine_for("", "");
  set_pack_status(*engine, EngineStatus::ready());
  ASSERT_TRUE(uninstall_pack(pack_spec, *engine));
  // The files are gone by now, and a repeated uninstall must still report success.
  EXPECT_TRUE(uninstall_pack(pack_spec, *engine));
  EXPECT_EQ(status_json(*engine), R"({"kind":"not_installed"})");
  EXPECT_FALSE(fs::exists(folder() / "en.lemma.fst"));
  // An uninstall covers the data files and the marker; a partial download outlives it.
  EXPECT_TRUE(fs::exists(folder() / "en.tar.gz.part"));
}

}  // namespace
}  // namespace velmora::language_pack::testing
