// The real application under Xvfb, driven through WebKitWebDriver: one launch of
// `velmora --automation` with a fresh application-data folder for the whole suite.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>

#include "driving.hpp"
#include "loopback_server.hpp"

namespace velmora::e2e {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// What the whole suite shares: one running application, its data folder and the release server it
// asks for updates. Members are destroyed in reverse order, so the application, declared last,
// goes before the server it may still be talking to.
struct Session {
  fs::path data;
  // The release server the updater checks, with a manifest signed by a key of the run's own.
  std::unique_ptr<language_pack::testing::LoopbackServer> releases;
  // Kept as served at the start, so that a test can route a damaged answer and then put the good
  // one back.
  std::string manifest, signature;
  std::unique_ptr<AppSession> app;
};

// GoogleTest builds a new fixture object for each test, so what must outlive one test hangs here.
// It is valid from SetUpTestSuite to TearDownTestSuite, and tests use it without checking for
// null.
Session* g_session = nullptr;

// The tests lean on each other's leftovers: they share one page, one event list and one data
// folder, and run in the order they are written. A test that resizes the window or reroutes the
// server leaves that to the ones after it unless it undoes it.
class E2e : public Driving {
 public:
  // The session exists before the launch because the callback fills it in: it stores the data
  // folder first, since start_release_server derives its key folder from `s.data`.
  static void SetUpTestSuite() {
    g_session = new Session;
    g_session->app = AppSession::start(VELMORA_PATH, [](const std::string& data) {
      g_session->data = data;
      start_release_server(*g_session);
    });
  }
  // Makes a key pair, signs the manifest with it, serves both files and points the updater's
  // environment at them. It returns void because ASSERT_EQ can only leave a void function.
  static void start_release_server(Session& s) {
    const fs::path keys = s.data.parent_path() / "release-keys";
    fs::create_directories(keys);
    const std::string manifest_file = (keys / "latest.json").string();
    // The signature is made over the file but the server answers with this string, so both must
    // hold the same bytes: the file gets no added newline. The braces around the write below close
    // the stream, so minisign reads a complete file.
    s.manifest = R"({"version":"9.0.0","notes":"A newer one","pub_date":"2026-12-01T00:00:00Z"})";
    { std::ofstream(manifest_file) << s.manifest; }
    // `-W` makes the secret key without a password, which would otherwise be prompted for, here
    // and again on signing. `&&` skips the signing when no key was made, so either failure shows
    // in the one exit status.
    const std::string cmd = "minisign -G -W -f -p '" + (keys / "key.pub").string() + "' -s '" + (keys / "key.sec").string() +
                            "' >/dev/null 2>&1 && minisign -S -s '" + (keys / "key.sec").string() + "' -m '" + manifest_file +
                            "' -t 'velmora 9.0.0' >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    // minisign puts the signature beside the signed file, with `.minisig` added to its name. The
    // public key is handed on as the file's whole text, not only its key line.
    std::ifstream pub(keys / "key.pub"), sig(manifest_file + ".minisig");
    // The extra parentheses around the first iterator are needed: without them this line would
    // declare a function named `key` instead of reading the file.
    const std::string key((std::istreambuf_iterator<char>(pub)), std::istreambuf_iterator<char>());
    s.signature.assign(std::istreambuf_iterator<char>(sig), std::istreambuf_iterator<char>());
    s.releases = std::make_unique<language_pack::testing::LoopbackServer>();
    s.releases->route("/latest-linux-x86_64.json", {200, s.manifest});
    s.releases->route("/latest-linux-x86_64.json.minisig", {200, s.signature});
    ::setenv("VELMORA_UPDATER_ENDPOINT", s.releases->url("/").c_str(), 1);
    ::setenv("VELMORA_UPDATER_PUBLIC_KEY", key.c_str(), 1);
  }

  // The application is ended explicitly while the session, with its release server, is still
  // whole; only then is the rest freed.
  static void TearDownTestSuite() {
    if (g_session == nullptr) return;
    g_session->app.reset();
    delete g_session;
    g_session = nullptr;
  }

