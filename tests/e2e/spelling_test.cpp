// Spelling in the real application: a misspelt word typed into a document is underlined; "Add to
// project dictionary" from its context menu takes the underline away and writes the word into
// the project's .velmora/custom-dictionary.dic.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "driving.hpp"

namespace velmora::e2e {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class Spelling : public Driving {
 protected:
  static inline std::unique_ptr<AppSession> app;
  static inline fs::path mirror;
  static void SetUpTestSuite() {
    // Debian's German dictionary served from a file:// mirror laid out as the repository is.
    mirror = fs::temp_directory_path() / ("velmora-e2e-mirror-" + std::to_string(::getpid()));
    const fs::path folder = mirror / "elastic/hunspell/master/dicts/de_DE";
    fs::create_directories(folder);
    for (const char* ext : {".aff", ".dic"}) {
      fs::create_symlink(fs::canonical(std::string("/usr/share/hunspell/de_DE") + ext), folder / (std::string("de_DE") + ext));
    }
    ::setenv("VELMORA_DOWNLOAD_SPELLCHECK_DICTIONARIES_URL", ("file://" + mirror.string()).c_str(), 1);
    app = AppSession::start(VELMORA_PATH);
  }
  static void TearDownTestSuite() {
    app.reset();
    std::error_code ignored;
    fs::remove_all(mirror, ignored);
  }
  WebDriver& driver() override { return *app->driver; }
};

TEST_F(Spelling, AMisspeltWordIsUnderlinedUntilAddedToTheProjectDictionary) {
  ASSERT_TRUE(create_project("Glass Harbour"));
  ASSERT_FALSE(open_new_document().empty());
  type(".cm-content", "The zorvath gleamed in the harbor.");
  EXPECT_EQ(wait_for("const u = [...document.querySelectorAll('.cm-velmora-misspelt')].map((e) => e.textContent);"
                     "return u.length ? u.join(',') : null;"),
            "zorvath");

  driver().execute(
      "const e = document.querySelector('.cm-velmora-misspelt'); const r = e.getBoundingClientRect();"
      "e.dispatchEvent(new MouseEvent('contextmenu', {bubbles: true, cancelable: true, clientX: r.left + 2,"
      " clientY: r.top + r.height / 2}));");
  ASSERT_TRUE(wait_for("return !!document.querySelector('.velmora-spelling-add');") == true);
  EXPECT_TRUE(wait_for("return !!document.querySelector('.velmora-spelling-suggestion, .velmora-spelling-none');") == true);
  // The menu opens at the word, inside the window.
  EXPECT_TRUE(wait_for("const w = document.querySelector('.cm-velmora-misspelt').getBoundingClientRect();"
                       "const m = document.querySelector('.velmora-spelling-add').getBoundingClientRect();"
                       "return m.top >= w.top - 4 && m.top <= w.bottom + 120 && Math.abs(m.left - w.left) <= 200 &&"
                       " m.bottom <= window.innerHeight && m.right <= window.innerWidth;") == true)
      << driver().execute("return [document.querySelector('.cm-velmora-misspelt').getBoundingClientRect().toJSON(),"
                          " document.querySelector('.velmora-spelling-add').getBoundingClientRect().toJSON()];");
  // Under the word's line: the word stays in sight.
  EXPECT_EQ(driver().execute("const w = document.querySelector('.cm-velmora-misspelt').getBoundingClientRect();"
                             "const b = document.querySelector('.velmora-spelling-menu').getBoundingClientRect();"
                             "return b.top >= w.bottom - 1;"),
            true);
  screenshot("spelling-menu");
  click(".velmora-spelling-add");
  EXPECT_TRUE(wait_for("return document.querySelectorAll('.cm-velmora-misspelt').length === 0;") == true);
  const fs::path list = fs::path(app->data) / "Projects" / "Glass Harbour.velmora" / ".velmora" / "custom-dictionary.dic";
  EXPECT_EQ(read_text(list), "zorvath\n");

  // A list that cannot be written (a folder stands at its name): the writer is told, and the
  // word stays underlined.
  fs::remove(list);
  fs::create_directory(list);
  type(".cm-content", " Quelbrin waved.");
  ASSERT_EQ(wait_for("const u = [...document.querySelectorAll('.cm-velmora-misspelt')].map((e) => e.textContent);"
                     "return u.length ? u.join(',') : null;"),
            "Quelbrin");
  driver().execute(
      "const e = document.querySelector('.cm-velmora-misspelt'); const r = e.getBoundingClientRect();"
      "e.dispatchEvent(new MouseEvent('contextmenu', {bubbles: true, cancelable: true, clientX: r.left + 2,"
      " clientY: r.top + r.height / 2}));");
  ASSERT_TRUE(wait_for("return !!document.querySelector('.velmora-spelling-add');") == true);
  driver().execute("document.querySelector('.velmora-spelling-add').click();");
  EXPECT_TRUE(wait_for("const t = document.querySelector('.toasts'); return t && t.textContent.includes('“Quelbrin” was not added to the project dictionary: I/O error: ') && t.textContent.includes('Is a directory');") == true)
      << text_of(".toasts");
  EXPECT_EQ(driver().execute("return document.querySelectorAll('.cm-velmora-misspelt').length;"), 1);
  // The long path wraps inside the toast: its Dismiss button stays within it.
  EXPECT_EQ(driver().execute("const t = document.querySelector('.toast').getBoundingClientRect();"
                             "const b = document.querySelector('.toast button').getBoundingClientRect();"
                             "return b.right <= t.right && b.left >= t.left;"),
            true);
  screenshot("spelling-add-failed");
  fs::remove(list);
}

// A new document names no language of its own: a Spanish novel is checked in Spanish even when
// the interface speaks English.
TEST_F(Spelling, ADocumentIsCheckedInItsProjectsLanguage) {
  click("#go-home");
  ASSERT_TRUE(create_project("Mar de fondo", "es"));
  ASSERT_FALSE(open_new_document().empty());
  type(".cm-content", "La canción del marinero zorvath sonaba en el puerto.");
  EXPECT_EQ(wait_for("const u = [...document.querySelectorAll('.cm-velmora-misspelt')].map((e) => e.textContent);"
                     "return u.length ? u.join(',') : null;"),
            "zorvath");
}

TEST_F(Spelling, TheDictionariesDialogInstallsAndRemovesADictionaryThroughTheRoad) {
  click("#open-settings");  // the settings place holds the dictionaries
  click("#open-dictionaries");
  ASSERT_TRUE(wait_for("return !!document.querySelector('#dictionaries tr[data-code=de] .dictionary-install');") == true);
  click("#dictionaries tr[data-code=de] .dictionary-install");
  EXPECT_EQ(wait_for("const c = document.querySelector('#dictionaries tr[data-code=de] .dictionary-state');"
                     "return c && c.textContent.startsWith('Installed (version') ? c.textContent : null;", 30s),
            "Installed (version 20161207-11)Installed");
  EXPECT_TRUE(fs::exists(fs::path(app->data) / "dictionaries/de/meta.json"));
  Json checked = driver().execute_async(
      "const done = arguments[0]; window.__VELMORA__.invoke('check_text', {text: 'Das Haus ist grosz', lang: 'de',"
      " thesaurusCrosscheck: null}).then(done, (e) => done(e));");
  EXPECT_EQ(checked, Json::parse(R"([{"start":13,"end":18,"word":"grosz"}])")) << checked.dump();
  click("#dictionaries tr[data-code=de] .dictionary-remove");
  EXPECT_TRUE(wait_for("return !!document.querySelector('#dictionaries tr[data-code=de] .dictionary-install');") == true);
  EXPECT_EQ(driver().execute("return document.querySelector('#dictionaries tr[data-code=de] .dictionary-state').textContent;"),
            "Not installed");
  EXPECT_FALSE(fs::exists(fs::path(app->data) / "dictionaries/de"));
  click("#dictionaries-close");
}

// A page's string may hold half a character (an unpaired surrogate), which no UTF-8 text can: any
// command reads it as U+FFFD. It used to fail the whole call as "missing required key".
TEST_F(Spelling, HalfACharacterInACallReadsAsTheReplacementCharacter) {
  Json checked = driver().execute_async(
      "const done = arguments[0]; window.__VELMORA__.invoke('check_text', {text: 'wrold \\uD800 wrold', lang: 'en',"
      " thesaurusCrosscheck: null}).then(done, (e) => done({failed: e}));");
  EXPECT_EQ(checked, Json::parse(R"([{"start":0,"end":5,"word":"wrold"},{"start":8,"end":13,"word":"wrold"}])"))
      << checked.dump();
}

}  // namespace
}  // namespace velmora::e2e
