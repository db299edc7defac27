// The service against the real stand-in server on Java: start, ready, check, stop; reaping,
// the time-out, serialised starts and stops, and the grammar check's positions.
#include "velmora/languagetool/lifecycle.hpp"

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <fmt/format.h>

#include <functional>
#include <thread>

#include "loopback_server.hpp"
#include "lt_fixture.hpp"
#include "velmora/language-pack/http_call.hpp"
#include "velmora/languagetool/client.hpp"
#include "velmora/languagetool/provision.hpp"
#include "velmora/util-io/process_table.hpp"

using namespace velmora::languagetool;
using namespace std::chrono_literals;
using velmora::languagetool::testing::installed_state;
using velmora::language_pack::testing::LoopbackServer;
using velmora::language_pack::testing::Route;
using velmora::util_io::ChildOptions;
using velmora::util_io::ChildProcess;
using velmora::util_io::testing::read_file;
using velmora::util_io::testing::TempDir;
using velmora::util_io::testing::write_file;
namespace fs = std::filesystem;

namespace {

// Gives -1 when the slot is empty. It takes the slot's mutex itself, so the tests call it before
// they lock the slot.
int server_pid(const LanguageToolState& state) {
  std::lock_guard slot(state.server->mutex);
  return state.server->server ? state.server->server->child->child->pid() : -1;
}

// Signal 0 delivers nothing and just asks whether the process exists. A process that has ended but
// has not been waited for still exists in this sense, so true also means that its exit was
// collected.
bool gone(int pid) { return ::kill(pid, 0) != 0; }

// A refused connection, a time-out after one second and any status but 200 all count as no answer.
bool answers(std::uint16_t port) {
  velmora::language_pack::HttpCall call;
  call.url = "http://127.0.0.1:" + std::to_string(port) + "/v2/languages";
  call.timeout = 1s;
  auto r = velmora::language_pack::http_call(call);
  return r && r->status == 200;
}

}  // namespace

TEST(LtServer, start_ready_check_and_stop) {
  TempDir dir;
  auto state = installed_state(dir / "languagetool");
  // Installed but not started is no error to the caller: the result holds an empty list.
  EXPECT_EQ(check_grammar(state, "the the", "en-US").value(), std::vector<GrammarIssue>{}) << "not ready: no marks";

  ASSERT_TRUE(start(state).has_value());
  EXPECT_EQ(lt_status(state).kind, LtStatus::Kind::ready);
  const std::uint16_t port = lt_runtime(state).port.value();
  // Linux keeps the arguments here separated by zero bytes, which a `std::string` can hold, so the
  // search covers the whole command line.
  std::string cmdline = read_file("/proc/" + std::to_string(server_pid(state)) + "/cmdline");
  EXPECT_EQ(cmdline.find("--allow-origin"), std::string::npos) << "no web page may call the server";

  auto issues = check_grammar(state, "The the cat ate a apple.", "en-US");
  ASSERT_TRUE(issues.has_value()) << issues.error().text();
  // The numbers are start and end, with the end exclusive: "The the" covers 0 to 7, and the lone
  // "a" sits at 16, so it ends at 17.
  EXPECT_EQ(*issues, (std::vector<GrammarIssue>{{0, 7, "The the", "The"}, {16, 17, "a", "an"}}));

  // A character outside the BMP is two UTF-16 units to the server and one character here.
  auto astral = check_grammar(state, "\xF0\x9F\x98\x80 and the the end", "en-US");
  ASSERT_TRUE(astral.has_value());
  ASSERT_EQ(astral->size(), 1u);
  // The emoji is character 0, and " and " fills 1 to 5, so the match starts at 6. In UTF-16 units
  // it would start at 7, which is what an unconverted offset would show.
  EXPECT_EQ(astral->front(), (GrammarIssue{6, 13, "the the", "the"}));

  // Read before the stop, which empties the slot and with it the id.
  int pid = server_pid(state);
  stop(state);
  EXPECT_TRUE(gone(pid));
  EXPECT_FALSE(answers(port));
  EXPECT_EQ(lt_status(state).kind, LtStatus::Kind::stopped);
  EXPECT_EQ(check_grammar(state, "the the", "en-US").value(), std::vector<GrammarIssue>{});
  stop(state);  // nothing running
  EXPECT_EQ(lt_status(state).kind, LtStatus::Kind::stopped);
}

