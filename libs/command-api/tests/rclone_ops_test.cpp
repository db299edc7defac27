// The rclone commands' background tasks against Debian's real `rclone rcd` on loopback: the one
// event each sends, and the event that tells the interface a ready daemon has gone.
#include "velmora/command-api/rclone_ops.hpp"

#include <signal.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "velmora/rclone/lifecycle.hpp"
#include "velmora/util-io/testing/temp_dir.hpp"

namespace velmora::command_api {
namespace {

using namespace std::chrono_literals;
using rclone::RcloneStatus;
using util_io::testing::TempDir;
namespace fs = std::filesystem;

constexpr const char* kRclone = "/usr/bin/rclone";

// The events in order, waited for with a limit.
class Events {
 public:
  RcloneEmit emit() {
    return [this](const RcloneStatus& s) {
      std::lock_guard lock(mutex_);
      seen_.push_back(s);
      cv_.notify_all();
    };
  }
  // The `n`-th event (from 1), or none within the limit.
  std::optional<RcloneStatus> nth(std::size_t n, std::chrono::milliseconds limit = 10s) {
    std::unique_lock lock(mutex_);
    if (!cv_.wait_for(lock, limit, [&] { return seen_.size() >= n; })) return std::nullopt;
    return seen_[n - 1];
  }
  std::size_t count() {
    std::lock_guard lock(mutex_);
    return seen_.size();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<RcloneStatus> seen_;
};

// An install folder whose bin/rclone is Debian's (through a link) or a given script.
struct Installed {
  TempDir dir;
  rclone::RcloneState state;
  explicit Installed(std::optional<std::string> script = std::nullopt, std::chrono::seconds timeout = 15s) {
    rclone::RcloneConfig config{dir / "rclone", "v1.60.1", "http://127.0.0.1:9/r.zip", "", timeout};
    fs::create_directories(config.install_dir / "bin");
    if (script) {
      util_io::testing::write_file(rclone::executable_path(config), *script);
      fs::permissions(rclone::executable_path(config), fs::perms::owner_all);
    } else {
      fs::create_symlink(kRclone, rclone::executable_path(config));
    }
    util_io::testing::write_file(rclone::version_json_path(config), rclone::write_version_json({"v1.60.1", ""}));
    state = rclone::make_rclone_state(config);
  }
  int daemon_pid() {
    std::lock_guard slot(state.daemon->mutex);
    return state.daemon->daemon ? state.daemon->daemon->child->child->pid() : -1;
  }
};

// Nothing else asks for the status: the event alone tells the interface the engine is gone.
TEST(RcloneOps, a_ready_daemon_that_dies_is_reported_by_an_error_event) {
  Installed in;
  Events events;
  rclone_start_and_report(in.state, events.emit());
  ASSERT_EQ(events.nth(1), RcloneStatus::of(RcloneStatus::Kind::ready));
  const int pid = in.daemon_pid();
  ASSERT_GT(pid, 0);
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  auto died = events.nth(2);
  ASSERT_TRUE(died.has_value()) << "no event after the daemon died";
  EXPECT_EQ(*died, RcloneStatus::failed("I/O error: rclone rcd ended by signal 9"));
  EXPECT_EQ(rclone::rclone_status(in.state), *died);
  // Once: asking again reports the same status without another event.
  EXPECT_EQ(rclone_get_status(in.state), *died);
  EXPECT_FALSE(rclone::is_rclone_ready(in.state));
  EXPECT_EQ(events.count(), 2u);

  // A daemon that a stop ends is not reported as dead.
  rclone_start_and_report(in.state, events.emit());
  ASSERT_EQ(events.nth(3), RcloneStatus::of(RcloneStatus::Kind::ready));
  rclone::stop(in.state);
  std::this_thread::sleep_for(1500ms);  // longer than the watch's look
  EXPECT_EQ(events.count(), 3u);
  EXPECT_EQ(rclone::rclone_status(in.state), RcloneStatus::of(RcloneStatus::Kind::stopped));
}

// The start's event follows the stop that ended it: "stopped", not an error or a timeout.
TEST(RcloneOps, a_start_ended_by_a_stop_reports_stopped) {
  Installed in(std::string("#!/bin/sh\nexec sleep 30\n"), 20s);
  Events events;
  std::thread starting([&] { rclone_start_and_report(in.state, events.emit()); });
  auto deadline = std::chrono::steady_clock::now() + 10s;
  while (in.daemon_pid() < 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
  ASSERT_GT(in.daemon_pid(), 0);
  rclone::stop(in.state);
  EXPECT_EQ(events.nth(1, 8s), RcloneStatus::of(RcloneStatus::Kind::stopped));
  starting.join();
  EXPECT_EQ(events.count(), 1u);
}

}  // namespace
}  // namespace velmora::command_api
