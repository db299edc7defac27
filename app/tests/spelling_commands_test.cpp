// The spelling commands through the dispatcher: Debian's dictionaries as the built-in ones, a
// project's word list, the catalogue, and dictionaries installed from a loopback server.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "../../packages/language-pack/tests/loopback_server.hpp"
#include "test_app.hpp"
#include "velmora/app/configure_services.hpp"
#include "velmora/language-pack/download.hpp"
#include "velmora/thesaurus/thesaurus.hpp"
#include "velmora/util-io/testing/temp_dir.hpp"

namespace velmora::app {
namespace {

namespace fs = std::filesystem;
namespace lp = language_pack;
using testing::TestApp;
using util_io::testing::read_file;
using util_io::testing::write_file;

// The tests need the en_US and es_ES files in this folder. Linking to a missing file raises no
// error, so without them the constructor passes and the spelling checks fail.
const fs::path kDebian = "/usr/share/hunspell";

// The resource folder as the build stages it: the two built-in dictionaries linked to Debian's
// files, and a catalogue.
struct SpellApp : TestApp {
  lp::testing::LoopbackServer server;
  // These texts are both what the server sends and what the catalogue's checksums are computed
  // from. In the .dic text, the first line is the number of words.
  std::string de_aff = "SET UTF-8\nTRY a\n", de_dic = "2\nHaus\nHund\n";
  fs::path res = data_dir() / "resources";

  explicit SpellApp(bool with_catalogue = true) {
    fs::create_directories(res / "dictionaries/en");
    fs::create_directories(res / "dictionaries/es");
    fs::create_symlink(kDebian / "en_US.aff", res / "dictionaries/en/en_US.aff");
    fs::create_symlink(kDebian / "en_US.dic", res / "dictionaries/en/en_US.dic");
    // The built-in Spanish files go by the name es_ANY, unlike the es_ES files they point to.
    fs::create_symlink(kDebian / "es_ES.aff", res / "dictionaries/es/es_ANY.aff");
    fs::create_symlink(kDebian / "es_ES.dic", res / "dictionaries/es/es_ANY.dic");
    if (with_catalogue) {
      // The checksums belong to the texts served below, so a download passes verification unless a
      // test replaces a route. Progress totals are the sizes of the served files, 16 and 12 bytes,
      // not the sizeBytes given here.
      const std::string entry = R"({"code":"de","name":"German","aff":"de_DE.aff","dic":"de_DE.dic","license":"GPL",)"
                                R"("version":"2","upstreamDir":"de_DE","affSha256":")" +
                                lp::sha256_hex(de_aff) + R"(","dicSha256":")" + lp::sha256_hex(de_dic) +
                                R"(","sizeBytes":30})";
      // Version 9 differs from the built-in "bundled-en-1.0", so English reports an update.
      // Spanish has no entry and reports none.
      const std::string en = R"({"code":"en","name":"English US","aff":"en_US.aff","dic":"en_US.dic","license":"LGPL",)"
                             R"("version":"9","upstreamDir":"en_US","affSha256":")" +
                             std::string(64, '0') + R"(","dicSha256":")" + std::string(64, '0') + R"(","sizeBytes":1})";
      write_file(res / "dictionary-catalog/catalog.json", "[" + entry + "," + en + "]");
    }
    // The path is a fixed prefix followed by the entry's upstreamDir and file name; changing
    // either in the catalogue means changing the route too.
    server.route("/elastic/hunspell/master/dicts/de_DE/de_DE.aff", lp::testing::Route{200, de_aff});
    server.route("/elastic/hunspell/master/dicts/de_DE/de_DE.dic", lp::testing::Route{200, de_dic});
    ::setenv("VELMORA_DOWNLOAD_SPELLCHECK_DICTIONARIES_URL", server.url("").c_str(), 1);
    // Comes last, so that the resource folder, the catalogue and the download address are in place
    // for whatever the services read.
    configure_services(app);
  }

  // Sends an explicit null when no cross-check is given, which the command treats like false.
  Json check(const std::string& text, const std::string& lang, Json crosscheck = nullptr) {
    Reply r = call("check_text", Json{{"text", text}, {"lang", lang}, {"thesaurusCrosscheck", crosscheck}});
    EXPECT_TRUE(r.ok) << r.value.dump();
    return r.value;
  }
  // Expects the command to fail and returns the message of an error object. Any other reply is
  // returned as JSON text, so a plain string would keep its quotes.
  std::string error_of(const std::string& name, Json args) {
    Reply r = call(name, std::move(args));
    EXPECT_FALSE(r.ok) << name;
    return r.value.is_object() ? r.value.value("message", r.value.dump()) : r.value.dump();
  }
  // Copies the payloads received so far, in order. An installation goes on in the background, so
  // two calls in a row can give different results.
  std::vector<Json> progress(const std::string& code) const {
    std::vector<Json> out;
    for (auto& e : events->events()) {
      if (e.name == "dictionary_progress_" + code) out.push_back(e.payload);
    }
    return out;
  }
  // Waits until count "installed" events have arrived since the application was made. One
  // installation sends two, and earlier ones are not cleared, so a second run has to wait for
  // four. An error ends the wait at once and leaves the caller's own checks to report it. The
  // function returns void because FAIL requires that.
  void wait_for_installed(const std::string& code, std::size_t count = 2) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      std::size_t installed = 0;
      for (const auto& p : progress(code)) {
        if (p["kind"] == "installed") ++installed;
        if (p["kind"] == "error") return;
      }
      if (installed >= count) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    FAIL() << "the installation did not end";
  }
};