// A server that dies after it was ready: the check that meets its closed port says so and the
// service no longer claims to be ready; its slot and record are cleared.
TEST(LtServer, a_server_that_died_while_ready_is_noticed_by_the_next_check) {
  TempDir dir;
  auto state = installed_state(dir / "languagetool");
  ASSERT_TRUE(start(state).has_value());
  ASSERT_TRUE(check_grammar(state, "the the", "en-US").has_value());
  const int pid = server_pid(state);
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  std::expected<std::vector<GrammarIssue>, LtError> checked;
  // `kill` returns before the process is necessarily gone, so a check may still succeed for a
  // moment. The loop repeats until one fails, sleeping at most 200 times 20 ms, and leaves the
  // last result in `checked`.
  for (int i = 0; i < 200 && (checked = check_grammar(state, "the the", "en-US")).has_value(); ++i) std::this_thread::sleep_for(20ms);
  ASSERT_FALSE(checked.has_value());
  // Signal 9 is the SIGKILL sent above, so the text shows that the server's exit status was read
  // and not just a refused connection.
  const std::string lost = "IO error: LanguageTool server exited unexpectedly (signal 9)";
  EXPECT_EQ(checked.error().text(), lost);
  EXPECT_EQ(lt_status(state), LtStatus::failed(lost));
  EXPECT_EQ(server_pid(state), -1);
  EXPECT_FALSE(fs::exists(dir / "languagetool" / "server.pid"));
  // The loss is reported by one check; after it the service is simply not ready, and checks return
  // empty lists again.
  EXPECT_EQ(check_grammar(state, "the the", "en-US").value(), std::vector<GrammarIssue>{}) << "not ready: no marks";
}

TEST(LtServer, start_before_provisioning_and_a_ready_state_without_a_port) {
  TempDir dir;
  auto state = make_languagetool_state(LtConfig{dir / "lt", "6.6"});
  auto started = start(state);
  ASSERT_FALSE(started.has_value());
  EXPECT_EQ(started.error().text(), "provisioning failed: call provision() before start()");
  // The refused start leaves the status as it was instead of turning it into a failure.
  EXPECT_EQ(lt_status(state).kind, LtStatus::Kind::not_installed);

  // Forces a state in which the status says ready but no port is known. The check must return an
  // error here, not the empty list it gives for other states, and the message quotes the status as
  // it stands.
  set_lt_status(state, LtStatus::of(LtStatus::Kind::ready));
  EXPECT_EQ(check_grammar(state, "x", "en").error().text(), "engine not ready (state: ready)");
}

TEST(LtServer, reaping_ends_only_a_server_of_this_installations_jar) {
  TempDir dir;
  auto state = installed_state(dir / "languagetool");
  const std::string jar = server_jar_path(dir / "languagetool", "6.6").string();
  TempDir other;
  write_file(other / "languagetool-server.jar", read_file(STAND_IN_JAR));
  // Both processes run the same class with the same arguments and differ in the jar's path alone.
  // They are spawned outside the service, so no `server.pid` names them and the start has to find
  // the stray among the running processes.
  auto ours = ChildProcess::spawn(ChildOptions{{"java", "-cp", jar, "org.languagetool.server.HTTPServer", "--port", "0"}}).value();
  auto theirs = ChildProcess::spawn(ChildOptions{
      {"java", "-cp", (other / "languagetool-server.jar").string(), "org.languagetool.server.HTTPServer", "--port", "0"}}).value();
  // Gives both processes time to come up before the start looks for strays.
  std::this_thread::sleep_for(300ms);
  ASSERT_TRUE(start(state).has_value());
  EXPECT_TRUE(ours.wait_for(5s).has_value()) << "the stray server of this jar was ended";
  EXPECT_FALSE(theirs.try_wait().has_value()) << "another installation's server is left alone";
  stop(state);
}

