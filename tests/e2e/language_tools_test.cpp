// The language packs and the thesaurus in the real application: the English thesaurus pack,
// built from Debian's WordNet by the pack builder and offered through a file:// source, is
// installed from the Language tools settings through the real download road; the thesaurus
// panel then looks up the selected word and puts a synonym in its place, and offers the
// lemmatiser (not installed) for a word it only knows in its dictionary form.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "driving.hpp"

namespace velmora::e2e {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Runs the pack builder; answers the first word of its report, the pack's SHA-256.
std::string build_pack(const fs::path& out) {
  const std::string command = std::string("'") + PACK_BUILDER + "' thesaurus-wordnet /usr/share/wordnet '" + out.string() + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return {};
  char line[512] = {};
  std::string report = std::fgets(line, sizeof line, pipe) ? line : "";
  if (::pclose(pipe) != 0) return {};
  std::istringstream words(report);
  std::string sha;
  words >> sha;
  return sha.size() == 64 ? sha : std::string();
}

class LanguageTools : public Driving {
 protected:
  static inline std::unique_ptr<AppSession> app;
  static inline fs::path packs;
  static void SetUpTestSuite() {
    packs = fs::temp_directory_path() / ("velmora-e2e-packs-" + std::to_string(::getpid()));
    fs::create_directories(packs);
    const fs::path pack = packs / "en_dict.jsonl.gz";
    const std::string sha = build_pack(pack);
    ASSERT_FALSE(sha.empty()) << "the pack builder failed";
    ::setenv("VELMORA_DOWNLOAD_THESAURUS_EN_URL", ("file://" + pack.string()).c_str(), 1);
    ::setenv("VELMORA_DOWNLOAD_THESAURUS_EN_SHA256", sha.c_str(), 1);
    app = AppSession::start(VELMORA_PATH);
  }
  static void TearDownTestSuite() {
    app.reset();
    std::error_code ignored;
    fs::remove_all(packs, ignored);
  }
  WebDriver& driver() override { return *app->driver; }

  Json state_of(const std::string& pack) {
    return driver().execute("const r = document.querySelector(`[data-pack=${arguments[0]}]`); return r ? r.dataset.state : null;", {pack});
  }
};

TEST_F(LanguageTools, InstallsTheThesaurusAndPutsASynonymInPlace) {
  // Every status is asked at start: the rows know their state without any event.
  click("#open-settings");  // the settings place holds the language tools and the thesaurus
  click("#open-language-tools");
  ASSERT_EQ(wait_for("const r = document.querySelector('[data-pack=thesaurus_status_en]'); return r && r.dataset.state;"), "not_installed");
  EXPECT_EQ(state_of("lemmatization_status_en"), "not_installed");
  EXPECT_EQ(driver().execute("return !!document.querySelector('[data-pack=thesaurus_status_en] .pack-remove');"), false);

  click("[data-pack=thesaurus_status_en] .pack-install");
  Json ended = wait_for("const r = document.querySelector('[data-pack=thesaurus_status_en]');"
                        "return r.dataset.state === 'ready' || r.dataset.state === 'error' ? r.dataset.state : null;", 60s);
  ASSERT_EQ(ended, "ready") << driver().execute("return document.querySelector('[data-pack=thesaurus_status_en]').textContent;").dump();
  // The thesaurus has no uninstall command, so its ready row offers none.
  EXPECT_EQ(driver().execute("return !!document.querySelector('[data-pack=thesaurus_status_en] button');"), false);
  click("#language-tools-close");

  ASSERT_TRUE(create_project("Thesaurus Road"));
  ASSERT_FALSE(open_new_document().empty());
  type(".cm-content", "She was happy that day.");
  ASSERT_EQ(editor_text(), "She was happy that day.");

  // The cursor inside "happy", no selection: the word at the cursor is looked up.
  driver().execute("const v = document.querySelector('.editor-host').editorView; v.dispatch({selection: {anchor: 10}});");
  click("#open-settings");
  click("#open-thesaurus");
  Json synonym = wait_for("const b = document.querySelector('#thesaurus .thesaurus-synonyms button'); return b ? b.textContent : null;");
  ASSERT_TRUE(synonym.is_string()) << "no synonym for happy";
  EXPECT_EQ(driver().execute("return document.getElementById('thesaurus-word').value;"), "happy");
  click("#thesaurus .thesaurus-synonyms button");
  EXPECT_EQ(editor_text(), "She was " + synonym.get<std::string>() + " that day.");

  // A form the thesaurus lacks, with no lemmatiser installed: the panel offers to install it.
  driver().execute("const i = document.getElementById('thesaurus-word'); i.value = ''; i.dispatchEvent(new Event('input'));");
  type("#thesaurus-word", "happier");
  click("#thesaurus-look-up");
  EXPECT_TRUE(wait_for("return !!document.getElementById('thesaurus-lemma-hint') && !!document.getElementById('thesaurus-install-lemmatiser');") == true);
  EXPECT_TRUE(wait_for("return !!document.getElementById('thesaurus-none');") == true);
}

}  // namespace
}  // namespace velmora::e2e
