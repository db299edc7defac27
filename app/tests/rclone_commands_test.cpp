// The rclone commands: the status reply, and the one event each background task sends.
#include <signal.h>

#include <gtest/gtest.h>

#include <thread>

#include "test_app.hpp"
#include "velmora/app/states.hpp"
#include "velmora/util-io/testing/temp_dir.hpp"

namespace velmora::app {
namespace {

using namespace std::chrono_literals;
using testing::TestApp;

// Waits for the status event at position count, counting from 1 since the app started, and returns
// that one even if later events have arrived: count 2 gives seen[1]. Events come from background
// tasks, hence the polling; after ten seconds without enough of them the result is empty.
std::optional<Json> last_status_event(TestApp& t, std::size_t count) {
  auto deadline = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < deadline) {
    std::vector<Json> seen;
    for (const auto& e : t.events->events()) {
      if (e.name == "rclone_status") seen.push_back(e.payload);
    }
    if (seen.size() >= count) return seen[count - 1];
    std::this_thread::sleep_for(20ms);
  }
  return std::nullopt;
}

TEST(RcloneCommands, status_and_the_events_of_start_and_stop) {
  TestApp t;
  t.app->state<RcloneState>().config->lock_ignoring_poison()->install_dir = t.data_dir() / "rclone";
  EXPECT_EQ(t.call("rclone_get_status").value, (Json{{"kind", "notInstalled"}}));

  // The null reply says no more than that the task was accepted. Whether the start worked is told
  // by the event, here an error because nothing was provisioned.
  EXPECT_EQ(t.call("rclone_start").value, Json(nullptr));
  auto refused = last_status_event(t, 1);
  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ((*refused)["kind"], "error");
  EXPECT_EQ((*refused)["message"], "provision error: call provision() before start()");
  EXPECT_EQ(t.call("rclone_get_status").value, (Json{{"kind", "notInstalled"}})) << "the stored status is unchanged";

  EXPECT_EQ(t.call("rclone_stop").value, Json(nullptr));
  // Stopping is not an error when no daemon ever ran; it still sends its event.
  EXPECT_EQ(last_status_event(t, 2), (Json{{"kind", "stopped"}}));

  // Installed files with a stored "notInstalled" read as stopped.
  auto& state = t.app->state<RcloneState>();
  state.config->lock_ignoring_poison()->install_dir = t.data_dir() / "rclone";
  rclone::set_rclone_status(state, RcloneStatus::of(RcloneStatus::Kind::not_installed));
  // Taken after install_dir is set, since the paths below are derived from this config.
  auto config = rclone::rclone_config(state);
  util_io::testing::write_file(rclone::executable_path(config), "#!/bin/sh\n");
  util_io::testing::write_file(rclone::version_json_path(config), rclone::write_version_json({config.version, ""}));
  EXPECT_EQ(t.call("rclone_get_status").value, (Json{{"kind", "stopped"}}));
}

// A ready daemon that dies is reported by the status reply and by one event, with how it ended.
TEST(RcloneCommands, the_status_reply_notices_a_daemon_that_died) {
  TestApp t;
  auto& state = t.app->state<RcloneState>();
  state.config->lock_ignoring_poison()->install_dir = t.data_dir() / "rclone";
  auto config = rclone::rclone_config(state);
  std::filesystem::create_directories(rclone::executable_path(config).parent_path());
  // A link to the system's rclone stands in for an installed one, so this test needs
  // /usr/bin/rclone on the machine.
  std::filesystem::create_symlink("/usr/bin/rclone", rclone::executable_path(config));
  util_io::testing::write_file(rclone::version_json_path(config), rclone::write_version_json({config.version, ""}));

  EXPECT_EQ(t.call("rclone_start").value, Json(nullptr));
  // Has to be an ASSERT: without a ready daemon there may be no pid file, and the lines below
  // would have no process to signal.
  ASSERT_EQ(last_status_event(t, 1), (Json{{"kind", "ready"}}));
  const int pid = std::stoi(util_io::testing::read_file(rclone::pid_file_path(config)));
  // SIGKILL cannot be caught, so the daemon gets no chance to shut down in order. Its number, 9,
  // appears in the expected message.
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  Json reply;
  auto deadline = std::chrono::steady_clock::now() + 5s;
  // kill returns before the end of the process has been noticed, so the first replies may still
  // say "ready".
  do {
    std::this_thread::sleep_for(20ms);
    reply = t.call("rclone_get_status").value;
  } while (reply["kind"] == "ready" && std::chrono::steady_clock::now() < deadline);
  EXPECT_EQ(reply, (Json{{"kind", "error"}, {"message", "I/O error: rclone rcd ended by signal 9"}}));
  EXPECT_EQ(last_status_event(t, 2), reply);
  EXPECT_EQ(t.call("rclone_stop").value, Json(nullptr));
  // Finding "stopped" in third place also proves that the death was announced once; a repeated
  // error event would be sitting here instead.
  EXPECT_EQ(last_status_event(t, 3), (Json{{"kind", "stopped"}}));
}

}  // namespace
}  // namespace velmora::app