TEST(SpellingCommands, ChecksAndSuggestsWithTheBuiltInDictionaries) {
  SpellApp t;
  // The end is exclusive: "Hello " takes positions 0 to 5 and the five letters of "wrold" run from
  // 6 up to 11.
  EXPECT_EQ(t.check("Hello wrold", "en"), (Json{{{"start", 6}, {"end", 11}, {"word", "wrold"}}}));
  EXPECT_EQ(t.check("", "en"), Json::array());
  // Positions count code points: the emoji is one, the decomposed "ï" is composed first.
  EXPECT_EQ(t.check("\U0001F600 nai\u0308ve wrold", "en"),
            (Json{{{"start", 2}, {"end", 7}, {"word", "na\u00efve"}}, {{"start", 8}, {"end", 13}, {"word", "wrold"}}}));
  // "niño" and "cantó" are accepted and their accented letters count as one position each, so
  // "cancion" starts at 18; counted in UTF-8 bytes it would start at 20.
  EXPECT_EQ(t.check("El niño cantó una cancion", "es"), (Json{{{"start", 18}, {"end", 25}, {"word", "cancion"}}}));
  // Typographic apostrophes, as a word processor writes them, are part of the word.
  EXPECT_EQ(t.check("I couldn\u2019t say it\u2019s \u2018fine\u2019, I\u2019ve O\u2019Brien\u2019s dogs\u2019 bones", "en"),
            Json::array());
  // The apostrophe counts as one of eight positions, 3 up to 11, and the full stop stays outside
  // the word.
  EXPECT_EQ(t.check("We cuoldn\u2019t.", "en"), (Json{{{"start", 3}, {"end", 11}, {"word", "cuoldn\u2019t"}}}));
  Reply s = t.call("suggest", Json{{"word", "wrold"}, {"lang", "en"}});
  ASSERT_TRUE(s.ok);
  // The order and number of suggestions are up to the dictionary, so only the presence of "world"
  // is checked.
  EXPECT_NE(std::find(s.value.begin(), s.value.end(), Json("world")), s.value.end());
  // The dictionary is looked up even for an empty text: "" is an empty result in English but an
  // error in a language that is not installed.
  EXPECT_EQ(t.error_of("check_text", Json{{"text", ""}, {"lang", "fr"}}), "Dictionary not found for language 'fr'");
  EXPECT_EQ(t.error_of("suggest", Json{{"word", "x"}, {"lang", "../es"}}), "Dictionary not found for language '../es'");
  // Cross-check asked for with no thesaurus installed: nothing removed.
  EXPECT_EQ(t.check("wrold", "en", true).size(), 1u);
}

