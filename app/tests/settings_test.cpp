#include <gtest/gtest.h>

#include <set>

#include "test_app.hpp"
#include "velmora/app/settings.hpp"
#include "velmora/app/settings_store.hpp"
#include "velmora/util-io/testing/log_capture.hpp"

namespace velmora::app {
namespace {

using testing::TestApp;
using util_io::LogLevel;
using util_io::testing::LogCapture;
using util_io::testing::read_file;
using util_io::testing::write_file;
namespace fs = std::filesystem;

TEST(Settings, round_trip_through_memory_and_the_file) {
  TestApp t;
  EXPECT_EQ(read_setting(*t.app, "mcp.enabled"), std::nullopt);
  save_setting(*t.app, "mcp.enabled", false);
  save_setting(*t.app, "cloudSync.remoteName", "drive");
  save_setting(*t.app, "popupGeometry", Json{{"doc", Json{{"x", 1}, {"width", 2.5}}}});
  EXPECT_EQ(read_setting(*t.app, "mcp.enabled"), Json(false));
  EXPECT_EQ(read_setting_string(*t.app, "cloudSync.remoteName"), "drive");
  EXPECT_EQ(read_setting_string(*t.app, "mcp.enabled"), std::nullopt);
  // Members in byte order of their keys, nested ones too, two-space indents.
  EXPECT_EQ(read_file(t.data_dir() / "settings.json"),
            "{\n"
            "  \"cloudSync.remoteName\": \"drive\",\n"
            "  \"mcp.enabled\": false,\n"
            "  \"popupGeometry\": {\n"
            "    \"doc\": {\n"
            "      \"width\": 2.5,\n"
            "      \"x\": 1\n"
            "    }\n"
            "  }\n"
            "}");
  remove_setting(*t.app, "cloudSync.remoteName");
  EXPECT_EQ(read_setting(*t.app, "cloudSync.remoteName"), std::nullopt);

  // A second application over the same folder reads what the first saved.
  TestApp other;
  fs::create_directories(other.data_dir());
  fs::copy_file(t.data_dir() / "settings.json", other.data_dir() / "settings.json");
  EXPECT_EQ(read_setting(*other.app, "mcp.enabled"), Json(false));
  EXPECT_EQ(read_setting(*other.app, "cloudSync.remoteName"), std::nullopt);
}

TEST(Settings, removing_an_absent_key_still_saves_without_a_message) {
  TestApp t;
  LogCapture capture;
  remove_setting(*t.app, "nothing");
  EXPECT_EQ(read_file(t.data_dir() / "settings.json"), "{}");
  EXPECT_EQ(capture.records().size(), 0u);
}

TEST(Settings, keeps_a_value_in_memory_when_the_file_cannot_be_written) {
  TestApp t;
  // A file where the application-data folder should be: no save can succeed, even as root.
  write_file(t.data_dir(), "in the way");
  LogCapture capture;
  save_setting(*t.app, "mcp.enabled", true);
  remove_setting(*t.app, "other");
  EXPECT_EQ(read_setting(*t.app, "mcp.enabled"), Json(true));
  EXPECT_EQ(capture.count(LogLevel::warn, "velmora_app::settings"), 2u);
  auto records = capture.records();
  EXPECT_EQ(records[0].message.rfind("settings: could not save mcp.enabled: I/O error writing ", 0), 0u);
  EXPECT_EQ(records[1].message.rfind("settings: could not save the removal of other: ", 0), 0u);
}

// A file that holds no settings (half written by another program, not JSON, another shape) is
// kept aside under its own name and the store starts from its defaults: otherwise no setting
// and no recent project could ever be kept again. Both stores of the application-data folder.
TEST(Settings, a_file_without_settings_is_kept_aside_and_the_store_starts_afresh) {
  for (const char* file : {"settings.json", "recent-projects.json"}) {
    for (const char* bad : {"{\"ui.theme\": \"da", "not json", "[1, 2]", "{\"a\": 1} trailing"}) {
      SCOPED_TRACE(std::string(file) + " holding " + bad);
      util_io::testing::TempDir t;
      write_file(t.path() / file, bad);
      SettingsStore store(t.path() / file);
      LogCapture capture;
      auto got = store.get("a");
      ASSERT_TRUE(got) << got.error().message;
      EXPECT_EQ(*got, std::nullopt);
      ASSERT_TRUE(store.set("a", 2));
      EXPECT_EQ(read_file(t.path() / file), "{\n  \"a\": 2\n}");
      std::vector<fs::path> aside;
      for (const auto& e : fs::directory_iterator(t.path())) {
        if (e.path().filename() != file) aside.push_back(e.path());
      }
      ASSERT_EQ(aside.size(), 1u);
      const std::string stem = fs::path(file).stem().string();
      EXPECT_TRUE(aside[0].filename().string().starts_with(stem + ".corrupt-")) << aside[0];
      EXPECT_EQ(aside[0].extension(), ".json");
      EXPECT_EQ(read_file(aside[0]), bad);
      ASSERT_EQ(capture.count(LogLevel::warn, "velmora_app::settings"), 1u);
      const std::string said = capture.records()[0].message;
      EXPECT_NE(said.find((t.path() / file).string()), std::string::npos) << said;
      EXPECT_NE(said.find(aside[0].string()), std::string::npos) << said;
    }
  }
}

// A second corrupt file in the same second does not replace the first one kept aside.
TEST(Settings, a_file_kept_aside_never_replaces_an_earlier_one) {
  util_io::testing::TempDir t;
  for (const char* bad : {"first", "second", "third"}) {
    write_file(t.path() / "settings.json", bad);
    SettingsStore store(t.path() / "settings.json");
    EXPECT_TRUE(store.get("a"));
  }
  std::set<std::string> kept;
  for (const auto& e : fs::directory_iterator(t.path())) kept.insert(read_file(e.path()));
  EXPECT_EQ(kept, (std::set<std::string>{"first", "second", "third"}));
}

// A settings file that cannot be read at all (here a folder in its place) is left as it is.
TEST(Settings, a_store_that_cannot_be_opened_answers_nothing_and_writes_nothing) {
  TestApp t;
  write_file(t.data_dir() / "settings.json" / "inside", "kept");
  LogCapture capture;
  EXPECT_EQ(read_setting(*t.app, "a"), std::nullopt);
  save_setting(*t.app, "a", 2);
  remove_setting(*t.app, "a");
  EXPECT_EQ(read_file(t.data_dir() / "settings.json" / "inside"), "kept");
  EXPECT_EQ(capture.records().size(), 0u);
}

TEST(Settings, download_overrides_come_from_downloads_keys) {
  TestApp t;
  save_setting(*t.app, "downloads.rclone.archive.url", "http://127.0.0.1:9/rclone.zip");
  save_setting(*t.app, "downloads.rclone.archive.sha256", 7);
  auto d = engine_defaults(settings_overrides(*t.app));
  EXPECT_EQ(d.rclone.archive.url, "http://127.0.0.1:9/rclone.zip");
  EXPECT_EQ(d.rclone.archive.sha256.size(), 64u);  // a number is not a text: ignored
}

}  // namespace
}  // namespace velmora::app