// Each spawn is recorded with the application that started it; a start-up ends the recorded
// server only when that application is gone, and never a process that merely holds its id.
TEST(LtServer, a_start_up_ends_only_a_server_whose_application_is_gone) {
  using velmora::util_io::process_started;
  TempDir dir;
  const fs::path install = dir / "languagetool";
  auto state = installed_state(install);
  ASSERT_TRUE(start(state).has_value());
  EXPECT_TRUE(fs::exists(install / "server.pid"));
  stop(state);
  EXPECT_FALSE(fs::exists(install / "server.pid")) << "a stop forgets the server";
  ASSERT_TRUE(start(state).has_value());
  const int server = server_pid(state);
  // An id can be reused once its process has ended, so the record pairs each id with that
  // process's start time. The two together tell the recorded process from a later one with the
  // same id.
  const std::string spawned = read_file(install / "server.pid");  // "<server> <started> <application> <started>"
  EXPECT_EQ(spawned, std::to_string(server) + " " + std::to_string(process_started(server).value()) + " " +
                         std::to_string(::getpid()) + " " + std::to_string(process_started(::getpid()).value()) + "\n");

  // Stands in for the owning application; it has to stay alive while the cases that name it run.
  auto application = ChildProcess::spawn(ChildOptions{{"sleep", "30"}}).value();
  auto stranger = ChildProcess::spawn(ChildOptions{{"sleep", "30"}}).value();
  auto ended = ChildProcess::spawn(ChildOptions{{"true"}}).value();
  // The id is noted first and the child waited for after, which frees the id. From then on it
  // stands for an application that has ended.
  const int gone_pid = ended.pid();
  (void)ended.wait();
  auto record = [](int pid, std::uint64_t started, int owner, std::uint64_t owner_started) {
    return std::to_string(pid) + " " + std::to_string(started) + " " + std::to_string(owner) + " " + std::to_string(owner_started) + "\n";
  };
  const int app = application.pid();
  const std::uint64_t app_started = process_started(app).value();
  const int other = stranger.pid();
  const std::uint64_t other_started = process_started(other).value();
  // The record each case writes, from the running server's id and start time.
  struct Case {
    const char* what;
    std::function<std::string(int, std::uint64_t)> record;
    // True needs two things: the recorded server id and start time match a live process, and the
    // recorded application does not. With `t + 1` the first fails and the server is spared; with
    // `app_started + 1` the first holds and the application counts as gone, so the server is
    // ended.
    bool reaped;
  } cases[] = {
      {"its application runs", [&](int pid, std::uint64_t t) { return record(pid, t, app, app_started); }, false},
      {"the id names another process now", [&](int, std::uint64_t) { return record(other, other_started, gone_pid, 1); }, false},
      {"our server, started at another time", [&](int pid, std::uint64_t t) { return record(pid, t + 1, gone_pid, 1); }, false},
      {"its application is gone", [&](int pid, std::uint64_t t) { return record(pid, t, gone_pid, 1); }, true},
      {"its application's id was taken by a later process",
       [&](int pid, std::uint64_t t) { return record(pid, t, app, app_started + 1); }, true},
  };
  for (const auto& c : cases) {
    // A case that ended the server leaves the slot empty, giving -1, so the next one starts a new
    // server. The other cases hand their running server on.
    if (server_pid(state) < 0) {
      ASSERT_TRUE(start(state).has_value()) << c.what;
    }
    const int running = server_pid(state);
    // Replaces the record that the start wrote, which names this test as the application.
    write_file(install / "server.pid", c.record(running, process_started(running).value()));
    EXPECT_EQ(reap_abandoned_server(lt_config(state)), c.reaped ? std::optional<int>(running) : std::nullopt) << c.what;
    // The record stays while its application runs. In the other four cases it is removed, even in
    // the two where no process was ended.
    EXPECT_EQ(fs::exists(install / "server.pid"), std::string_view(c.what) == "its application runs") << c.what;
    std::lock_guard slot(state.server->mutex);
    // An ended server gets up to 10 s to exit. For one that should live on, 200 ms is the time in
    // which a wrong signal would show.
    EXPECT_EQ(state.server->server->child->child->wait_for(c.reaped ? 10s : 200ms).has_value(), c.reaped) << c.what;
    // Reaping is given the configuration and not the state, so the slot still holds the dead child
    // and is cleared by hand.
    if (c.reaped) state.server->server.reset();
  }
  EXPECT_FALSE(stranger.try_wait().has_value()) << "the stranger runs on";
  EXPECT_FALSE(application.try_wait().has_value());
  stop(state);
}