TEST(SpellingCommands, TheProjectWordListIsAcceptedAndWrittenInByteOrder) {
  SpellApp t;
  // Without a project, adding a word fails because there is no file to write it to, while listing
  // the words simply gives an empty array.
  EXPECT_EQ(t.error_of("add_to_dictionary", Json{{"word", "Zorvath"}}), "I/O error: No project open");
  EXPECT_EQ(t.call("list_dictionary").value, Json::array());
  const fs::path root = t.dir / "Novels" / "Keep.velmora";
  ASSERT_TRUE(t.call("create_project_cmd", Json{{"path", root.string()}, {"name", "Keep"}}).ok);
  ASSERT_TRUE(t.call("open_project_cmd", Json{{"path", root.string()}}).ok);

  // Type a misspelt word, see it reported, add it, see it go and the file hold it.
  EXPECT_EQ(t.check("The zorvath gleamed", "en"), (Json{{{"start", 4}, {"end", 11}, {"word", "zorvath"}}}));
  // Added out of order on purpose. In byte order capitals come before small letters, so the file
  // must read Alpha, Zephyrine, beta, zorvath.
  for (const char* word : {"zorvath", "Zephyrine", "beta", "Alpha"}) {
    ASSERT_TRUE(t.call("add_to_dictionary", Json{{"word", word}}).ok);
  }
  // The stored word is in lower case, so "ZORVATH" and "Zorvath" match through their lower-cased
  // form.
  EXPECT_EQ(t.check("The zorvath gleamed; ZORVATH, Zorvath", "en"), Json::array());
  EXPECT_EQ(read_file(root / ".velmora/custom-dictionary.dic"), "Alpha\nZephyrine\nbeta\nzorvath\n");
  EXPECT_EQ(t.call("list_dictionary").value, (Json{"Alpha", "Zephyrine", "beta", "zorvath"}));
  // Only the exact or lower-cased form matches: "zephyrine" is not "Zephyrine".
  EXPECT_EQ(t.check("zephyrine", "en").size(), 1u);

  // The list comes back at the next open, trimmed and without CR.
  write_file(root / ".velmora/custom-dictionary.dic", "  Zephyr \r\n\r\nQuill\r\n");
  // Opening the project again is what rereads the file. The blank line is dropped and the words
  // come back sorted, Quill before Zephyr.
  ASSERT_TRUE(t.call("open_project_cmd", Json{{"path", root.string()}}).ok);
  EXPECT_EQ(t.call("list_dictionary").value, (Json{"Quill", "Zephyr"}));

  // Unicode white space is trimmed; a file that is not UTF-8 loads empty and is replaced.
  write_file(root / ".velmora/custom-dictionary.dic", "\u00a0Ana\u2003\n");
  ASSERT_TRUE(t.call("open_project_cmd", Json{{"path", root.string()}}).ok);
  EXPECT_EQ(t.call("list_dictionary").value, (Json{"Ana"}));
  write_file(root / ".velmora/custom-dictionary.dic", "Ana\n\xff\xfe\n");
  ASSERT_TRUE(t.call("open_project_cmd", Json{{"path", root.string()}}).ok);
  // The bad bytes on the second line cost the whole list, including the valid "Ana" before them.
  EXPECT_EQ(t.call("list_dictionary").value, Json::array());
  ASSERT_TRUE(t.call("add_to_dictionary", Json{{"word", "Bo"}}).ok);
  EXPECT_EQ(read_file(root / ".velmora/custom-dictionary.dic"), "Bo\n");
}

TEST(SpellingCommands, CatalogueRowsAndLanguages) {
  SpellApp t;
  auto langs = t.call("available_languages").value;
  // Only languages that can be used now are listed. German is in the catalogue but not installed,
  // so it is absent until it has been downloaded.
  ASSERT_EQ(langs.size(), 2u);
  EXPECT_EQ(langs[0], (Json{{"code", "en"}, {"label", "English"}, {"bundled", true}, {"downloaded", false},
                            {"version", "bundled-en-1.0"}, {"updateAvailable", true}}));
  EXPECT_EQ(langs[1]["updateAvailable"], false);
  auto rows = t.call("spellcheck_catalog").value;
  // Two rows come from the catalogue. The third is the built-in Spanish, which the catalogue
  // lacks, so its license is empty and its size zero.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], (Json{{"code", "de"}, {"name", "German"}, {"license", "GPL"}, {"version", "2"}, {"sizeBytes", 30},
                           {"installed", false}, {"downloaded", false}, {"bundled", false}, {"updateAvailable", false},
                           {"installedVersion", nullptr}}));
  EXPECT_EQ(rows[1]["bundled"], true);
  EXPECT_EQ(rows[1]["updateAvailable"], true);
  EXPECT_EQ(rows[2], (Json{{"code", "es"}, {"name", "Spanish"}, {"license", ""}, {"version", "bundled-es-1.0"},
                           {"sizeBytes", 0}, {"installed", true}, {"downloaded", false}, {"bundled", true},
                           {"updateAvailable", false}, {"installedVersion", "bundled-es-1.0"}}));
  EXPECT_EQ(t.call("spellcheck_dictionary_status", Json{{"code", "en"}}).value,
            (Json{{"code", "en"}, {"installedVersion", "bundled-en-1.0"}, {"source", "bundled"}, {"updateAvailable", true}}));
  // A language that is known but not installed has a null status; this is not an error.
  EXPECT_EQ(t.call("spellcheck_dictionary_status", Json{{"code", "de"}}).value, Json(nullptr));
}

