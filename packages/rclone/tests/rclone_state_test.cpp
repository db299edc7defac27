#include "velmora/rclone/rclone_state.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "velmora/util-io/testing/temp_dir.hpp"

using namespace velmora::rclone;
using velmora::util_io::testing::TempDir;
using velmora::util_io::testing::write_file;

TEST(RcloneError, texts) {
  EXPECT_EQ(RcloneError::provision("x").text(), "provision error: x");
  EXPECT_EQ(RcloneError::checksum_mismatch("aa", "bb").text(), "checksum mismatch \u2014 expected aa, got bb");
  EXPECT_EQ(RcloneError::startup_timeout(15).text(), "rclone rcd startup timed out after 15s");
  EXPECT_EQ(RcloneError::rc("r").text(), "rclone rc error: r");
  EXPECT_EQ(RcloneError::job_failed("j").text(), "async job failed: j");
  EXPECT_EQ(RcloneError::io("i").text(), "I/O error: i");
  EXPECT_EQ(RcloneError::http("h").text(), "HTTP error: h");
  EXPECT_EQ(RcloneError::json("s").text(), "JSON error: s");
}

TEST(VersionJson, exact_bytes) {
  EXPECT_EQ(write_version_json({"v1.74.3", "ab12"}), "{\n  \"rclone_version\": \"v1.74.3\",\n  \"sha256\": \"ab12\"\n}");
}

TEST(CheckRcloneInstall, needs_the_executable_and_a_matching_version_file) {
  struct Case {
    const char* name;
    bool executable;
    const char* version_json;  // nullptr: none
    bool installed;
  } cases[] = {
      {"current", true, R"({"rclone_version": "v1.74.3", "sha256": "x", "other": 1})", true},
      {"other version", true, R"({"rclone_version": "v1.60.1", "sha256": "x"})", false},
      {"no digest member", true, R"({"rclone_version": "v1.74.3"})", false},
      {"no executable", false, R"({"rclone_version": "v1.74.3", "sha256": "x"})", false},
      {"no marker", true, nullptr, false},
      {"malformed", true, R"({"rclone_version": "v1.74.3", )", false},
  };
  for (const auto& c : cases) {
    TempDir dir;
    RcloneConfig config{dir.path(), "v1.74.3", "http://127.0.0.1:9/r.zip", "x"};
    if (c.executable) write_file(executable_path(config), "#!/bin/sh\n");
    if (c.version_json) write_file(version_json_path(config), c.version_json);
    EXPECT_EQ(check_rclone_install(config), c.installed) << c.name;
  }
}

TEST(RcloneClient, refuses_without_a_daemon_or_while_the_slot_is_held) {
  RcloneState state;
  EXPECT_EQ(rclone_client(state).error().text(), "provision error: rclone daemon not started; call start() first");
  state.daemon->daemon = RcloneDaemon{"/nonexistent/rclone.pid", std::make_shared<ChildSlot>(), 4242, {"u", "p"}};
  ASSERT_TRUE(rclone_client(state).has_value());
  EXPECT_EQ(rclone_client(state)->port, 4242);
  std::lock_guard held(state.daemon->mutex);
  bool got = true;
  std::thread([&] { got = rclone_client(state).has_value(); }).join();
  EXPECT_FALSE(got) << "a held slot is not waited for";
}

TEST(RcloneStatus, wire_kind_names) {
  EXPECT_EQ(kind_name(RcloneStatus::Kind::not_installed), "notInstalled");
  EXPECT_EQ(kind_name(RcloneStatus::Kind::ready), "ready");
}
