/*
 * Compresses small word lists in memory and runs them through the thesaurus reader, then through a
 * full pack install and its lookups. The reader gets the bytes directly, while the fixture serves
 * them from its test server, provisions an engine with them and queries the result. One sample
 * list feeds both paths, so what parsing keeps can be compared with what lookups return.
 */
#include <gtest/gtest.h>

#include <archive.h>

#include "road_fixture.hpp"
#include "velmora/thesaurus/thesaurus.hpp"

namespace velmora::thesaurus {
namespace {

namespace fs = std::filesystem;
namespace lp = language_pack;
using lp::testing::Route;
using Strings = std::vector<std::string>;

// The raw format writes the bytes of one entry with no container around them. The output is sized
// to 1 MiB up front because libarchive writes straight into that memory; closing flushes the rest,
// so the size in used is final only after it.
std::string gzip(const std::string& text) {
  std::string out(1 << 20, '\0');
  size_t used = 0;
  archive* a = archive_write_new();
  archive_write_add_filter_gzip(a);
  archive_write_set_format_raw(a);
  archive_write_open_memory(a, out.data(), out.size(), &used);
  archive_entry* entry = archive_entry_new();
  archive_entry_set_filetype(entry, AE_IFREG);
  archive_entry_set_pathname(entry, "data");
  archive_write_header(a, entry);
  archive_write_data(a, text.data(), text.size());
  archive_entry_free(entry);
  archive_write_close(a);
  archive_write_free(a);
  out.resize(used);
  return out;
}

// Four entries on five lines: an object ended by CRLF, a line of spaces, the array form (word,
// then senses as part of speech, definition, synonyms, antonyms), an object with an unknown key,
// and a word without senses or a final line end.
const std::string kLines =
    R"({"word":"happy","senses":[{"pos":"adj","definition":"feeling joy","synonyms":["glad","Happy","happy","glad"],"antonyms":["sad"]},)"
    R"({"synonyms":["content"]}]})"
    "\r\n   \n"
    R"(["fast",[["adj",null,["quick","fast",""],["slow"]]]])"
    "\n"
    R"({"word":"árbol","extra":1,"senses":[{"definition":"a tree"}]})"
    "\n"
    R"({"word":"dawn"})";

TEST(ThesaurusJsonl, LinesReadAsEntriesAndABadLineNamesItsNumber) {
  auto entries = read_thesaurus_jsonl(gzip(kLines));
  ASSERT_TRUE(entries) << entries.error().text;
  ASSERT_EQ(entries->size(), 4u);
  EXPECT_EQ((*entries)[1].word, "fast");
  // Parsing keeps the headword and the empty string; a lookup of the same entry in the installed
  // pack gives only "quick".
  EXPECT_EQ((*entries)[1].senses[0].synonyms, (Strings{"quick", "fast", ""}));
  EXPECT_EQ((*entries)[3].senses.size(), 0u);

  auto bad = read_thesaurus_jsonl(gzip("{\"word\":\"a\"}\n\n{\"senses\":[]}\n"));
  ASSERT_FALSE(bad);
  // With position 0, rfind returns 0 only if the text starts with the prefix; the detail after it
  // is left open.
  EXPECT_EQ(bad.error().text.rfind("JSON parse error on line 3: missing field `word`", 0), 0u) << bad.error().text;
  EXPECT_EQ(read_thesaurus_jsonl("plain text").error().text.rfind("I/O error: ", 0), 0u);
}

class ThesaurusPack : public lp::testing::RoadTest {
 protected:
  // The route must exist before provisioning fetches it. pack_spec stays set so that a test can
  // provision the same engine again.
  ThesaurusHandle install(const std::string& source, const std::string& digest) {
    server.route("/en_dict.jsonl.gz", Route{200, source});
    auto engine = new_thesaurus({dir.path() / "thesaurus" / "en", "en", server.url("/en_dict.jsonl.gz"), digest});
    pack_spec = thesaurus_spec(std::chrono::milliseconds(1000));
    provision(engine);
    return engine;
  }
};

TEST_F(ThesaurusPack, BuiltPackAnswersSensesDisplayWordAndExclusions) {
  const std::string source = gzip(kLines);
  auto engine = install(source, lp::sha256_hex(source));
  auto payloads = recorder.payloads();
  ASSERT_GE(payloads.size(), 3u);
  EXPECT_EQ(payloads[payloads.size() - 1], R"({"kind":"ready"})");
  EXPECT_EQ(payloads[payloads.size() - 2], R"({"kind":"ready"})");
  EXPECT_FALSE(fs::exists(dir.path() / "thesaurus/en/en.jsonl.gz.part"));
  EXPECT_EQ(lp::testing::slurp(dir.path() / "thesaurus/en/en.version.json"),
            "{\n  \"lang\": \"en\",\n  \"source_sha256\": \"" + lp::sha256_hex(source) + "\",\n  \"schema_version\": 2\n}");

  auto happy = thesaurus_lookup_db(*engine, "Happy");
  ASSERT_TRUE(happy) << happy.error().text;
  EXPECT_EQ(happy->word, "happy");
  ASSERT_EQ(happy->senses.size(), 2u);
  EXPECT_EQ(happy->senses[0].pos, "adj");
  EXPECT_EQ(happy->senses[0].definition, "feeling joy");
  // The headword itself is never stored; "Happy" is excluded only when it is the word as sent.
  EXPECT_EQ(happy->senses[0].synonyms, Strings{"glad"});
  // Of "glad", "Happy", "happy", "glad", the repeat and the headword are gone; "Happy" stays
  // because its case differs from the word sent.
  EXPECT_EQ(thesaurus_lookup_db(*engine, "happy")->senses[0].synonyms, (Strings{"glad", "Happy"}));
  EXPECT_EQ(happy->senses[0].antonyms, Strings{"sad"});
  EXPECT_EQ(happy->senses[1].pos, std::nullopt);
  EXPECT_EQ(happy->senses[1].synonyms, Strings{"content"});

  auto fast = thesaurus_lookup_db(*engine, "fast");
  EXPECT_EQ(fast->senses[0].synonyms, Strings{"quick"});
  EXPECT_EQ(fast->senses[0].antonyms, Strings{"slow"});
  // NOCASE folds only ASCII: "Árbol" does not find "árbol".
  EXPECT_EQ(thesaurus_lookup_db(*engine, "Árbol")->senses.size(), 0u);
  EXPECT_EQ(thesaurus_lookup_db(*engine, "árbol")->senses[0].definition, "a tree");
  // Answers follow the order asked: "HAPPY" matches despite its case, "dawn" has no senses, and
  // "glad" occurs only as a synonym.
  EXPECT_EQ(*thesaurus_known_words(*engine, {"HAPPY", "dawn", "glad", "árbol"}),
            (std::vector<bool>{true, false, false, true}));

  // An install of the current pack downloads nothing.
  lp::testing::RecordingSink again;
  const int served = server.requests();
  lp::provision_pack(pack_spec, again.sink(), std::move(*lp::claim_provision(pack_spec, engine)));
  EXPECT_EQ(again.payloads(), Strings{R"({"kind":"ready"})"});
  EXPECT_EQ(server.requests(), served);

  // A database deleted behind the engine's back is an error, and is not recreated.
  fs::remove(dir.path() / "thesaurus/en/en.db");
  auto gone = thesaurus_lookup_db(*engine, "happy");
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().text.rfind("SQLite error: ", 0), 0u);
  EXPECT_FALSE(fs::exists(dir.path() / "thesaurus/en/en.db"));
}

TEST_F(ThesaurusPack, FailuresUseTheThesaurusTexts) {
  const std::string source = gzip(kLines);
  auto engine = install(source, std::string(64, 'c'));
  const std::string expected = "SHA-256 mismatch: expected " + std::string(64, 'c') + ", got " + lp::sha256_hex(source);
  EXPECT_EQ(lp::pack_status(*engine)->message, expected);
  auto payloads = recorder.payloads();
  EXPECT_EQ(payloads.back(), R"({"kind":"error","message":")" + expected + "\"}");
  EXPECT_EQ(payloads[payloads.size() - 2].find("error"), std::string::npos);  // emitted once
  EXPECT_EQ(thesaurus_lookup_db(*engine, "happy")->senses.size(), 0u);       // not ready: no database

  const std::string broken = gzip("{\"word\":\"a\"}\n{\"word\":1}\n");
  // The digest fits this time, so the install gets as far as parsing and fails on the number given
  // as word.
  auto bad = install(broken, lp::sha256_hex(broken));
  EXPECT_EQ(lp::pack_status(*bad)->message.rfind("JSON parse error on line 2: ", 0), 0u);
  EXPECT_FALSE(fs::exists(dir.path() / "thesaurus/en/en.version.json"));

  auto nowhere = new_thesaurus({dir.path() / "n", "en", "http://127.0.0.1:1/x", std::string(64, 'c')});
  provision(nowhere);
  EXPECT_EQ(lp::pack_status(*nowhere)->message.rfind("download failed: ", 0), 0u);
}

}  // namespace
}  // namespace velmora::thesaurus
