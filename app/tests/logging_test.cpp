/*
 * Checks logging from the choice of records to the lines in the daily file. The first tests take
 * the parts alone: the filter built from defaults and an environment text, file names and clean-up
 * by age, the queueing writer, and the line format. Fixed times and temporary folders keep these
 * results predictable. The later tests go through the application: its commands for logging a line
 * and revealing the log folder, and finally the full setup, where a record passes the filter,
 * reaches the file and is read back after a flush.
 */
#include <gtest/gtest.h>

#include <spdlog/spdlog.h>

#include <fstream>

#include "test_app.hpp"
#include "velmora/app/logging.hpp"
#include "velmora/util-io/testing/log_capture.hpp"

namespace velmora::app {
namespace {

using util_io::LogLevel;
using util_io::testing::TempDir;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Each row gives an environment text, a record's level and target, and whether it should be
// written. An entry without a value, "spelling", lets debug records through; a bare level,
// "debug", applies to targets that no other entry covers. In "bad=[x], backup=warn ,
// nonsense=loud" the two unusable entries are dropped, while the middle one still works despite
// the spaces.
TEST(LogFilter, writes_what_the_defaults_and_the_environment_allow) {
  struct Case {
    // No value stands for an unset variable, which leaves the defaults alone in force.
    std::optional<std::string_view> env;
    LogLevel level;
    std::string_view target;
    bool written;
  };
  const Case cases[] = {
      {std::nullopt, LogLevel::info, "command_api::document", true},
      {std::nullopt, LogLevel::debug, "command_api::document", false},
      {std::nullopt, LogLevel::debug, "cloud_sync::bisync", true},
      {std::nullopt, LogLevel::info, "snapshots::store", false},
      {std::nullopt, LogLevel::info, "velmora_app::logging", true},
      {std::nullopt, LogLevel::debug, "velmora_app::logging", false},
      {std::nullopt, LogLevel::debug, "velmora_app::commands::cloud_sync", true},
      {std::nullopt, LogLevel::warn, "frontend", true},
      {std::nullopt, LogLevel::info, "assistant::router", true},
      {std::nullopt, LogLevel::error, "languagetool", false},
      // The environment cannot change a default target...
      {"command_api=debug", LogLevel::debug, "command_api::document", false},
      {"frontend=off", LogLevel::error, "frontend", true},
      // ...but adds others, and a longer target of its own overrides a default's prefix.
      {"snapshots=debug", LogLevel::debug, "snapshots::store", true},
      {"command_api::search=debug", LogLevel::debug, "command_api::search", true},
      {"command_api::search=debug", LogLevel::debug, "command_api::document", false},
      {"velmora_app::settings=error", LogLevel::warn, "velmora_app::settings", false},
      {"debug", LogLevel::debug, "rclone::daemon", true},
      {"debug", LogLevel::debug, "command_api::document", false},
      {"spelling", LogLevel::debug, "spelling::hunspell", true},
      {"bad=[x], backup=warn , nonsense=loud", LogLevel::warn, "backup::retention", true},
      {"bad=[x], backup=warn , nonsense=loud", LogLevel::info, "backup::retention", false},
      {"bad=[x], backup=warn , nonsense=loud", LogLevel::error, "nonsense", false},
  };
  for (const auto& c : cases) {
    LogFilter filter = build_log_filter(c.env);
    EXPECT_EQ(filter.enabled(c.level, c.target), c.written)
        << (c.env ? *c.env : "(unset)") << " " << util_io::log_level_name(c.level) << " " << c.target;
  }
}

// Of the two entries given, "command_api=trace" is dropped because a default already covers that
// target, which leaves 1 + 8 = 9 directives.
TEST(LogFilter, puts_the_environment_first_then_the_eight_defaults) {
  LogFilter filter = build_log_filter("snapshots=debug,command_api=trace");
  // The size is asserted first, because the indexing and the std::equal call below rely on these
  // elements being there.
  ASSERT_EQ(filter.directives().size(), 9u);
  EXPECT_EQ(filter.directives()[0], (LogDirective{"snapshots", FilterLevel::debug}));
  const auto defaults = default_log_directives();
  ASSERT_EQ(defaults.size(), 8u);
  EXPECT_EQ(defaults[0], (LogDirective{"velmora", FilterLevel::info}));
  EXPECT_EQ(defaults[1], (LogDirective{"velmora_app::commands::cloud_sync", FilterLevel::debug}));
  EXPECT_EQ(defaults[7], (LogDirective{"assistant", FilterLevel::info}));
  // The defaults must follow unchanged and in their own order after the one entry from the
  // environment.
  EXPECT_TRUE(std::equal(defaults.begin(), defaults.end(), filter.directives().begin() + 1));
}

TEST(LogFiles, are_named_by_the_utc_date) {
  using std::chrono::sys_days;
  // sys_days is midnight UTC, so the offsets below test the last second of the day and the first
  // moment of the next.
  auto day = sys_days{std::chrono::year{2025} / 3 / 3};
  EXPECT_EQ(log_file_name(day), "velmora.log.2025-03-03");
  EXPECT_EQ(log_file_name(day + 23h + 59min + 59s), "velmora.log.2025-03-03");
  EXPECT_EQ(log_file_name(day + 24h), "velmora.log.2025-03-04");
}

// Age is taken from the modification time and not from the date in the name, so a file with no
// date at all is deleted once it is too old. The prefix includes the final dot: "velmora.log"
// stays even at 40 days.
TEST(LogFiles, cleanup_deletes_only_prefixed_files_older_than_14_days) {
  TempDir dir;
  const auto now = std::chrono::system_clock::now();
  struct Case {
    const char* name;
    std::chrono::seconds age;
    bool kept;
  };
  // The rows of 14 days plus and minus 60 seconds sit on either side of the limit.
  const Case cases[] = {
      {"velmora.log.2025-01-01", 15 * 24h, false},
      {"velmora.log.2025-01-03", 13 * 24h, true},
      {"velmora.log.anything", 14 * 24h + 60s, false},
      {"velmora.log.recent", 14 * 24h - 60s, true},
      {"velmora.log", 40 * 24h, true},
      {"other.log.2025-01-01", 40 * 24h, true},
  };
  for (const auto& c : cases) {
    util_io::testing::write_file(dir / c.name, "x\n");
    // File times use their own clock, so the system time has to be converted before it is set.
    fs::last_write_time(dir / c.name, std::chrono::file_clock::from_sys(now - c.age));
  }
  // Gets the same "now" that the ages were computed from, so the time spent creating files cannot
  // move a row across the limit.
  remove_old_logs(dir.path(), now);
  for (const auto& c : cases) {
    EXPECT_EQ(fs::exists(dir / c.name), c.kept) << c.name;
  }
}

TEST(LogWriter, appends_lines_to_the_file_of_their_day) {
  TempDir dir;
  // The writer picks the file by the time passed with each line and not by the clock, so a fixed
  // day in the past works and one second after midnight starts a new file.
  auto day = std::chrono::sys_days{std::chrono::year{2025} / 3 / 3};
  auto writer = DailyLogWriter::open(dir.path(), day + 10h);
  ASSERT_TRUE(writer) << writer.error();
  (*writer)->enqueue(day + 10h, "first\n");
  (*writer)->enqueue(day + 24h + 1s, "second\n");
  (*writer)->flush();
  // Read after flush(), since the lines are queued first and written by a worker.
  EXPECT_EQ(util_io::testing::read_file(dir / "velmora.log.2025-03-03"), "first\n");
  EXPECT_EQ(util_io::testing::read_file(dir / "velmora.log.2025-03-04"), "second\n");
}

TEST(LogWriter, drops_lines_beyond_128000_waiting) {
  TempDir dir;
  auto now = std::chrono::system_clock::now();
  // Without a worker nothing leaves the queue, so the count of waiting lines is exact and does not
  // depend on thread timing.
  auto writer = DailyLogWriter::open(dir.path(), now, kLogQueueCapacity, /*start_worker=*/false);
  ASSERT_TRUE(writer);
  // Three lines more than the queue holds: 128,003 are offered, 128,000 wait and 3 are counted as
  // dropped.
  for (std::size_t i = 0; i < kLogQueueCapacity + 3; ++i) {
    (*writer)->enqueue(now, "l\n");
  }
  EXPECT_EQ((*writer)->queued(), 128'000u);
  EXPECT_EQ((*writer)->dropped(), 3u);
  (*writer)->start();
  (*writer)->flush();
  // Each line is two bytes, "l" and the line break, so a full queue gives 256,000 bytes. A smaller
  // file would mean that accepted lines were lost.
  EXPECT_EQ(util_io::testing::read_file(dir / log_file_name(now)).size(), 2u * 128'000u);
}

TEST(LogWriter, refuses_a_folder_where_the_file_cannot_be_opened) {
  TempDir dir;
  // The folder does not exist, and open() reports that as an error instead of creating it. The
  // message names the log file.
  auto writer = DailyLogWriter::open(dir / "missing", std::chrono::system_clock::now());
  ASSERT_FALSE(writer);
  EXPECT_NE(writer.error().find("velmora.log."), std::string::npos);
}

TEST(LogLine, shows_time_level_target_message_and_fields_without_colour) {
  // The microseconds are part of the time so that all six decimals show in the expected line.
  auto when = std::chrono::sys_days{std::chrono::year{2025} / 3 / 3} + 10h + 4min + 5s + 123456us;
  util_io::LogRecord record{LogLevel::warn, "frontend", "saved", {{"target", "frontend::editor"}}};
  // The level is padded to five characters, hence two spaces before WARN and one before ERROR. A
  // field value stays bare unless it needs quotes, as "a b" does below because of its space.
  EXPECT_EQ(format_log_line(record, when, false),
            "2025-03-03T10:04:05.123456Z  WARN frontend: saved target=frontend::editor\n");
  EXPECT_EQ(format_log_line({LogLevel::error, "t", "m", {{"k", "a b"}}}, when, false),
            "2025-03-03T10:04:05.123456Z ERROR t: m k=\"a b\"\n");
}

// Warn and error keep their level, while debug and the unknown "fatal" are both recorded as info.
TEST(LogEvent, records_the_interfaces_line_under_frontend) {
  testing::TestApp t;
  util_io::testing::LogCapture capture;
  struct Case {
    const char* level;
    LogLevel expected;
  };
  for (const auto& c : {Case{"warn", LogLevel::warn}, Case{"error", LogLevel::error}, Case{"debug", LogLevel::info},
                        Case{"fatal", LogLevel::info}}) {
    // Records from the previous round are removed, so exactly one must remain after the call.
    capture.clear();
    Reply r = t.call("log_event", Json{{"level", c.level}, {"target", "editor"}, {"message", "hello"}});
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.value, nullptr);
    auto records = capture.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, c.expected) << c.level;
    EXPECT_EQ(records[0].target, "frontend");
    EXPECT_EQ(records[0].message, "hello");
    // The interface's own target does not replace the record's target, which stays "frontend". It
    // is kept as a field with the prefix "frontend::", so "editor" becomes "frontend::editor".
    EXPECT_EQ(records[0].fields, (std::vector<std::pair<std::string, std::string>>{{"target", "frontend::editor"}}));
  }
}

TEST(RevealLogDir, creates_the_folder_and_reports_an_opener_that_cannot_start) {
  testing::TestApp t;
  EXPECT_TRUE(t.call("reveal_log_dir").ok);
  EXPECT_TRUE(fs::is_directory(t.data_dir() / "logs"));

  // A second application over the same data folder, differing in its viewer: the folder can be
  // found, but the program to open it does not exist.
  AppOptions options;
  options.folders = AppFolders(testing::env_with_data_dir(t.data_dir()));
  options.file_viewer = "velmora-no-such-viewer";
  auto app = build_app(std::move(options), register_all_commands);
  // The reply comes through a callback, and get() below waits for it. The callback holds a
  // reference to the promise, which must therefore live until the reply has been set.
  std::promise<Reply> p;
  invoke_handler(app, Call{"reveal_log_dir", Payload::json(Json::object()), "main", [&](Reply r) { p.set_value(r); }});
  Reply r = p.get_future().get();
  EXPECT_FALSE(r.ok);
  ASSERT_TRUE(r.value.is_string());
  // The system's own reason follows the prefix and may differ between machines, so it is not
  // compared.
  EXPECT_EQ(r.value.get<std::string>().rfind("could not open log dir: ", 0), 0u);
  app->runtime().join();

  AppOptions no_home;
  // This lookup finds no environment variable at all, so there is nothing from which a log folder
  // could be worked out.
  no_home.folders = AppFolders([](std::string_view) { return std::optional<std::string>(); });
  auto homeless = build_app(std::move(no_home), register_all_commands);
  std::promise<Reply> q;
  invoke_handler(homeless, Call{"reveal_log_dir", Payload::json(Json::object()), "main", [&](Reply r) { q.set_value(r); }});
  Reply unresolved = q.get_future().get();
  // A folder that cannot be resolved is reported with its own prefix, distinct from a viewer that
  // cannot start.
  EXPECT_EQ(unresolved.value.get<std::string>().rfind("could not resolve log dir: ", 0), 0u);
  homeless->runtime().join();
}

}  // namespace
}  // namespace velmora::app