TEST(LtServer, a_server_that_never_answers_times_out) {
  TempDir dir;
  fs::path java = dir / "silent-java";
  // Ignores its arguments and opens no port. `exec` puts `sleep` in place of the shell, so ending
  // the recorded process leaves no child behind.
  write_file(java, "#!/bin/sh\nexec sleep 30\n");
  fs::permissions(java, fs::perms::owner_all);
  // The last argument is the start-up time-out, the 1s that the error text repeats.
  auto state = installed_state(dir / "languagetool", java.string(), 1s);
  auto started = start(state, LtTimings{100ms, 200ms, 200ms, 50ms});
  ASSERT_FALSE(started.has_value());
  EXPECT_EQ(started.error().text(), "server startup timed out after 1s");
  EXPECT_EQ(lt_status(state), LtStatus::failed("server startup timed out after 1s"));
  std::lock_guard slot(state.server->mutex);
  // A start that timed out must not leave its process in the slot.
  EXPECT_FALSE(state.server->server.has_value());
}

TEST(LtServer, starts_and_stops_are_serialised) {
  TempDir dir;
  auto state = installed_state(dir / "languagetool");
  // Each thread writes its own result, and both are read after the joins, so they need no lock.
  std::expected<void, LtError> a, b;
  std::thread first([&] { a = start(state); });
  std::thread second([&] { b = start(state); });
  first.join();
  second.join();
  ASSERT_TRUE(a.has_value() && b.has_value()) << "the second start waits instead of reaping the first's server";
  EXPECT_EQ(lt_status(state).kind, LtStatus::Kind::ready);
  EXPECT_TRUE(answers(lt_runtime(state).port.value()));

  // A stop during a start's readiness wait ends it without waiting out the deadline.
  fs::path java = dir / "silent-java";
  write_file(java, "#!/bin/sh\nexec sleep 30\n");
  fs::permissions(java, fs::perms::owner_all);
  // The server from the first half is still up. `waiting` can end in failure only if this start
  // goes on to run the silent script instead of reporting the running server.
  set_java(state, java.string(), false);
  std::expected<void, LtError> waiting;
  std::thread starter([&] { waiting = start(state); });
  // Lets the starter thread reach its readiness wait; a stop that came before the start would have
  // nothing to interrupt.
  std::this_thread::sleep_for(700ms);
  auto began = std::chrono::steady_clock::now();
  stop(state);
  starter.join();
  // The fixture's start-up time-out is 30 s, so less than 10 s shows that the stop cut the wait
  // short.
  EXPECT_LT(std::chrono::steady_clock::now() - began, 10s);
  EXPECT_FALSE(waiting.has_value());
  // The interrupted start fails, yet the status must be `stopped` and not an error, because the
  // stop was asked for.
  EXPECT_EQ(lt_status(state).kind, LtStatus::Kind::stopped);
  std::lock_guard slot(state.server->mutex);
  EXPECT_FALSE(state.server->server.has_value());
}

// The writer asks to install again while the server runs: the installation is found in
// place, and the running server stays ready for the checks.
TEST(LtServer, installing_again_while_the_server_runs_keeps_it_ready) {
  TempDir dir;
  auto state = installed_state(dir / "languagetool");
  ASSERT_TRUE(start(state).has_value());
  // The fixture configures no digest, and a download without one is refused. Success therefore
  // shows that the existing installation was accepted and nothing was fetched.
  ASSERT_TRUE(provision(state, {}).has_value());
  EXPECT_EQ(lt_status(state).kind, LtStatus::Kind::ready);
  auto issues = check_grammar(state, "The the cat.", "en-US");
  ASSERT_TRUE(issues.has_value()) << issues.error().text();
  EXPECT_EQ(issues->size(), 1u) << "the running server still checks";
  stop(state);
}

