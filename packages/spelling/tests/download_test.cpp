// Dictionary downloads from a loopback server: the exact status sequence, the .part files, the
// marker, and the failures.
#include <gtest/gtest.h>

#include <mutex>

#include "loopback_server.hpp"
#include "velmora/language-pack/download.hpp"
#include "velmora/spelling/dictionary_download.hpp"
#include "velmora/util-io/json.hpp"
#include "velmora/util-io/testing/temp_dir.hpp"

namespace velmora::spelling {
namespace {

namespace fs = std::filesystem;
namespace lp = language_pack;
using lp::testing::LoopbackServer;
using lp::testing::Route;
using util_io::testing::read_file;
using util_io::testing::TempDir;

// Collects status events in order, as compact JSON that tests compare as plain strings. The sink
// captures this, so the Recorder must outlive it; the lock covers events sent from another thread.
struct Recorder {
  std::mutex mutex;
  std::vector<std::pair<std::string, std::string>> events;  // name, compact JSON
  lp::StatusSink sink() {
    return lp::StatusSink([this](std::string_view name, const util_io::json::Value& payload) {
      std::lock_guard lock(mutex);
      events.emplace_back(std::string(name), *util_io::json::to_string(payload, util_io::json::Style::compact));
    });
  }
  std::vector<std::string> payloads() {
    std::vector<std::string> out;
    for (auto& [name, payload] : events) {
      // The event name carries the language code, so this helper suits tests whose entry has the
      // code "de".
      EXPECT_EQ(name, "dictionary_progress_de");
      out.push_back(payload);
    }
    return out;
  }
};

// Members are initialized in the order declared, and later ones use earlier ones: data needs dir,
// entry hashes aff and dic, and source asks the running server for its URL. Keep that order when
// adding members.
struct DownloadFixture {
  LoopbackServer server;
  TempDir dir;
  fs::path data = dir / "dictionaries";
  std::string aff = "SET UTF-8\n", dic = "1\nWort\n";
  // The digests are computed from the bodies above, so serving those bodies passes verification
  // and serving others fails it.
  CatalogEntry entry{"de", "German", "de_DE.aff", "de_DE.dic", "GPL", "2", "de_DE",
                     lp::sha256_hex(aff), lp::sha256_hex(dic), 20};
  DictionarySource source{server.url(""), false, std::chrono::seconds(5)};
  Recorder recorder;