TEST(SpellingCommands, InstallUpdateAndDeleteThroughTheLoopbackServer) {
  SpellApp t;
  EXPECT_EQ(t.error_of("check_text", Json{{"text", "Haus"}, {"lang", "de"}}), "Dictionary not found for language 'de'");
  Reply unknown = t.call("spellcheck_install_dictionary", Json{{"code", "xx"}});
  EXPECT_EQ(unknown.value["kind"], "invalid_input");
  EXPECT_EQ(unknown.value["message"], "unknown dictionary code: xx");
  // An unknown code is refused in the reply itself, before any progress event is sent.
  EXPECT_TRUE(t.progress("xx").empty());

  // The null reply only says that the work has started; its outcome arrives through the progress
  // events.
  ASSERT_EQ(t.call("spellcheck_install_dictionary", Json{{"code", "de"}}).value, Json(nullptr));
  t.wait_for_installed("de");
  const auto aff = t.de_aff.size(), dic = t.de_dic.size();
  // Each file gives three events: the start, the full size and the verification. Two "installed"
  // events follow, which makes eight. The list is compared whole, so a change in the number or
  // order of events shows up here.
  EXPECT_EQ(t.progress("de"),
            (std::vector<Json>{{{"kind", "downloading"}, {"downloaded", 0}, {"total", aff}},
                               {{"kind", "downloading"}, {"downloaded", aff}, {"total", aff}},
                               {{"kind", "verifying"}},
                               {{"kind", "downloading"}, {"downloaded", 0}, {"total", dic}},
                               {{"kind", "downloading"}, {"downloaded", dic}, {"total", dic}},
                               {{"kind", "verifying"}},
                               {{"kind", "installed"}},
                               {{"kind", "installed"}}}));
  const fs::path folder = t.data_dir() / "dictionaries/de";
  EXPECT_EQ(read_file(folder / "de_DE.dic"), t.de_dic);
  EXPECT_TRUE(fs::exists(folder / "meta.json"));
  // The downloaded dictionary is in use without a restart. "Haus " and "Hund " fill positions 0 to
  // 9, so "Katze" runs from 10 up to 15.
  EXPECT_EQ(t.check("Haus Hund Katze", "de"), (Json{{{"start", 10}, {"end", 15}, {"word", "Katze"}}}));
  EXPECT_EQ(t.call("spellcheck_dictionary_status", Json{{"code", "de"}}).value["source"], "downloaded");
  // German now comes first in the list, ahead of the two built-in languages.
  EXPECT_EQ(t.call("available_languages").value[0]["label"], "German");

  // An update of the same version downloads again and ends with two more "installed".
  ASSERT_EQ(t.call("spellcheck_update_dictionary", Json{{"code", "de"}}).value, Json(nullptr));
  t.wait_for_installed("de", 4);
  EXPECT_EQ(t.progress("de").size(), 16u);

  // Deleting: refused paths first, then the folder itself; a never-downloaded code is a no-op.
  for (std::string code : {"", ".", "..", "../dictionaries", "/tmp", "de/..", "de/../de"}) {
    // Some of these would resolve to real folders: "." to the one that holds all dictionaries,
    // "de/../de" to the one just installed. The check after the loop shows that the refusal came
    // before any deletion.
    EXPECT_EQ(t.error_of("spellcheck_delete_dictionary", Json{{"code", code}}),
              "Dictionary not found for language '" + code + "'")
        << code;
  }
  EXPECT_TRUE(fs::exists(folder / "de_DE.aff"));
  EXPECT_EQ(t.call("spellcheck_delete_dictionary", Json{{"code", "fr"}}).value, Json(nullptr));
  EXPECT_EQ(t.call("spellcheck_delete_dictionary", Json{{"code", "de"}}).value, Json(nullptr));
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_TRUE(fs::exists(t.data_dir() / "dictionaries"));
  // German was used for a check earlier in this test, so this also shows that a loaded dictionary
  // does not outlive its folder.
  EXPECT_EQ(t.error_of("check_text", Json{{"text", "Haus"}, {"lang", "de"}}), "Dictionary not found for language 'de'");
}

