// The grammar commands end to end over the stand-in server installed in the data folder.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "test_app.hpp"
#include "velmora/app/states.hpp"
#include "velmora/util-io/child_process.hpp"
#include "velmora/util-io/process_table.hpp"
#include "velmora/util-io/testing/temp_dir.hpp"

namespace velmora::app {
namespace {

using namespace std::chrono_literals;
using testing::TestApp;

std::optional<Json> nth_lt_event(TestApp& t, std::size_t n) {
  auto deadline = std::chrono::steady_clock::now() + 30s;
  while (std::chrono::steady_clock::now() < deadline) {
    std::vector<Json> seen;
    for (const auto& e : t.events->events()) {
      if (e.name == "lt_status") seen.push_back(e.payload);
    }
    if (seen.size() >= n) return seen[n - 1];
    std::this_thread::sleep_for(20ms);
  }
  return std::nullopt;
}

TEST(LanguageToolCommands, install_state_start_check_and_stop) {
  TestApp t;
  auto& lt = t.app->state<LanguageToolState>();
  lt.config->lock_ignoring_poison()->install_dir = t.data_dir() / "languagetool";
  EXPECT_EQ(t.call("lt_get_status").value, (Json{{"kind", "not_installed"}}));
  EXPECT_EQ(t.call("check_grammar", Json{{"text", "the the"}, {"lang", "en-US"}}).value, Json::array())
      << "not ready: no marks, no error";

  EXPECT_EQ(t.call("lt_start").value, Json(nullptr));
  EXPECT_EQ(nth_lt_event(t, 1), (Json{{"kind", "error"}, {"message", "provisioning failed: call provision() before start()"}}));
  EXPECT_EQ(t.call("lt_get_status").value, (Json{{"kind", "not_installed"}}));

  // The stand-in where an installation puts the server, run by the machine's Java.
  auto dir = languagetool::lt_config(lt).install_dir;
  util_io::testing::write_file(languagetool::server_jar_path(dir, "6.6"), util_io::testing::read_file(STAND_IN_JAR));
  util_io::testing::write_file(dir / "version.json", languagetool::write_version_json({"6.6", "", "java", true}));
  EXPECT_EQ(t.call("lt_get_status").value, (Json{{"kind", "stopped"}}));

  EXPECT_EQ(t.call("lt_start").value, Json(nullptr));
  EXPECT_EQ(nth_lt_event(t, 2), (Json{{"kind", "ready"}, {"using_system_java", true}}));
  EXPECT_EQ(t.call("lt_get_status").value, (Json{{"kind", "ready"}, {"using_system_java", true}}));
  auto issues = t.call("check_grammar", Json{{"text", "I saw the the cat."}, {"lang", "en-US"}});
  EXPECT_EQ(issues.value.dump(), R"([{"start":6,"end":13,"original":"the the","suggestion":"the"}])");

  EXPECT_EQ(t.call("lt_stop").value, Json(nullptr));
  EXPECT_EQ(nth_lt_event(t, 3), (Json{{"kind", "stopped"}}));
  EXPECT_EQ(t.call("check_grammar", Json{{"text", "the the"}, {"lang", "en-US"}}).value, Json::array());
}

// The grammar server dies after it was ready (killed, out of memory): the next check notices,
// the service is restarted once and the checks go on; a second death is reported, not hidden.
TEST(LanguageToolCommands, a_server_that_dies_while_ready_is_restarted_once_then_reported) {
  TestApp t;
  auto& lt = t.app->state<LanguageToolState>();
  const auto dir = t.data_dir() / "languagetool";
  lt.config->lock_ignoring_poison()->install_dir = dir;
  util_io::testing::write_file(languagetool::server_jar_path(dir, "6.6"), util_io::testing::read_file(STAND_IN_JAR));
  util_io::testing::write_file(dir / "version.json", languagetool::write_version_json({"6.6", "", "java", true}));
  const Json ready{{"kind", "ready"}, {"using_system_java", true}};
  const Json text{{"text", "I saw the the cat."}, {"lang", "en-US"}};
  const std::string issues = R"([{"start":6,"end":13,"original":"the the","suggestion":"the"}])";
  auto kill_server = [&] {
    int pid = -1;
    {
      std::lock_guard slot(lt.server->mutex);
      if (lt.server->server) pid = lt.server->server->child->child->pid();
    }
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    // Noticed by a check once its port refuses and its exit can be collected; under load a
    // refusal can come first, and that check leaves the status as it was.
    for (int i = 0; i < 200; ++i) {
      (void)t.call("check_grammar", text);
      if (t.call("lt_get_status").value.value("kind", std::string()) != "ready") break;
      std::this_thread::sleep_for(20ms);
    }
  };

  EXPECT_EQ(t.call("lt_start").value, Json(nullptr));
  ASSERT_EQ(nth_lt_event(t, 1), ready);
  kill_server();
  EXPECT_EQ(nth_lt_event(t, 2), (Json{{"kind", "starting"}})) << "the writer sees the service come back";
  EXPECT_EQ(nth_lt_event(t, 3), ready);
  EXPECT_EQ(t.call("check_grammar", text).value.dump(), issues);

  kill_server();
  const Json lost{{"kind", "error"}, {"message", "IO error: LanguageTool server exited unexpectedly (signal 9)"}};
  EXPECT_EQ(nth_lt_event(t, 4), lost) << "restarted once only";
  EXPECT_EQ(t.call("lt_get_status").value, lost);
  EXPECT_EQ(t.call("check_grammar", text).value, Json::array());

  // The writer's own start is a fresh beginning: its server is restarted once again.
  EXPECT_EQ(t.call("lt_start").value, Json(nullptr));
  ASSERT_EQ(nth_lt_event(t, 5), ready);
  kill_server();
  EXPECT_EQ(nth_lt_event(t, 6), (Json{{"kind", "starting"}}));
  EXPECT_EQ(nth_lt_event(t, 7), ready);
  EXPECT_EQ(t.call("lt_stop").value, Json(nullptr));
  EXPECT_EQ(nth_lt_event(t, 8), (Json{{"kind", "stopped"}}));
}

// The application is killed outright (as a driver ends its session) while its grammar server
// runs: the next start-up of the application ends that server.
TEST(LanguageToolCommands, a_server_left_by_a_killed_application_is_ended_at_the_next_start_up) {
  namespace fs = std::filesystem;
  using util_io::ChildOptions;
  using util_io::ChildProcess;
  util_io::testing::TempDir dir;
  const fs::path data = dir / "data";
  const fs::path jar = languagetool::server_jar_path(data / "languagetool", "6.6");
  util_io::testing::write_file(jar, util_io::testing::read_file(STAND_IN_JAR));
  util_io::testing::write_file(data / "languagetool" / "version.json", languagetool::write_version_json({"6.6", "", "java", true}));
  const fs::path input = dir / "input", output = dir / "output";
  ASSERT_EQ(::mkfifo(input.c_str(), 0600), 0);
  // The headless host is the application here: its start-up is the application's.
  auto host = [&](const fs::path& from) {
    return ChildProcess::spawn(ChildOptions{
        {"/bin/sh", "-c", "exec \"$0\" <\"$1\" >\"$2\" 2>/dev/null", VELMORA_INVOKE_PATH, from.string(), output.string()},
        {{"VELMORA_DATA_DIR", data.string()}, {"VELMORA_RESOURCE_DIR", (fs::path(VELMORA_SOURCE_DIR) / "app/resources").string()}}});
  };
  auto servers = [&] {
    return util_io::processes_where([&](const std::vector<std::string>& args) { return std::ranges::find(args, jar.string()) != args.end(); });
  };
  std::vector<int> left;
  struct EndAll {
    std::vector<int>& pids;
    ~EndAll() {
      for (int pid : pids) ::kill(pid, SIGKILL);
    }
  } end_all{left};

  auto first = host(input);
  ASSERT_TRUE(first.has_value()) << first.error();
  int feed = -1;
  for (int i = 0; i < 500 && feed < 0; ++i) {
    feed = ::open(input.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);  // once the host reads it
    if (feed < 0) std::this_thread::sleep_for(20ms);
  }
  ASSERT_GE(feed, 0);
  const std::string start = "{\"id\": 1, \"cmd\": \"lt_start\", \"args\": {}}\n";
  ASSERT_EQ(::write(feed, start.data(), start.size()), static_cast<ssize_t>(start.size()));
  bool ready = false;
  for (int i = 0; i < 600 && !ready; ++i) {
    ready = fs::exists(output) && util_io::testing::read_file(output).find(R"("kind":"ready")") != std::string::npos;
    if (!ready) std::this_thread::sleep_for(100ms);
  }
  ASSERT_TRUE(ready) << util_io::testing::read_file(output);
  left = servers();
  ASSERT_EQ(left.size(), 1u);
  (void)first->kill();
  ::close(feed);
  std::this_thread::sleep_for(300ms);
  ASSERT_TRUE(util_io::process_arguments(left.front()).has_value()) << "the server outlives its application";

  auto second = host("/dev/null");
  ASSERT_TRUE(second.has_value()) << second.error();
  ASSERT_TRUE(second->wait_for(60s).has_value()) << "the second start-up ends";
  bool ended = false;
  for (int i = 0; i < 200 && !ended; ++i) {
    ended = !util_io::process_arguments(left.front()).has_value();  // gone, or a zombie of its new parent
    if (!ended) std::this_thread::sleep_for(50ms);
  }
  EXPECT_TRUE(ended) << "the server of the killed application was ended at the next start-up";
}

}  // namespace
}  // namespace velmora::app
