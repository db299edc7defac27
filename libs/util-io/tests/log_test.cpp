/*
 * Tests the path of a log record from the log_ functions to whichever sink is installed.
 * LogCapture stands in as that sink and stores records for counting; with a null sink, records go
 * to spdlog's default logger. Both the sink and that logger are shared by the whole process, so
 * each test that replaces one has to put the old one back.
 */
#include "velmora/util-io/log.hpp"

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <sstream>

#include "velmora/util-io/testing/log_capture.hpp"

namespace velmora::util_io {
namespace {

using testing::LogCapture;

TEST(Log, capture_counts_records_by_level_and_target_prefix) {
  LogCapture capture;
  log_warn("project_manager::lifecycle", "could not read {}: {}", "a.md", 3);
  log_warn("project_manager::cache", "stale");
  log_error("project_manager::lifecycle", "broken");
  log_info("fs_watcher", "started");
  log_debug("fs_watcher", "tick");
  EXPECT_EQ(capture.count(LogLevel::warn, "project_manager::lifecycle"), 1u);
  // The target is matched as a prefix, so this finds the warnings of lifecycle and cache but not
  // the error, whose level differs.
  EXPECT_EQ(capture.count(LogLevel::warn, "project_manager"), 2u);
  EXPECT_EQ(capture.count(LogLevel::warn), 2u);
  EXPECT_EQ(capture.count(LogLevel::error), 1u);
  EXPECT_EQ(capture.count(LogLevel::debug, "fs_watcher"), 1u);
  EXPECT_EQ(capture.count(LogLevel::info, "db_index"), 0u);
  ASSERT_EQ(capture.records().size(), 5u);
  EXPECT_EQ(capture.records()[0].message, "could not read a.md: 3");
  EXPECT_EQ(capture.records()[0].target, "project_manager::lifecycle");
  capture.clear();
  EXPECT_TRUE(capture.records().empty());
}

// The inner capture replaces the outer one rather than passing records on, so outer ends up with a
// single record.
TEST(Log, nested_captures_restore_the_outer_sink) {
  LogCapture outer;
  {
    LogCapture inner;
    log_warn("t", "inner");
    EXPECT_EQ(inner.count(LogLevel::warn), 1u);
  }
  log_warn("t", "outer");
  ASSERT_EQ(outer.records().size(), 1u);
  EXPECT_EQ(outer.records()[0].message, "outer");
}

TEST(Log, default_sink_writes_level_target_message_and_fields_to_spdlog) {
  std::ostringstream out;
  auto logger = std::make_shared<spdlog::logger>(
      "capture", std::make_shared<spdlog::sinks::ostream_sink_mt>(out));
  logger->set_pattern("%l|%v");
  // A new spdlog logger starts at info level and would drop the debug line expected below.
  logger->set_level(spdlog::level::debug);
  const auto previous_logger = spdlog::default_logger();
  spdlog::set_default_logger(logger);
  const auto previous_sink = set_log_sink(nullptr);

  log_warn("snapshots::auto", "auto-snapshot failed: {}", "disk full");
  log_record({LogLevel::info, "agent::endpoint", "listening", {{"port", "4711"}, {"pid", "9"}}});
  log_debug("t", "d");
  log_error("t", "e");

  // Both globals are restored before the check, so a mismatch cannot affect later tests.
  set_log_sink(previous_sink);
  spdlog::set_default_logger(previous_logger);
  // spdlog's pattern spells the level "warning", while log_level_name gives "warn". Fields follow
  // the message as name=value in the order given.
  EXPECT_EQ(out.str(),
            "warning|snapshots::auto: auto-snapshot failed: disk full\n"
            "info|agent::endpoint: listening port=4711 pid=9\n"
            "debug|t: d\n"
            "error|t: e\n");
}

TEST(Log, level_names) {
  EXPECT_EQ(log_level_name(LogLevel::error), "error");
  EXPECT_EQ(log_level_name(LogLevel::warn), "warn");
  EXPECT_EQ(log_level_name(LogLevel::info), "info");
  EXPECT_EQ(log_level_name(LogLevel::debug), "debug");
}

// Logging is often done while handling another failure, so a fault in the sink must stay inside
// the log call.
TEST(Log, a_throwing_sink_does_not_escape_the_caller) {
  struct Throwing : LogSink {
    void write(const LogRecord&) override { throw std::runtime_error("sink broke"); }
  };
  const auto previous = set_log_sink(std::make_shared<Throwing>());
  EXPECT_NO_THROW(log_error("t", "x"));
  set_log_sink(previous);
}

}  // namespace
}  // namespace velmora::util_io
