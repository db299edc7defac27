// Structured logging facade: every message has a target (a module path such as
// "project_manager::lifecycle") and a level. Messages go to the installed sink (spdlog by
// default; the application installs its filtered daily files). Thread-safe.
#pragma once

#include <fmt/format.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::util_io {

enum class LogLevel { error, warn, info, debug };

std::string_view log_level_name(LogLevel level);  // "error", "warn", "info", "debug"

struct LogRecord {
  LogLevel level;
  std::string target;
  std::string message;
  std::vector<std::pair<std::string, std::string>> fields;  // extra key/value fields
};

class LogSink {
 public:
  virtual ~LogSink() = default;
  virtual void write(const LogRecord& record) = 0;
};

// Replaces the process's sink; returns the previous one. nullptr restores the default.
std::shared_ptr<LogSink> set_log_sink(std::shared_ptr<LogSink> sink);

void log_record(LogRecord record);
void log_message(LogLevel level, std::string_view target, std::string_view message);

template <typename... Args>
void log_error(std::string_view target, fmt::format_string<Args...> f, Args&&... args) {
  log_message(LogLevel::error, target, fmt::format(f, std::forward<Args>(args)...));
}
template <typename... Args>
void log_warn(std::string_view target, fmt::format_string<Args...> f, Args&&... args) {
  log_message(LogLevel::warn, target, fmt::format(f, std::forward<Args>(args)...));
}
template <typename... Args>
void log_info(std::string_view target, fmt::format_string<Args...> f, Args&&... args) {
  log_message(LogLevel::info, target, fmt::format(f, std::forward<Args>(args)...));
}
template <typename... Args>
void log_debug(std::string_view target, fmt::format_string<Args...> f, Args&&... args) {
  log_message(LogLevel::debug, target, fmt::format(f, std::forward<Args>(args)...));
}

}  // namespace velmora::util_io
