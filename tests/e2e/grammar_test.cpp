// Grammar checking in the real application: the stand-in grammar server installed in the
// application-data folder is started, and a repeated word typed into a document is underlined
// with its suggestion, which the writer applies; a hint without a replacement offers nothing.
#include <gtest/gtest.h>

#include <filesystem>

#include "driving.hpp"

namespace velmora::e2e {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class Grammar : public Driving {
 protected:
  void SetUp() override { app = AppSession::start(VELMORA_PATH); }
  // The grammar server is stopped the orderly way first: the driver's end of the session kills
  // the application outright, which would leave the server running on after the test.
  void TearDown() override {
    if (app && app->driver) {
      invoke("lt_stop");
      eventually([&] { return invoke("lt_get_status")["value"]["kind"] == "stopped"; });
    }
    app.reset();
  }
  WebDriver& driver() override { return *app->driver; }

  // The service started and followed to ready, then `text` typed into a new document; answers
  // the first grammar mark's text and suggestion.
  Json mark_after_typing(const std::string& text) {
    install_languagetool_stand_in(app->data, STAND_IN_JAR);
    driver().execute_async("const done = arguments[0]; window.__VELMORA__.invoke('lt_start', {}).then(done, (e) => done(String(e)));");
    EXPECT_EQ(wait_for("return document.body.dataset.painted === 'true';"), true);
    driver().execute("document.getElementById('grammar-settings').open = true;");
    EXPECT_EQ(wait_for("const s = document.getElementById('grammar-status'); return s && s.dataset.kind === 'ready';", 30s), true)
        << "the Grammar section follows the service to ready";
    driver().execute("document.getElementById('grammar-settings').open = false;");  // its panel covers the page
    EXPECT_TRUE(create_project("Grammar"));
    EXPECT_FALSE(open_new_document().empty());
    type(".cm-content", text);
    return wait_for("const m = document.querySelector('.cm-grammar'); return m ? [m.textContent, m.dataset.suggestion] : null;");
  }
  void hover_mark() {
    driver().execute(
        "const m = document.querySelector('.cm-grammar'); const r = m.getBoundingClientRect();"
        "m.dispatchEvent(new MouseEvent('mousemove', {bubbles: true, clientX: r.left + 2, clientY: r.top + r.height / 2}));");
  }

  std::unique_ptr<AppSession> app;
};

TEST_F(Grammar, ARepeatedWordIsUnderlinedWithItsSuggestion) {
  Json mark = mark_after_typing("She saw the the moon.");
  ASSERT_TRUE(mark.is_array()) << "no grammar mark appeared";
  EXPECT_EQ(mark[0], "the the");
  EXPECT_EQ(mark[1], "the");

  // The suggestion is applied from the mark's hover.
  hover_mark();
  ASSERT_EQ(wait_for("const b = document.querySelector('.grammar-apply'); return b ? b.textContent : null;"), "Replace with “the”");
  // Clicked from the page: a pointer moved by the driver could leave the mark and close the tip.
  driver().execute("document.querySelector('.grammar-apply').click();");
  EXPECT_EQ(wait_for("const h = document.querySelector('.editor-host'); const t = h.editorView.state.doc.toString(); return t === 'She saw the moon.' ? t : null;"),
            "She saw the moon.");
}

// A style hint with no replacement: its mark's hover says so and offers no way to delete the
// writer's words.
TEST_F(Grammar, AHintWithoutAReplacementOffersNothingToApply) {
  Json mark = mark_after_typing("It was very unique.");
  ASSERT_TRUE(mark.is_array()) << "no grammar mark appeared";
  EXPECT_EQ(mark[0], "very unique");
  EXPECT_EQ(mark[1], "");

  hover_mark();
  EXPECT_EQ(wait_for("const t = document.querySelector('.cm-grammar-tip'); return t ? [t.textContent, t.querySelectorAll('button').length] : null;"),
            Json::array({"No suggestion", 0}));
  // Nor from the keyboard: the context-menu key on the mark opens no grammar menu.
  driver().execute(
      "const v = document.querySelector('.editor-host').editorView; v.focus(); v.dispatch({selection: {anchor: 9}});");
  press(kF10, {kShift});
  next_frames();
  EXPECT_EQ(driver().execute("return document.querySelectorAll('.cm-grammar-menu button').length;"), 0);
  EXPECT_EQ(driver().execute("return document.querySelector('.editor-host').editorView.state.doc.toString();"), "It was very unique.");
}

}  // namespace
}  // namespace velmora::e2e