// Another program holds the chosen port: our own server cannot listen there and ends, while
// the other answers the probe. That answer is not our server's, and the writer's text must
// never be sent to it.
TEST(LtServer, an_answer_from_a_port_another_program_holds_is_not_ready) {
  TempDir dir;
  TempDir other;
  const fs::path other_jar = other / "languagetool-server.jar";
  // The same server under another path, so reaping by this installation's jar does not touch it.
  write_file(other_jar, read_file(STAND_IN_JAR));
  const fs::path pid_file = dir / "impostor.pid";
  fs::path java = dir / "crowded-java";
  // Arguments: -cp JAR CLASS --port N. Another installation's server takes port N first; this
  // "server" stays up a while (as a slow start would) and then ends, unable to listen.
  // (It runs outside this "server"'s own process tree: a subshell starts it and ends.)
  write_file(java, "#!/bin/bash\n(java -cp '" + other_jar.string() + "' org.languagetool.server.HTTPServer --port \"$5\" "
                   "</dev/null >/dev/null 2>&1 & echo $! > '" + pid_file.string() + "')\n"
                   "for i in $(seq 1 200); do (exec 3<>/dev/tcp/127.0.0.1/$5) 2>/dev/null && break; sleep 0.1; done\n"
                   "sleep 2\nexit 1\n");
  fs::permissions(java, fs::perms::owner_all);
  // The script waits about 20 s for the port at most and then 2 s more, so with 30 s its exit
  // comes before the time-out and decides the error.
  auto state = installed_state(dir / "languagetool", java.string(), 30s);
  auto started = start(state, LtTimings{100ms, 2000ms, 200ms, 100ms});
  int impostor = -1;
  if (auto text = velmora::util_io::testing::read_file(pid_file); !text.empty()) impostor = std::stoi(text);
  // What the test needs to know is gathered here and asserted further down. A failing ASSERT
  // leaves the function at once and would otherwise let the other server run on.
  const bool impostor_answered = impostor > 0 && !gone(impostor);
  // The port has to be still readable after the failed start; 0 is the fallback and gets no
  // answer.
  const bool left_alone = answers(lt_runtime(state).port.value_or(0));
  if (impostor > 0) {
    ::kill(impostor, SIGKILL);
    // The other server is not a child of this test and cannot be waited for, so its end is polled
    // for, up to 5 s of sleeping.
    for (int i = 0; i < 100 && !gone(impostor); ++i) std::this_thread::sleep_for(50ms);
  }
  ASSERT_TRUE(impostor_answered) << "the other program was running; start: " << (started ? "ready" : started.error().text());
  // If the start wrongly succeeded, its server is stopped before the next assertion can leave the
  // test.
  if (started) stop(state);
  ASSERT_FALSE(started.has_value()) << "ready on another program's answer";
  EXPECT_TRUE(started.error().text().starts_with("IO error: LanguageTool server exited before it was ready"))
      << started.error().text();
  EXPECT_EQ(lt_status(state).kind, LtStatus::Kind::error);
  EXPECT_TRUE(left_alone) << "the other program is not asked to quit";
  EXPECT_EQ(check_grammar(state, "the the", "en-US").value(), std::vector<GrammarIssue>{}) << "nothing is sent";
  std::lock_guard slot(state.server->mutex);
  EXPECT_FALSE(state.server->server.has_value());
}

TEST(LtCheck, form_body_strict_records_and_errors) {
  LoopbackServer server;
  server.route("/v2/check", Route{200, R"({"matches":[{"message":"m","shortMessage":"s","replacements":[],"offset":9,"length":50,)"
                                      R"("rule":{"id":"R","category":{"id":"C","name":"N"}}}]})"});
  // The text has 9 characters and the reply's offset is 9, its very end, so none of the 50 claimed
  // characters remain and the length becomes 0.
  auto matches = lt_check(server.port(), "a b&c=d é", "en-US");
  ASSERT_TRUE(matches.has_value()) << matches.error().text();
  // Spaces become `+`, and `é` is sent as its two UTF-8 bytes. An unescaped `&` or `=` in the text
  // would be read as the start of another form field.
  EXPECT_EQ(server.recorded().back().body, "text=a+b%26c%3Dd+%C3%A9&language=en-US");
  EXPECT_NE(server.recorded().back().head.find("Content-Type: application/x-www-form-urlencoded"), std::string::npos);
  ASSERT_EQ(matches->size(), 1u);
  EXPECT_EQ(matches->front().offset, 9u);
  EXPECT_EQ(matches->front().length, 0u) << "clamped to the text's 9 characters";

  server.route("/v2/check", Route{200, R"({"matches":[{"message":"m","replacements":[],"offset":0,"length":1,)"
                                      R"("rule":{"id":"R","category":{"id":"C","name":"N"}}}]})"});
  // The reply lacks `shortMessage` and is refused as a whole; no default is filled in.
  auto missing = lt_check(server.port(), "x", "en");
  ASSERT_FALSE(missing.has_value());
  EXPECT_TRUE(missing.error().text().starts_with("JSON error: missing field `shortMessage`")) << missing.error().text();

  // The status decides before the body: "boom" is not JSON, but the error is an HTTP one.
  server.route("/v2/check", Route{500, "boom"});
  EXPECT_TRUE(lt_check(server.port(), "x", "en").error().text().starts_with("HTTP error: "));
}

