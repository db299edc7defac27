// The grammar commands end to end over the stand-in server installed in the data folder.
#include <gtest/gtest.h>

#include <thread>

#include "test_app.hpp"
#include "velmora/app/states.hpp"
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

}  // namespace
}  // namespace velmora::app