 protected:
  // Dereferences the session unchecked, so nothing that goes through the driver may run before the
  // launch or after the teardown.
  WebDriver& driver() override { return *g_session->app->driver; }

  // The native dialogs are answered as a writer would at the keyboard (xdotool): each call is
  // left running in the page while its dialog is up; its outcome lands in window.__dialog.
  void start_dialog(const std::string& command, const Json& args) {
    // The script does not return the promise, so `execute` comes back while the dialog is still up
    // and the test is free to answer it. Clearing `window.__dialog` first keeps an earlier
    // dialog's outcome from being taken for this one's.
    driver().execute(
        "const [name, args] = arguments; window.__dialog = undefined;"
        "window.__VELMORA__.invoke(name, args).then((v) => { window.__dialog = {ok: true, value: v}; },"
        "  (e) => { window.__dialog = {ok: false, error: e}; });",
        Json::array({"plugin:dialog|" + command, args}));
  }
  // Waits for the outcome object, not for a truthy answer: a cancelled dialog gives {ok: true,
  // value: null}, which is itself truthy and ends the wait.
  Json dialog_outcome() { return wait_for("return window.__dialog === undefined ? null : window.__dialog;", 15s); }
};

TEST_F(E2e, TheMainWindowIsVelmoraAt1280By800AndNoSmallerThan900By600) {
  EXPECT_EQ(driver().command("GET", "/title"), "Velmora");
  EXPECT_EQ(invoke("plugin:window|title"), (Json{{"ok", true}, {"value", "Velmora"}}));
  EXPECT_EQ(invoke("plugin:window|label"), (Json{{"ok", true}, {"value", "main"}}));
  auto size = invoke("plugin:window|inner_size");
  EXPECT_EQ(size["value"], (Json{{"width", 1280}, {"height", 800}})) << size.dump();
  // Asks for far less than the minimum; the checks below then need the native size to have stopped
  // at 900 by 600 or more.
  driver().command("POST", "/window/rect", {{"width", 400}, {"height", 300}});
  // Gives the resize up to 3 s to reach the page. The value is only printed on failure; the
  // verdict comes from the native size.
  auto small = wait_for("return window.innerWidth < 1280 ? window.innerWidth : null;", 3s);
  auto shrunk = invoke("plugin:window|inner_size");
  EXPECT_GE(shrunk["value"]["width"].get<int>(), 900) << shrunk.dump() << " inner " << small.dump();
  EXPECT_GE(shrunk["value"]["height"].get<int>(), 600) << shrunk.dump();
  // Later tests use the same window, so the starting size is put back.
  driver().command("POST", "/window/rect", {{"width", 1280}, {"height", 800}});
}

// Start-up runs in its fixed order: logging first, then the main window, the services, the
// agent endpoint, the menu, and the background tasks last.
// Early, while the release server (which serves for two minutes) is up.
TEST_F(E2e, TheUpdaterFetchesTheSignedManifestAndRefusesATamperedOneOrAMissingSignature) {
  auto& releases = *g_session->releases;
  EXPECT_EQ(invoke("plugin:updater|check"),
            (Json{{"ok", true},
                  {"value", {{"available", true}, {"version", "9.0.0"}, {"notes", "A newer one"}, {"currentVersion", "0.1.0"}}}}));
  // Only the version changes, 9.0.0 to 9.0.1, while the old signature is still served: the text
  // stays valid JSON of the same length, so the signature alone can give it away.
  std::string tampered = g_session->manifest;
  tampered.replace(tampered.find("9.0.0"), 5, "9.0.1");
  releases.route("/latest-linux-x86_64.json", {200, tampered});
  EXPECT_EQ(invoke("plugin:updater|check"), (Json{{"ok", false}, {"error", "signature: verification failed"}}));
  // The good manifest goes back first, so that the missing signature is the one thing wrong in the
  // last check. The 404 stays routed afterwards; a later test that checks for updates must route
  // `g_session->signature` again.
  releases.route("/latest-linux-x86_64.json", {200, g_session->manifest});
  releases.route("/latest-linux-x86_64.json.minisig", {404, "not found"});
  EXPECT_EQ(invoke("plugin:updater|check"), (Json{{"ok", false}, {"error", "update check failed: HTTP 404"}}));
}

TEST_F(E2e, TheLogShowsTheStartUpOrder) {
  fs::path logs = g_session->data / "logs";
  std::string text;
  for (const auto& entry : fs::directory_iterator(logs)) {
    std::ifstream in(entry.path());
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  ASSERT_FALSE(text.empty()) << "no daily log file in " << logs;
  EXPECT_NE(text.substr(0, text.find('\n')).find("logging to " + logs.string()), std::string::npos) << text;
  // Each step is searched for from where the previous one was found, so a step logged too early
  // counts as missing. A missing step leaves `at` where it was, and the remaining steps are still
  // checked.
  std::size_t at = 0;
  for (const char* step : {"main window created", "[assistant] probe", "mcp: ", "menu installed",
                           "backup: scheduled backups"}) {
    std::size_t found = text.find(step, at);
    EXPECT_NE(found, std::string::npos) << step << " missing or out of order in\n" << text;
    if (found != std::string::npos) at = found;
  }
}

TEST_F(E2e, ACommandCalledThroughThePageAnswers) {
  auto version = invoke("get_app_version");
  ASSERT_EQ(version["ok"], true) << version.dump();
  EXPECT_EQ(version["value"], "0.1.0");
  // The page shows '…' until it has its version, so that placeholder counts as not ready yet.
  EXPECT_EQ(wait_for("const v = document.getElementById('version'); return v && v.textContent !== '…' ? v.textContent : null;"),
            version["value"]);
  // Task replies come back from the runtime's workers; each reaches its own promise.
  auto many = driver().execute_async(
      "const done = arguments[0];"
      "const calls = Array.from({length: 50}, (_, i) => window.__VELMORA__.invoke('log_event',"
      "  {level: 'info', target: 'e2e', message: 'call ' + i}));"
      "calls.push(window.__VELMORA__.invoke('get_app_version'));"
      "Promise.all(calls).then((all) => done(all.filter((v) => v === null).length + ':' + all[50]),"
      "  (e) => done(String(e)));");
  // The 50 log calls answer null and the version call, at index 50, a string, giving "50:0.1.0".
  // Had the version reached another call's promise, there would still be 50 nulls but the end
  // would read "50:null".
  EXPECT_EQ(many, "50:" + version["value"].get<std::string>());
  auto unknown = invoke("no_such_cmd");
  EXPECT_EQ(unknown, (Json{{"ok", false}, {"error", "Command no_such_cmd not found"}}));
}

TEST_F(E2e, TheBundleIsServedWithItsTypesAndAPolicyThatRefusesInlineScripts) {
  EXPECT_EQ(driver().execute("return document.contentType;"), "text/html");
  EXPECT_EQ(driver().execute("return location.origin;"), "velmora-app://localhost");
  // The script's address is read from the page, so the test does not depend on the name the bundle
  // gave the file.
  auto script = driver().execute_async(
      "const done = arguments[0];"
      "const src = document.querySelector('script[type=module]').src;"
      "fetch(src).then((r) => done(r.headers.get('Content-Type')), (e) => done(String(e)));");
  EXPECT_EQ(script, "text/javascript; charset=utf-8");
  // A blocked script raises nothing here, so the page waits 200 ms and looks for its mark. `===
  // true` turns an undefined mark into false.
  auto inline_ran = driver().execute_async(
      "const done = arguments[0];"
      "const s = document.createElement('script'); s.textContent = 'window.__inlineRan = true;';"
      "document.body.appendChild(s); setTimeout(() => done(window.__inlineRan === true), 200);");
  EXPECT_EQ(inline_ran, false) << "the content-security policy let an inline script run";
}

TEST_F(E2e, AnEventEmittedNativelyReachesThePage) {
  // The listener must be in place before `app_ready` is invoked below, or the event could pass
  // before anyone listens.
  driver().execute("window.__seen = []; window.__VELMORA__.listen('app_ready', (p) => window.__seen.push(p));");
  auto ready = invoke("app_ready");
  ASSERT_EQ(ready["ok"], true) << ready.dump();
  // Exactly one delivery is accepted, and its payload is null, hence the array holding a single
  // null.
  EXPECT_EQ(wait_for("return window.__seen.length === 1 ? window.__seen : null;"), Json::array({nullptr}));
  EXPECT_TRUE(wait_for("return !!document.querySelector('#events li[data-event=\"app_ready\"]');") == true);
}

TEST_F(E2e, AnInvokeWithAWrongOrMissingKeyIsRefused) {
  // Both entries are JavaScript source pasted into the script: the first carries its own quotes
  // and is a string, the second is the bare word undefined.
  for (const char* key : {"'0000000000000000000000000000000000000000000000000000000000000000'", "undefined"}) {
    // Posts straight to the native message handler, past the page's `invoke` wrapper, which takes
    // no key from its caller. The refusal comes back as an ordinary answer, not as a rejected
    // promise.
    auto answer = driver().execute_async(
        std::string("const done = arguments[0];"
                    "window.webkit.messageHandlers.velmora.postMessage({cmd: 'get_app_version', args: {}, key: ") +
        key + "}).then((text) => done(JSON.parse(text)), (e) => done({thrown: String(e)}));");
    EXPECT_EQ(answer, (Json{{"ok", false}, {"error", "invoke refused: missing or wrong invoke key"}})) << key;
  }
}

// A page of another origin never gets the bridge: the webview does not leave the application.
TEST_F(E2e, TheWebviewDoesNotNavigateAwayFromTheApplication) {
  driver().execute("window.location.href = 'https://example.com/';");
  driver().execute("window.open('https://example.com/', '_blank');");
  // Nothing signals a refused navigation, so the page gets a fixed moment in which it could have
  // left before its address is read.
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(driver().command("GET", "/url"), "velmora-app://localhost/index.html");
  EXPECT_EQ(driver().command("GET", "/window/handles").size(), 1u);
  EXPECT_EQ(invoke("get_app_version")["ok"], true);
}

TEST_F(E2e, TheAssetProtocolServesItsScopeWithRangesAndRefusesTheRest) {
  fs::path data = g_session->data;
  fs::create_directories(data / "backgrounds");
  { std::ofstream(data / "backgrounds/background.ogg") << "0123456789"; }
  { std::ofstream(data.parent_path() / "outside.ogg") << "outside"; }
  // The link lies inside the served folder but its target, which exists, lies outside: the 403
  // below shows that the target decides, not the place of the link.
  fs::create_symlink(data.parent_path() / "outside.ogg", data / "backgrounds/link-out.ogg");
  // An empty `range` is falsy in the page, so no Range header is sent. encodeURIComponent turns
  // the slashes into %2F, which keeps the URL parser from folding a `..` away before the request
  // is made.
  auto fetch = [&](const fs::path& path, const std::string& range) {
    return driver().execute_async(
        "const [path, range, done] = arguments;"
        "const headers = range ? {Range: range} : {};"
        "fetch('velmora-asset://localhost/' + encodeURIComponent(path), {headers})"
        "  .then(async (r) => done({status: r.status, body: await r.text(), range: r.headers.get('Content-Range')}),"
        "        (e) => done({error: String(e)}));",
        Json::array({path.string(), range}));
  };
  auto whole = fetch(data / "backgrounds/background.ogg", "");
  EXPECT_EQ(whole["status"], 200) << whole.dump();
  EXPECT_EQ(whole["body"], "0123456789");
  // Both ends of a byte range count: 2-5 is the four bytes "2345" of ten.
  auto part = fetch(data / "backgrounds/background.ogg", "bytes=2-5");
  EXPECT_EQ(part["status"], 206) << part.dump();
  EXPECT_EQ(part["body"], "2345");
  EXPECT_EQ(part["range"], "bytes 2-5/10");
  EXPECT_EQ(fetch(data / "backgrounds/link-out.ogg", "")["status"], 403);
  // `/` on paths does not normalise, so the `..` reaches the handler as written and the handler
  // itself has to refuse it.
  EXPECT_EQ(fetch(data / "backgrounds/../installation-identity.json", "")["status"], 403);
  EXPECT_EQ(fetch(data / "backgrounds/missing.ogg", "")["status"], 404);
}

TEST_F(E2e, AnArchiveGivenToASecondLaunchReachesTheFirstInstance) {
  fs::path archive = g_session->data.parent_path() / "My Novel.velm";
  { std::ofstream(archive) << "PK"; }
  Child second({VELMORA_PATH, archive.string()});
  // A launch that stayed open as a second instance would run into this limit instead of ending
  // with 0.
  EXPECT_EQ(second.wait_for(20s), 0) << "the second launch hands its file over and ends";
  auto shown = wait_for(
      "const li = document.querySelector('#events li[data-event=\"velm-file-opened\"]'); return li ? li.textContent : null;");
  EXPECT_EQ(shown, "velm-file-opened: \"" + archive.string() + "\"");
  // Taking the path also clears it: the first call answers the archive, the second null.
  EXPECT_EQ(invoke("take_pending_velm_file"), (Json{{"ok", true}, {"value", archive.string()}}));
  EXPECT_EQ(invoke("take_pending_velm_file"), (Json{{"ok", true}, {"value", nullptr}}));
}

TEST_F(E2e, TheConfirmationAnswersTrueForOkAndFalseForEscape) {
  struct Case {
    const char* keys;
    bool answer;
  };
  for (const Case& c : {Case{"Return", true}, Case{"Escape", false}}) {
    SCOPED_TRACE(c.keys);
    start_dialog("confirm", {{"title", "Move to trash?"}, {"message", "The chapter goes to the trash."}});
    ASSERT_TRUE(answer_dialog("Move to trash?", {{"key", c.keys}}));
    // Declining is an answer, not an error: `ok` is true in both cases and only `value` differs.
    EXPECT_EQ(dialog_outcome(), (Json{{"ok", true}, {"value", c.answer}}));
  }
}

TEST_F(E2e, AFilePickedInTheOpenDialogIsAnsweredAndMayThenBeReadButNoOther) {
  const fs::path folder = g_session->data.parent_path() / "picked";
  fs::create_directories(folder);
  { std::ofstream(folder / "Chapter One.md") << "It was a cold night.\n"; }
  { std::ofstream(folder / "Other.md") << "Not picked.\n"; }
  const std::string picked = (folder / "Chapter One.md").string();

  start_dialog("open", {{"title", "Choose a manuscript"}});
  ASSERT_TRUE(answer_file_dialog("Choose a manuscript", picked));
  EXPECT_EQ(dialog_outcome(), (Json{{"ok", true}, {"value", picked}}));
  EXPECT_EQ(invoke("plugin:fs|read_text_file", {{"path", picked}}),
            (Json{{"ok", true}, {"value", "It was a cold night.\n"}}));
  // The file lies in the same folder as the picked one, so this shows that picking grants that one
  // file and not its folder.
  EXPECT_EQ(invoke("plugin:fs|read_text_file", {{"path", (folder / "Other.md").string()}})["ok"], false);

  start_dialog("open", {{"title", "Choose another"}});
  ASSERT_TRUE(answer_dialog("Choose another", {{"key", "Escape"}}));
  EXPECT_EQ(dialog_outcome(), (Json{{"ok", true}, {"value", nullptr}}));
}

// The menu: its language is pushed by the interface, and an item's accelerator pressed in the
// main window reaches the page as "menu-invoke" with the item's id.
TEST_F(E2e, TheMenuTakesTheInterfacesLanguageAndItsAcceleratorsReachThePage) {
  Json flags = Json::object();
  for (const char* key : {"repetition", "rhyme", "adjective", "adverb", "gerund", "structureSkeleton", "structureOpenings",
                          "structureLength", "structureAdverbPileup", "structureNominal", "structureGerundFreq",
                          "structureAdjPosition", "structureIngOpener", "multipleSpaces"}) {
    // Compared as std::string, since `==` on two `const char*` would compare addresses. Only
    // "repetition" ends up true.
    flags[key] = std::string(key) == "repetition";
  }
  Json spanish = flags;
  spanish["lang"] = "es";
  EXPECT_EQ(invoke("menu_set_locale", spanish), (Json{{"ok", true}, {"value", nullptr}}));
  EXPECT_EQ(invoke("menu_set_highlight_checks", flags), (Json{{"ok", true}, {"value", nullptr}}));
  // One flag is left out of an otherwise complete call; the refusal has to name it.
  Json missing = spanish;
  missing.erase("gerund");
  auto refused = invoke("menu_set_locale", missing);
  EXPECT_EQ(refused["ok"], false);
  EXPECT_NE(refused["error"].get<std::string>().find("gerund"), std::string::npos) << refused.dump();

  const std::string seen =
      "return Array.from(document.querySelectorAll('#events li[data-event=\"menu-invoke\"]'))"
      ".map((li) => li.textContent).join('|');";
  // Events from earlier tests may already be listed, so the test counts them first and then waits
  // for one more.
  const std::string before = driver().execute(seen).get<std::string>();
  // The anchors keep out other windows whose titles merely contain the name, such as "Velmora
  // Assistant". `timeout` ends xdotool at 10 s, inside the 15 s wait, so a window never found
  // shows as a non-zero status.
  Child pressed({"timeout", "10", "xdotool", "search", "--onlyvisible", "--name", "^Velmora$", "windowfocus", "--sync", "key",
                 "ctrl+shift+d"});
  ASSERT_EQ(pressed.wait_for(15s), 0);
  // Two listed events join to a text with one bar, so bars plus one gives 2 and the script waits
  // for a third. An empty text has no bars either but means no events, hence its own case of 0.
  auto after = wait_for("const all = Array.from(document.querySelectorAll('#events li[data-event=\"menu-invoke\"]'));"
                        "return all.length > " + std::to_string(before.empty() ? 0 : std::count(before.begin(), before.end(), '|') + 1) +
                        " ? all[all.length - 1].textContent : null;");
  EXPECT_EQ(after, "menu-invoke: \"view.toggleHideChrome\"");
}

// A popup: opened once however often it is asked for, moved by the writer; the last test finds
// its place saved when quitting closed it with the main window.
TEST_F(E2e, APopupOpensOnceAndFollowsTheWritersMoves) {
  const Json args{{"projectId", "01PROJECT"}, {"path", "Draft/Chapter One.md"}};
  EXPECT_EQ(invoke("open_document_window", args), (Json{{"ok", true}, {"value", nullptr}}));
  EXPECT_EQ(invoke("open_document_window", args), (Json{{"ok", true}, {"value", nullptr}}));
  const fs::path found = g_session->data.parent_path() / "popups-found";
  // xdotool prints one window id per line, so the lines in the file count the popups; a shell is
  // used for the redirection. `--sync` waits for the first match to appear.
  const std::string count = "timeout 10 xdotool search --sync --onlyvisible --name '^Draft/Chapter One.md$' > '" +
                            found.string() + "'";
  ASSERT_EQ(std::system(count.c_str()), 0);
  std::ifstream in(found);
  const std::string ids((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(std::count(ids.begin(), ids.end(), '\n'), 1) << ids;
  // The popup is left open here on purpose: the quitting test expects it to be saved at exactly
  // 310, 220.
  Child moved({"timeout", "10", "xdotool", "search", "--onlyvisible", "--name", "^Draft/Chapter One.md$", "windowmove",
               "--sync", "310", "220"});
  EXPECT_EQ(moved.wait_for(15s), 0);
}

TEST_F(E2e, TheMascotOpensOnceAndCloses) {
  EXPECT_EQ(invoke("mascot_open"), (Json{{"ok", true}, {"value", nullptr}}));
  EXPECT_EQ(invoke("mascot_open"), (Json{{"ok", true}, {"value", nullptr}}));
  EXPECT_EQ(invoke("mascot_is_open"), (Json{{"ok", true}, {"value", true}}));
  Child shown({"timeout", "10", "xdotool", "search", "--sync", "--onlyvisible", "--name", "^Velmora Assistant$"});
  EXPECT_EQ(shown.wait_for(15s), 0);
  EXPECT_EQ(invoke("mascot_close"), (Json{{"ok", true}, {"value", nullptr}}));
  EXPECT_EQ(invoke("mascot_is_open"), (Json{{"ok", true}, {"value", false}}));
}

// A daily log file that cannot be opened ends the process with its own error. Run on a session
// bus of its own, so that it does not hand over to the instance under test.
TEST_F(E2e, ALogFileThatCannotBeOpenedEndsTheProcess) {
  // An ordinary file stands where a parent folder is needed, so no "logs" folder can be made
  // beneath it.
  fs::path blocker = g_session->data.parent_path() / "not-a-folder";
  { std::ofstream(blocker) << "x"; }
  std::string log_dir = (blocker / "logs").string();
  ::setenv("VELMORA_LOG_DIR", log_dir.c_str(), 1);
  // The variable is set only around this start: the child inherits it, while the instance under
  // test already has its own copy of the environment.
  Child bad({"dbus-run-session", "--", VELMORA_PATH});
  ::unsetenv("VELMORA_LOG_DIR");
  // dbus-run-session passes on the exit status of the program it ran, so this 1 is the
  // application's own.
  EXPECT_EQ(bad.wait_for(20s), 1);
}

// Last: quitting closes every window and stops the agent endpoint (its file goes) and the
// outside services before the process ends.
TEST_F(E2e, QuittingStopsTheEndpointAndTheServicesBeforeTheProcessEnds) {
  // The test writes the endpoint file itself, so that its absence at the end means quitting
  // removed it, whether or not the agent endpoint had made one.
  fs::path endpoint = g_session->data / "mcp/endpoint.json";
  fs::create_directories(endpoint.parent_path());
  { std::ofstream(endpoint) << "{}"; }
  // The writer quits from the keyboard: the main window closes, and with it the popup.
  Child quit({"timeout", "10", "xdotool", "search", "--onlyvisible", "--name", "^Velmora$", "windowfocus", "--sync", "key",
              "ctrl+q"});
  (void)quit.wait_for(15s);  // xdotool may fail on the key's release: the window is already gone
  fs::path logs = g_session->data / "logs";
  // With the main window gone the page can no longer be asked, so progress is read from the log on
  // disk until the last exit line appears or 15 s pass.
  auto deadline = std::chrono::steady_clock::now() + 15s;
  std::string text;
  while (std::chrono::steady_clock::now() < deadline && text.find("exit: outside services stopped") == std::string::npos) {
    std::this_thread::sleep_for(100ms);
    for (const auto& entry : fs::directory_iterator(logs)) {
      std::ifstream in(entry.path());
      text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
  }
  EXPECT_NE(text.find("exit: outside services stopped"), std::string::npos) << text;
  EXPECT_FALSE(fs::exists(endpoint));
  // Closing the main window closed the popup, which saved where the writer had moved it.
  std::ifstream settings(g_session->data / "settings.json");
  const std::string saved((std::istreambuf_iterator<char>(settings)), std::istreambuf_iterator<char>());
  // A missing or empty settings file is read as "{}", since parsing an empty text would throw; the
  // assertion below then fails with the file's text instead.
  const Json geometry = Json::parse(saved.empty() ? "{}" : saved).value("popupGeometry", Json::object());
  // Must stop the test here: `geometry` is const, and indexing a const Json by a key it lacks is
  // undefined.
  ASSERT_TRUE(geometry.contains("document")) << saved;
  EXPECT_EQ(geometry["document"]["x"], 310) << saved;
  EXPECT_EQ(geometry["document"]["y"], 220) << saved;
}

}  // namespace
}  // namespace velmora::e2e
