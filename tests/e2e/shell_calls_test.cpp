// Malformed calls from a page through the real message road of `velmora`: each one is answered
// with an error, and the application goes on answering the next call.
#include <gtest/gtest.h>

#include "suite_app.hpp"

namespace velmora::e2e {
namespace {

class ShellCalls : public SuiteApp<ShellCalls> {
 protected:
  // The application still answers (a crash ends the WebDriver session, which throws here).
  void expect_alive() { EXPECT_EQ(invoke("plugin:window|label"), (Json{{"ok", true}, {"value", "main"}})); }

  // {ok} or {ok, error} of a call whose argument `key` holds `depth` arrays, each in the next,
  // built in the page (WebDriver would not carry such a value).
  Json invoke_nested(const std::string& name, const Json& args, const std::string& key, int depth) {
    return driver().execute_async(
        "const [name, args, key, depth, done] = arguments; let v = [];"
        "for (let i = 1; i < depth; i++) v = [v];"
        "const call = Object.assign({}, args); call[key] = v;"
        "window.__VELMORA__.invoke(name, call).then(() => done({ok: true}), (e) => done({ok: false, error: e}));",
        Json::array({name, args, key, depth}));
  }
};

TEST_F(ShellCalls, AnArgumentOfTheWrongTypeIsAnsweredWithAnError) {
  const struct {
    const char* name;
    Json args;
  } cases[] = {
      {"plugin:window|set_fullscreen", {{"fullscreen", "yes"}}},
      {"plugin:dialog|open", {{"directory", 1}}},
      {"plugin:dialog|open", {{"multiple", "true"}}},
      {"plugin:dialog|save", Json::array({true})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.args.dump());
    Json answer = invoke(c.name, c.args);
    EXPECT_EQ(answer["ok"], false) << answer.dump();
    ASSERT_TRUE(answer["error"].is_string()) << answer.dump();
    EXPECT_TRUE(answer["error"].get<std::string>().starts_with(std::string("plugin command ") + c.name + " failed: "))
        << answer.dump();
    expect_alive();
  }
}

// Some ten thousand levels already overflowed the stack in the settings store (deeper ones the
// page cannot send at all). Every road is refused well before that, plugins and commands alike.
TEST_F(ShellCalls, ADeeplyNestedArgumentIsRefusedBeforeItIsRead) {
  const Json refused = {{"ok", false}, {"error", "invoke refused: arguments nested too deeply"}};
  EXPECT_EQ(invoke_nested("plugin:store|set", {{"key", "nested"}}, "value", 20000), refused);
  expect_alive();
  EXPECT_EQ(invoke_nested("log_event", {{"level", "info"}, {"target", "page"}}, "message", 20000), refused);
  expect_alive();
  EXPECT_EQ(invoke_nested("plugin:store|set", {{"key", "nested"}}, "value", 900), (Json{{"ok", true}}));
}

// A long text is read from the page's value itself rather than through the call's JSON text: it
// arrives whole, byte for byte, whatever it holds, and half a character still reads as U+FFFD.
TEST_F(ShellCalls, ALongTextArrivesWholeWhateverItHolds) {
  const std::string mixed = "\"q\" \\ \n\t " + std::string("\0", 1) + " é — 😀 ";
  std::string mixed_long;
  for (int i = 0; i < 1000; ++i) mixed_long += mixed;
  const struct {
    const char* name;
    const char* made;  // the text, made in the page
    std::string expected;
  } cases[] = {
      {"plain", "'a'.repeat(5000)", std::string(5000, 'a')},
      {"quotes, escapes, a nul, non-ASCII", "'\"q\" \\\\ \\n\\t \\u0000 é — 😀 '.repeat(1000)", mixed_long},
      {"half a character", "'a'.repeat(5000) + String.fromCharCode(0xD800) + 'b'", std::string(5000, 'a') + "\xEF\xBF\xBD" + "b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // As an argument, and one object down, as a command's own arguments are.
    Json set = driver().execute_async(
        std::string("const done = arguments[0]; const value = ") + c.made + ";"
        "const store = (key, value) => window.__VELMORA__.invoke('plugin:store|set', {key, value});"
        "store('long', value).then(() => store('inner', {text: value})).then(() => done(true), (e) => done(String(e)));",
        Json::array());
    ASSERT_EQ(set, true);
    Json got = invoke("plugin:store|get", {{"key", "long"}});
    ASSERT_TRUE(got["value"].is_string()) << got.dump().substr(0, 200);
    EXPECT_TRUE(got["value"].get<std::string>() == c.expected) << got["value"].get<std::string>().size() << " bytes";
    Json inner = invoke("plugin:store|get", {{"key", "inner"}});
    ASSERT_TRUE(inner["value"]["text"].is_string()) << inner.dump().substr(0, 200);
    EXPECT_TRUE(inner["value"]["text"].get<std::string>() == c.expected) << inner["value"]["text"].get<std::string>().size() << " bytes";
  }
}

// A save sent as a change to a text the window process no longer keeps is answered at once, so
// that the page sends the whole text; one whose change does not fit its text is refused as a
// wrong argument, and nothing is written.
TEST_F(ShellCalls, ATextBuiltOnOneNoLongerKeptIsRefused) {
  auto save = [&](const Json& texts) {
    return driver().execute_async(
        "const [texts, done] = arguments;"
        "window.__VELMORA__.invoke('write_document_cmd', {args: {path: 'nowhere.md', meta: {}, body: null, expected_hash: ''}}, texts)"
        ".then((v) => done({ok: true, value: v}), (e) => done({ok: false, error: e}));",
        Json::array({texts}));
  };
  Json gone = save(Json::array({{{"path", {"args", "body"}}, {"keep", "k2"}, {"length", 1}, {"base", "never-kept"},
                                 {"head", 0}, {"tail", 0}, {"insert", "x"}}}));
  EXPECT_EQ(gone, (Json{{"ok", false}, {"error", "invoke refused: the text this call builds on is gone"}}));
  Json deep = driver().execute_async(
      "const done = arguments[0]; let v = []; for (let i = 1; i < 20000; i++) v = [v];"
      "window.__VELMORA__.invoke('write_document_cmd', {args: {}}, v).then(() => done({ok: true}), (e) => done({ok: false, error: e}));");
  EXPECT_EQ(deep, (Json{{"ok", false}, {"error", "invoke refused: arguments nested too deeply"}}));
  Json bad = save(Json::array({{{"path", {"args", "body"}}, {"keep", "k3"}, {"length", 7}}}));
  ASSERT_EQ(bad["ok"], false) << bad.dump();
  EXPECT_NE(bad.dump().find("its long text could not be read: text 0: a whole text needs a string"), std::string::npos)
      << bad.dump();
  expect_alive();
}

}  // namespace
}  // namespace velmora::e2e