namespace velmora::app {
namespace {

TEST(LoggingSetup, opens_the_days_file_says_where_and_bridges_plain_library_lines) {
  // Must be set before setup_logging, which builds the filter from it. The spdlog entry lets the
  // library line through, and the snapshots entry lets the debug line through.
  setenv("VELMORA_LOG", "spdlog=info,snapshots=debug", 1);
  testing::TestApp t;
  auto logs = fs::path(t.data_dir()) / "logs";
  util_io::testing::write_file(logs / "velmora.log.2000-01-01", "old\n");
  // Aged by 15 days, one more than the limit, so that setup itself has to delete it.
  fs::last_write_time(logs / "velmora.log.2000-01-01",
                      std::chrono::file_clock::from_sys(std::chrono::system_clock::now() - 15 * 24h));
  auto dir = setup_logging(*t.app, {ConsoleOutput::none});
  // Removed at once, before the first ASSERT can leave the test, so the setting does not reach
  // tests that run later in this process.
  unsetenv("VELMORA_LOG");
  ASSERT_TRUE(dir) << dir.error();
  EXPECT_EQ(*dir, logs);
  EXPECT_FALSE(fs::exists(logs / "velmora.log.2000-01-01"));

  // A line logged straight through spdlog must land in the same file, under the target "spdlog".
  spdlog::warn("from a library");
  util_io::log_debug("snapshots::store", "kept");
  // Debug is below the default level for command_api, which the environment text does not touch.
  util_io::log_debug("command_api::document", "not kept");
  util_io::log_info("db_index::db", "not kept either");
  // Lines are written in the background, so they must be flushed before the file is read.
  flush_logging();
  const std::string text = util_io::testing::read_file(logs / log_file_name(std::chrono::system_clock::now()));
  // The time takes 27 characters, as in 2025-03-03T10:04:05.123456Z, and one space follows, so the
  // padded level " INFO" starts at position 28. Finding it there proves that this is the very
  // first line.
  EXPECT_EQ(text.find(" INFO velmora_app::logging: logging to " + logs.string() + "\n"), 28u) << "the first line: " << text;
  EXPECT_NE(text.find(" WARN spdlog: from a library\n"), std::string::npos) << text;
  EXPECT_NE(text.find("DEBUG snapshots::store: kept\n"), std::string::npos) << text;
  // One search covers both rejected records, since each message contains "not kept".
  EXPECT_EQ(text.find("not kept"), std::string::npos) << text;
}

}  // namespace
}  // namespace velmora::app
