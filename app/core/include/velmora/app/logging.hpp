// Logging set-up: a daily UTC log file ("velmora.log.<YYYY-MM-DD>") in the log folder written by
// one worker thread through a bounded queue, a console output, a target/level filter per output,
// and the removal of old log files at start. Everything here is thread-safe; the set-up itself
// runs once, at the start of the process, before any other start-up step.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <expected>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "velmora/app/runtime.hpp"
#include "velmora/util-io/log.hpp"

namespace velmora::app {

class App;

inline constexpr std::string_view kLogFilterEnv = "VELMORA_LOG";
inline constexpr std::size_t kLogQueueCapacity = 128'000;
inline constexpr std::chrono::seconds kLogRetention{1'209'600};  // 14 days
inline constexpr std::string_view kLogFilePrefix = "velmora.log.";
inline constexpr std::string_view kLoggingTarget = "velmora_app::logging";

enum class FilterLevel { off, error, warn, info, debug, trace };

struct LogDirective {
  std::string target;  // a plain prefix of event targets; empty applies to every target
  FilterLevel level;
  friend bool operator==(const LogDirective&, const LogDirective&) = default;
};

// The directives that are always in force, in order; each replaces an environment directive
// with the same target.
std::span<const LogDirective> default_log_directives();

// "target=level", "level" (every target) or "target" (trace); nothing when it does not parse.
std::optional<LogDirective> parse_log_directive(std::string_view text);

class LogFilter {
 public:
  explicit LogFilter(std::vector<LogDirective> directives) : directives_(std::move(directives)) {}
  // The directive with the longest target that prefixes `target` decides; none: not written.
  bool enabled(util_io::LogLevel level, std::string_view target) const;
  const std::vector<LogDirective>& directives() const { return directives_; }

 private:
  std::vector<LogDirective> directives_;
};

// The comma-separated directives of `env_value` (unparsable ones skipped), then the defaults.
LogFilter build_log_filter(std::optional<std::string_view> env_value);
// From $VELMORA_LOG.
LogFilter build_log_filter();

// "velmora.log.2025-03-03" for any time of that UTC day.
std::string log_file_name(std::chrono::system_clock::time_point when);

// "2025-03-03T10:00:00.123456Z  INFO target: message name=value"
std::string format_log_line(const util_io::LogRecord& record, std::chrono::system_clock::time_point when,
                            bool colour);

// Deletes the log files ("velmora.log." + anything) last modified before `now` minus 14 days.
// Problems are skipped silently.
void remove_old_logs(const std::filesystem::path& dir, std::chrono::system_clock::time_point now);

// Appends lines to the daily file of their time. One worker thread writes; a full queue drops
// new lines instead of making the logging thread wait.
class DailyLogWriter {
 public:
  static std::expected<std::unique_ptr<DailyLogWriter>, std::string> open(
      std::filesystem::path dir, std::chrono::system_clock::time_point now,
      std::size_t capacity = kLogQueueCapacity, bool start_worker = true);
  ~DailyLogWriter();
  DailyLogWriter(const DailyLogWriter&) = delete;
  DailyLogWriter& operator=(const DailyLogWriter&) = delete;

  // false when the queue was full and the line was dropped.
  bool enqueue(std::chrono::system_clock::time_point when, std::string line);
  // Waits until every queued line is written and the file flushed.
  void flush();
  // Starts the worker of a writer opened with start_worker = false.
  void start();
  std::uint64_t dropped() const;
  std::size_t queued() const;

 private:
  DailyLogWriter(std::filesystem::path dir, std::size_t capacity);
  bool open_file(const std::string& name);
  void run();

  std::filesystem::path dir_;
  std::size_t capacity_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<std::pair<std::chrono::system_clock::time_point, std::string>> queue_;
  bool busy_ = false;
  bool stopping_ = false;
  std::uint64_t dropped_ = 0;
  std::ofstream file_;
  std::string file_name_;
  std::thread worker_;
};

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