TEST(SpellingCommands, ADownloadedEnglishReplacesTheBuiltInUntilDeleted) {
  SpellApp t;
  // An "en" folder with a marker of its own: "wrold" is a word there.
  const fs::path folder = t.data_dir() / "dictionaries/en";
  // Written by hand after the services were configured and without a download, so the folder must
  // be noticed when the language is first used.
  write_file(folder / "own.aff", "SET UTF-8\n");
  write_file(folder / "own.dic", "1\nwrold\n");
  // This file names the pair to load, which is why own.aff and own.dic are found although the
  // built-in files are called en_US.
  write_file(folder / "meta.json", R"({"version":"9","aff":"own.aff","dic":"own.dic","aff_sha256":"","dic_sha256":""})");
  EXPECT_EQ(t.check("wrold", "en"), Json::array());
  EXPECT_EQ(t.call("available_languages").value[0]["downloaded"], true);
  // Removes only the copy in the data folder; the built-in files in the resource folder stay.
  EXPECT_EQ(t.call("spellcheck_delete_dictionary", Json{{"code", "en"}}).value, Json(nullptr));
  EXPECT_EQ(t.check("wrold", "en").size(), 1u);  // the built-in dictionary again
}

TEST(SpellingCommands, AFailedDownloadEndsInOneError) {
  SpellApp t;
  // Replaces the route set by the constructor. The catalogue still holds the checksum of the
  // original text, so the verification must fail.
  t.server.route("/elastic/hunspell/master/dicts/de_DE/de_DE.aff", lp::testing::Route{200, "tampered"});
  // Starting succeeds even though the download is going to fail; the failure appears only as an
  // event.
  ASSERT_TRUE(t.call("spellcheck_install_dictionary", Json{{"code", "de"}}).ok);
  // Waits for an error to be the latest event. The test for an empty list comes first because
  // back() on an empty vector is undefined; events only accumulate, so the later copy cannot be
  // empty again.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline &&
         (t.progress("de").empty() || t.progress("de").back()["kind"] != "error")) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  auto events = t.progress("de");
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back(), (Json{{"kind", "error"},
                                 {"message", "Checksum mismatch: expected " + lp::sha256_hex(t.de_aff) + ", got " +
                                                 lp::sha256_hex("tampered")}}));
  // Neither a partial file nor a meta.json may stay behind, as the latter is what describes an
  // installed dictionary.
  EXPECT_FALSE(fs::exists(t.data_dir() / "dictionaries/de/de_DE.aff.part"));
  EXPECT_FALSE(fs::exists(t.data_dir() / "dictionaries/de/meta.json"));
}

TEST(SpellingCommands, TheThesaurusCrossCheckRemovesWordsItKnowsWhenReady) {
  SpellApp t;
  auto engine = t.app->state<ThesaurusEnState>().engine;
  fs::path db;
  {
    // Locks the engine just long enough to read its configuration and make the folder for the
    // database. The lock ends with this block, before the commands below use the same engine.
    auto held = engine->lock_ignoring_poison();
    fs::create_directories(held->config.data_dir);
    db = thesaurus::thesaurus_db_path(held->config);
  }
  // The headword has a capital and the text below does not, so the test also covers matching
  // without regard to case.
  ASSERT_TRUE(thesaurus::build_thesaurus_db(db, {{"Grumbleweed", {{"noun", std::nullopt, {"weed"}, {}}}}}));
  const std::string text = "grumbleweed wrold grumbleweed";
  // The database file already exists here, but the cross-check goes by the engine's status.
  EXPECT_EQ(t.check(text, "en", true).size(), 3u);  // not ready yet: nothing removed
  lp::set_pack_status(*engine, lp::EngineStatus::ready());
  // Both occurrences of the known word go, and "wrold" keeps its position in the full text: 11
  // letters and a space put it at 12.
  EXPECT_EQ(t.check(text, "en", true), (Json{{{"start", 12}, {"end", 17}, {"word", "wrold"}}}));
  EXPECT_EQ(t.check(text, "en", false).size(), 3u);
  EXPECT_EQ(t.check(text, "en").size(), 3u);
  fs::remove(db);  // a failing query leaves the Hunspell answer
  EXPECT_EQ(t.check(text, "en", true).size(), 3u);
}

}  // namespace
}  // namespace velmora::app