  // Can be called again within a test to change what the same two URLs answer.
  void serve(Route aff_route, Route dic_route) {
    server.route("/elastic/hunspell/master/dicts/de_DE/de_DE.aff", std::move(aff_route));
    server.route("/elastic/hunspell/master/dicts/de_DE/de_DE.dic", std::move(dic_route));
  }
};

// Key order and the lack of spaces must match the compact form exactly. Without a total the text
// ends in "total":null.
std::string downloading(std::uint64_t n, std::optional<std::uint64_t> total) {
  return "{\"kind\":\"downloading\",\"downloaded\":" + std::to_string(n) +
         ",\"total\":" + (total ? std::to_string(*total) : "null") + "}";
}

TEST(DictionaryDownload, InstallsBothFilesAndTheMarkerWithTheExactEvents) {
  DownloadFixture f;
  // The false on the word file's route goes with the null totals expected below: the download does
  // not learn that file's size in advance.
  f.serve(Route{200, f.aff}, Route{200, f.dic, false});
  ASSERT_TRUE(download_dictionary(f.recorder.sink(), f.data, f.entry, f.source));
  // The affix file has 10 bytes and the word file 7, so the counts run 0 of 10, 10 of 10, then 0
  // and 7 with no total. Each file is verified right after its download, and installed comes once,
  // for the pair.
  EXPECT_EQ(f.recorder.payloads(),
            (std::vector<std::string>{downloading(0, f.aff.size()), downloading(f.aff.size(), f.aff.size()),
                                      R"({"kind":"verifying"})", downloading(0, std::nullopt),
                                      downloading(f.dic.size(), std::nullopt), R"({"kind":"verifying"})",
                                      R"({"kind":"installed"})"}));
  EXPECT_EQ(read_file(f.data / "de/de_DE.aff"), f.aff);
  EXPECT_EQ(read_file(f.data / "de/de_DE.dic"), f.dic);
  // Compared byte by byte, so the indentation, the member order and the missing final newline are
  // all part of the expected marker.
  EXPECT_EQ(read_file(f.data / "de/meta.json"),
            "{\n  \"version\": \"2\",\n  \"aff\": \"de_DE.aff\",\n  \"dic\": \"de_DE.dic\",\n  \"aff_sha256\": \"" +
                f.entry.aff_sha256 + "\",\n  \"dic_sha256\": \"" + f.entry.dic_sha256 + "\"\n}");
  EXPECT_FALSE(fs::exists(f.data / "de/de_DE.aff.part"));
}

TEST(DictionaryDownload, FailuresEndTheTaskAndSayWhy) {
  // One row per failure: what the server answers, then what must be seen afterwards. An empty
  // message means that just the "Download failed: " prefix is checked.
  struct Case {
    const char* name;
    Route aff, dic;
    std::string message;   // the error's message
    bool dic_fetched;      // the word file was asked for
    bool aff_in_place, aff_part_left, dic_part_left;
  };
  // Lends the default bodies and digests to the table. Each case then builds its own fixture, so
  // request counts and folders start fresh.
  DownloadFixture probe;
  const std::string aff = probe.aff, dic = probe.dic;
  const std::string bad_aff = lp::sha256_hex("other\n");
  // The first two rows fail on the affix file, so the word file is never requested; the last two
  // fail on the word file after a good affix file. Only the transfer cut short leaves a .part file
  // behind, and it is the word file's.
  Case cases[] = {
      {"affix digest", Route{200, "other\n"}, Route{200, dic},
       "Checksum mismatch: expected " + probe.entry.aff_sha256 + ", got " + bad_aff, false, false, false, false},
      {"error page", Route{404, "no"}, Route{200, dic}, "Download failed: The requested URL returned error: 404",
       false, false, false, false},
      {"server error on the word file", Route{200, aff}, Route{500, "oops"},
       "Download failed: The requested URL returned error: 500", true, false, false, false},
      {"word file cut short", Route{200, aff}, Route{200, dic, true, 3}, "", true, false, false, true},
  };
  for (auto& c : cases) {
    DownloadFixture f;
    f.serve(c.aff, c.dic);
    auto done = download_dictionary(f.recorder.sink(), f.data, f.entry, f.source);
    ASSERT_FALSE(done) << c.name;
    if (!c.message.empty()) {
      EXPECT_EQ(done.error().message(), c.message) << c.name;
    } else {
      EXPECT_TRUE(done.error().message().starts_with("Download failed: ")) << done.error().message();
    }
    // The files are fetched one after the other and a failure is not retried, so a bad affix file
    // means one request and a bad word file two.
    EXPECT_EQ(f.server.requests(), c.dic_fetched ? 2 : 1) << c.name;
    // Expected false in every row: even a correct affix file is not put in place until the word
    // file has passed as well.
    EXPECT_EQ(fs::exists(f.data / "de/de_DE.aff"), c.aff_in_place) << c.name;
    EXPECT_EQ(fs::exists(f.data / "de/de_DE.aff.part"), c.aff_part_left) << c.name;
    EXPECT_EQ(fs::exists(f.data / "de/de_DE.dic.part"), c.dic_part_left) << c.name;
    EXPECT_FALSE(fs::exists(f.data / "de/meta.json")) << c.name;
    for (const auto& payload : f.recorder.payloads()) EXPECT_NE(payload, R"({"kind":"installed"})");
  }
}

// A catalogue entry naming a file outside its folder is refused before any request or write.
// "@" stands for the test's folder, outside the data folder: the server would serve that file.
TEST(DictionaryDownload, AnEntryNamingAFileOutsideItsFolderWritesNothing) {
  // The first two rows use absolute paths. The third climbs from dictionaries/de up to the test's
  // folder, and in the fourth the code itself climbs.
  const struct {
    std::string code, aff, dic;
  } cases[] = {
      {"de", "@/escaped.aff", "de_DE.dic"},
      {"de", "de_DE.aff", "@/escaped.dic"},
      {"de", "../../escaped.aff", "de_DE.dic"},
      {"../up", "de_DE.aff", "de_DE.dic"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code + " " + c.aff + " " + c.dic);
    DownloadFixture f;
    // Turns "@/escaped.aff" into the absolute path of escaped.aff in the test's folder. Joining an
    // absolute path to a folder with std::filesystem drops the folder, so such a name would land
    // outside it.
    const auto place = [&](std::string name) {
      return name.starts_with("@") ? f.dir.path().string() + name.substr(1) : name;
    };
    f.entry.code = c.code;
    f.entry.aff = place(c.aff);
    f.entry.dic = place(c.dic);
    f.serve(Route{200, f.aff}, Route{200, f.dic});
    f.server.route("/elastic/hunspell/master/dicts/de_DE/" + f.entry.aff, Route{200, f.aff});
    f.server.route("/elastic/hunspell/master/dicts/de_DE/" + f.entry.dic, Route{200, f.dic});
    auto done = download_dictionary(f.recorder.sink(), f.data, f.entry, f.source);
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().message(), "Catalog parse error: entry " + c.code + " names a file outside its folder");
    EXPECT_EQ(f.server.requests(), 0);
    // The data folder does not exist beforehand, so its absence shows that the entry is refused
    // before any folder is created.
    EXPECT_FALSE(fs::exists(f.data));
    // The .part names are checked too, because a download is written under that name first.
    for (const char* name : {"escaped.aff", "escaped.aff.part", "escaped.dic", "escaped.dic.part"}) {
      EXPECT_FALSE(fs::exists(f.dir / name)) << name;
    }
    EXPECT_TRUE(f.recorder.events.empty());
  }
}

// An update whose word file fails must leave the installed pair as it was: a new affix file
// beside the old word file is a dictionary Hunspell reads with the wrong flags.
TEST(DictionaryDownload, AFailedUpdateKeepsTheInstalledPairWhole) {
  DownloadFixture f;
  f.serve(Route{200, f.aff}, Route{200, f.dic});
  ASSERT_TRUE(download_dictionary(f.recorder.sink(), f.data, f.entry, f.source));
  const std::string meta = read_file(f.data / "de/meta.json");

  // The new files belong together: "Wort/A" uses the flag A, which the old affix file does not
  // define.
  const std::string new_aff = "SET UTF-8\nSFX A Y 1\nSFX A 0 e .\n", new_dic = "1\nWort/A\n";
  // The copy keeps the code and the file names, so the update aims at the very files already
  // installed.
  CatalogEntry update = f.entry;
  update.version = "3";
  update.aff_sha256 = lp::sha256_hex(new_aff);
  update.dic_sha256 = lp::sha256_hex(new_dic);
  // A wrong digest, an HTTP error and a transfer cut short. The new affix file arrives intact each
  // time, so every failure comes when half of the update is already downloaded.
  for (const Route& word_file : {Route{200, "damaged\n"}, Route{500, "oops"}, Route{200, new_dic, true, 3}}) {
    f.serve(Route{200, new_aff}, word_file);
    ASSERT_FALSE(download_dictionary(f.recorder.sink(), f.data, update, f.source)) << word_file.body;
    EXPECT_EQ(read_file(f.data / "de/de_DE.aff"), f.aff) << word_file.body;
    EXPECT_EQ(read_file(f.data / "de/de_DE.dic"), f.dic) << word_file.body;
    EXPECT_EQ(read_file(f.data / "de/meta.json"), meta) << word_file.body;
  }

  // The same update now succeeds in the folder where three attempts failed, so what they left
  // behind must not get in the way, and no .part file may remain.
  f.serve(Route{200, new_aff}, Route{200, new_dic});
  ASSERT_TRUE(download_dictionary(f.recorder.sink(), f.data, update, f.source));
  EXPECT_EQ(read_file(f.data / "de/de_DE.aff"), new_aff);
  EXPECT_EQ(read_file(f.data / "de/de_DE.dic"), new_dic);
  EXPECT_FALSE(fs::exists(f.data / "de/de_DE.aff.part"));
  EXPECT_FALSE(fs::exists(f.data / "de/de_DE.dic.part"));
}

TEST(DictionaryDownload, NoServerIsADownloadFailureAndFileUrlsNeedTheMirror) {
  DownloadFixture f;
  // Nothing is expected to listen on this port, so the connection itself fails. Not even a
  // progress event for 0 bytes may be sent then.
  f.source.base = "http://127.0.0.1:1";
  auto done = download_dictionary(f.recorder.sink(), f.data, f.entry, f.source);
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().kind, SpellcheckError::Kind::download_failed);
  EXPECT_TRUE(f.recorder.payloads().empty());