TEST(LtCheck, utf16_indices_become_code_points) {
  // The literal is split before "b" because a hex escape takes in every hex digit that follows,
  // and `b` is one.
  const std::string text = "a\xF0\x9F\x98\x80" "b\xC3\xA9";  // a, U+1F600, b, é
  struct Case {
    // The emoji takes units 1 and 2. Index 2 falls between its halves and goes back to character
    // 1, index 3 is the "b" at character 2, and 99 is held at the text's 4 characters.
    std::uint64_t utf16, points;
  } cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 3}, {5, 4}, {99, 4}};
  for (const auto& c : cases) EXPECT_EQ(utf16_to_code_points(text, c.utf16), c.points) << c.utf16;
}

// Every match of one reply is converted against the same text: offsets at and inside astral
// characters, zero lengths and lengths running past the end, many matches at once.
TEST(LtCheck, every_match_of_a_reply_becomes_code_points) {
  const std::string text = "a\xF0\x9F\x98\x80" "b\xC3\xA9 \xF0\x9F\x98\x80\xF0\x9F\x98\x80 z";  // 10 UTF-16 units
  const std::uint64_t points = 9;
  std::string body = R"({"matches":[)";
  // Keeps the pairs in the order they go into the reply; the results are compared by position, so
  // `lt_check` has to preserve that order.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> asked;
  for (std::uint64_t offset = 0; offset <= 12; ++offset) {
    // Five lengths for each of 13 offsets make 65 matches in one reply.
    for (std::uint64_t length : {0u, 1u, 2u, 3u, 40u}) {
      asked.emplace_back(offset, length);
      // Doubled braces are how fmt writes a literal one. The current pair is already counted in
      // `asked`, so size 1 marks the first match, which gets no comma before it.
      body += fmt::format(R"({}{{"message":"m","shortMessage":"s","replacements":[],"offset":{},"length":{},)"
                          R"("rule":{{"id":"R","category":{{"id":"C","name":"N"}}}}}})",
                          asked.size() == 1 ? "" : ",", offset, length);
    }
  }
  body += "]}";
  LoopbackServer server;
  server.route("/v2/check", Route{200, body});
  auto matches = lt_check(server.port(), text, "en-US");
  ASSERT_TRUE(matches.has_value()) << matches.error().text();
  ASSERT_EQ(matches->size(), asked.size());
  for (std::size_t i = 0; i < asked.size(); ++i) {
    const auto [offset, length] = asked[i];
    const std::uint64_t start = std::min(utf16_to_code_points(text, offset), points);
    // The end is converted from offset plus length as one UTF-16 index; converting the length
    // alone would miscount when an emoji lies inside the match. For offset 1 and length 2 the
    // start is 1 and the end 2, so one character.
    const std::uint64_t end = utf16_to_code_points(text, offset + length);
    EXPECT_EQ((*matches)[i].offset, start) << offset << "+" << length;
    // The inner `min` keeps the unsigned subtraction from wrapping if the end lay before the
    // start, and the outer one stops the length at the end of the text. Offset 11 with length 40
    // starts at character 8 and ends at 9, giving 1.
    EXPECT_EQ((*matches)[i].length, std::min(end - std::min(end, start), points - start)) << offset << "+" << length;
  }
}
