// The Tools menu's style highlights in the real application: switched from their menu ids, they
// mark the right words of a Spanish document (rhymes need no pack in Spanish), and a
// part-of-speech highlight without its pack says so once.
#include <gtest/gtest.h>

#include "suite_app.hpp"

namespace velmora::e2e {
namespace {

using namespace std::chrono_literals;

class Highlights : public SuiteApp<Highlights> {
 protected:
  // The menu's item, as the native menu sends it.
  void menu(const std::string& id) {
    invoke("plugin:event|emit", {{"event", "menu-invoke"}, {"payload", id}});
  }
  // The words under the marks of one class, in document order, once there are `n` of them.
  Json marked(const std::string& cls, std::size_t n) {
    return wait_for(
        "const m = [...document.querySelectorAll('.cm-content .' + arguments[0])].map((e) => e.textContent);"
        "return m.length === arguments[1] ? m : null;",
        15s, {cls, n});
  }
};

TEST_F(Highlights, RhymesAndRepeatedWordsAreMarkedFromTheMenu) {
  ASSERT_TRUE(create_project("Mar de Fondo", "es"));
  ASSERT_FALSE(open_new_document().empty());
  type(".cm-content",
       "Llevaba una canción antigua en el corazón. La casa del puerto era una casa vieja, y el viento "
       "golpeaba las ventanas.");

  menu("tools.rhymeHighlight");
  EXPECT_EQ(marked("cm-hl-rhyme", 2), Json::array({"canción", "corazón"}));
  EXPECT_EQ(driver().execute("return document.querySelector('.cm-hl-rhyme').className;"), "cm-hl cm-hl-rhyme cm-hl-g0");
  menu("tools.repetitionHighlight");
  EXPECT_EQ(marked("cm-hl-repetition", 2), Json::array({"casa", "casa"}));

  // Typing on keeps the marks and marks what the new text adds.
  driver().execute("const v = document.querySelector('.editor-host').editorView; v.dispatch({changes: {from: v.state.doc.length,"
                   " insert: ' Otra casa.'}});");
  EXPECT_EQ(marked("cm-hl-repetition", 3), Json::array({"casa", "casa", "casa"}));
  EXPECT_EQ(marked("cm-hl-rhyme", 2), Json::array({"canción", "corazón"}));
  screenshot("highlights");

  // Switched off from the menu again: the marks go.
  menu("tools.rhymeHighlight");
  EXPECT_EQ(marked("cm-hl-rhyme", 0), Json::array());
  EXPECT_EQ(marked("cm-hl-repetition", 3).size(), 3u);
}

TEST_F(Highlights, AdjectivesWithoutTheTaggerPackSaySoOnce) {
  ASSERT_TRUE(wait_for("return !!document.querySelector('.cm-content');") == true);
  menu("tools.adjectiveHighlight");
  Json notice = wait_for("const n = document.getElementById('menu-notice'); return n ? n.textContent : null;");
  EXPECT_EQ(notice, "Part-of-speech highlights need the Spanish part-of-speech pack (Language tools); until then only "
                    "adverbs and gerunds are marked, by their endings.");
  // The notice goes after its moment, and the highlights looked at again after a pause in typing
  // (the gerund, marked by its ending alone, shows that they were) do not bring it back.
  ASSERT_TRUE(wait_for("return !document.getElementById('menu-notice');", 10s) == true);
  menu("tools.gerundHighlight");
  driver().execute("const v = document.querySelector('.editor-host').editorView; v.dispatch({changes: {from: v.state.doc.length,"
                   " insert: ' Seguía lloviendo.'}});");
  EXPECT_EQ(marked("cm-hl-gerund", 1), Json::array({"lloviendo"}));
  screenshot("highlights-gerund");
  EXPECT_EQ(driver().execute("return !!document.getElementById('menu-notice');"), false);
  menu("tools.adjectiveHighlight");
  menu("tools.gerundHighlight");
}

// The packs the highlights use, in the Language tools settings: Spanish rhymes are built in, the
// English rhyme pack and both taggers can be installed (nothing is installed here: their install
// would reach the release host).
TEST_F(Highlights, TheLanguageToolsListTheRhymeAndTaggerPacks) {
  click("#open-settings");  // the settings place holds the language tools
  click("#open-language-tools");
  const std::string state = "const r = document.querySelector(`[data-pack=${arguments[0]}]`);"
                            "return r && r.dataset.state ? [r.dataset.state, r.querySelector('.pack-state').textContent,"
                            " !!r.querySelector('.pack-install'), !!r.querySelector('.pack-remove')] : null;";
  EXPECT_EQ(wait_for(state, 15s, {"rhyme_status_es"}), Json::array({"ready", "Built in: nothing to install", false, false}));
  for (const char* pack : {"rhyme_status_en", "pos_status_en", "pos_status_es"}) {
    EXPECT_EQ(wait_for(state, 15s, {pack}), Json::array({"not_installed", "Not installed", true, false})) << pack;
  }
  click("#language-tools-close");
}

}  // namespace
}  // namespace velmora::e2e
