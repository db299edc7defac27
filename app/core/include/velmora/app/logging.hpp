// Logging set-up: the process-wide sink that formats each record once per output and hands it
// to the daily log file (daily_log_file.hpp) and a console output, each behind its own filter
// (log_filter.hpp), and the bridge that brings libraries logging through spdlog to the same
// outputs. Thread-safe; the set-up itself runs once, at the start of the process, before any
// other start-up step.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "velmora/app/daily_log_file.hpp"
#include "velmora/app/log_filter.hpp"
#include "velmora/app/runtime.hpp"
#include "velmora/util-io/log.hpp"

namespace velmora::app {

class App;

inline constexpr std::string_view kLoggingTarget = "velmora_app::logging";

// "2025-03-03T10:00:00.123456Z  INFO target: message name=value". Control characters of the
// message, the target and the values are escaped (\n, \r, \t, \u{1b}), so no text can start a
// line of its own.
std::string format_log_line(const util_io::LogRecord& record, std::chrono::system_clock::time_point when,
                            bool colour);

enum class ConsoleOutput { standard_output, standard_error, none };

struct LoggingOptions {
  ConsoleOutput console = ConsoleOutput::standard_output;
};

// The whole set-up: folder (falling back to "velmora-logs" in the temporary folder), daily file
// (failure: the error, which stops start-up), worker, filters, the process-wide sink, the
// "logging to {}" line and the clean-up. Returns the log folder.
std::expected<std::filesystem::path, std::string> setup_logging(App& app, LoggingOptions options = {});

// Waits until every line queued so far is in the log file (before an orderly exit, in tests).
void flush_logging();

}  // namespace velmora::app