  // A file:// mirror: refused unless the source allows it.
  TempDir mirror;
  // The mirror repeats the server's folder layout, because the same path is appended to the base
  // whatever its scheme.
  util_io::testing::write_file(mirror / "elastic/hunspell/master/dicts/de_DE/de_DE.aff", f.aff);
  util_io::testing::write_file(mirror / "elastic/hunspell/master/dicts/de_DE/de_DE.dic", f.dic);
  f.source.base = "file://" + mirror.path().string();
  EXPECT_FALSE(download_dictionary(f.recorder.sink(), f.data, f.entry, f.source));
  f.source.allow_file = true;
  EXPECT_TRUE(download_dictionary(f.recorder.sink(), f.data, f.entry, f.source));
  EXPECT_EQ(read_file(f.data / "de/de_DE.dic"), f.dic);
}

TEST(DictionaryDownload, OneInstallationPerFolderAtATime) {
  TempDir dir;
  // The claim lasts as long as the returned object, so first blocks the folder until its reset
  // below.
  auto first = InstallClaim::take(dir / "de");
  ASSERT_TRUE(first);
  EXPECT_FALSE(InstallClaim::take(dir / "de"));
  // Another spelling of the same folder must meet the same claim, even though x does not exist.
  EXPECT_FALSE(InstallClaim::take(dir / "x/../de"));
  EXPECT_TRUE(InstallClaim::take(dir / "fr"));
  first.reset();
  EXPECT_TRUE(InstallClaim::take(dir / "de"));
  // The base ends in a slash here, and the URL must still have a single one before "elastic".
  EXPECT_EQ(dictionary_file_url({"http://h/", false}, "de_DE", "de_DE.aff"),
            "http://h/elastic/hunspell/master/dicts/de_DE/de_DE.aff");
}

}  // namespace
}  // namespace velmora::spelling
