// What the start-up's configuration step writes to the log about the writer's settings.
#include <gtest/gtest.h>

#include "test_app.hpp"
#include "velmora/app/configure_services.hpp"
#include "velmora/app/states.hpp"
#include "velmora/util-io/testing/log_capture.hpp"

namespace velmora::app {
namespace {

using testing::TestApp;
using util_io::testing::write_file;

// A refused server address is named in the warning, but a password in its user part is not.
TEST(SetupLog, ARefusedServerAddressIsLoggedWithoutItsUserPart) {
  struct Case {
    std::string setting;
    std::string logged;  // the address as the warning shows it
  };
  const Case cases[] = {
      {"http://writer:hunter2@ollama.example:11434", "http://***@ollama.example:11434"},
      {"https://writer:hunter2@ollama.example/api", "https://***@ollama.example/api"},
      {"file:///etc", "file:///etc"},
  };
  for (const auto& c : cases) {
    TestApp t;
    write_file(t.data_dir() / "settings.json", Json{{"assistant.baseUrl", c.setting}}.dump());
    util_io::testing::LogCapture log;
    configure_services(t.app);
    EXPECT_EQ(t.app->state<AssistantEngineState>().record->lock_ignoring_poison()->config.server_base,
              "http://127.0.0.1:11434");
    std::string warning;
    for (const auto& r : log.records()) {
      EXPECT_EQ(r.message.find("hunter2"), std::string::npos) << r.message;
      if (r.message.find("ignoring assistant.baseUrl") != std::string::npos) warning = r.message;
    }
    EXPECT_EQ(warning, "[assistant] ignoring assistant.baseUrl='" + c.logged + "' — not an http(s) address") << c.setting;
  }
}

}  // namespace
}  // namespace velmora::app
