#include "velmora/util-io/log.hpp"

#include <spdlog/spdlog.h>

#include <mutex>

namespace velmora::util_io {

namespace {

spdlog::level::level_enum spdlog_level(LogLevel level) {
  switch (level) {
    case LogLevel::error:
      return spdlog::level::err;
    case LogLevel::warn:
      return spdlog::level::warn;
    case LogLevel::info:
      return spdlog::level::info;
    case LogLevel::debug:
      return spdlog::level::debug;
  }
  return spdlog::level::info;
}

// Until the application installs its daily files, records go to spdlog's default logger.
class SpdlogSink : public LogSink {
 public:
  void write(const LogRecord& record) override {
    std::string text = fmt::format("{}: {}", record.target, record.message);
    for (const auto& [key, value] : record.fields) {
      fmt::format_to(std::back_inserter(text), " {}={}", key, value);
    }
    spdlog::default_logger_raw()->log(spdlog_level(record.level), "{}", text);
  }
};

struct SinkSlot {
  std::mutex mutex;
  std::shared_ptr<LogSink> sink = std::make_shared<SpdlogSink>();
};

SinkSlot& slot() {
  static SinkSlot s;
  return s;
}

std::shared_ptr<LogSink> current_sink() {
  SinkSlot& s = slot();
  std::lock_guard lock(s.mutex);
  return s.sink;
}

}  // namespace

std::string_view log_level_name(LogLevel level) {
  switch (level) {
    case LogLevel::error:
      return "error";
    case LogLevel::warn:
      return "warn";
    case LogLevel::info:
      return "info";
    case LogLevel::debug:
      return "debug";
  }
  return "info";
}

std::shared_ptr<LogSink> set_log_sink(std::shared_ptr<LogSink> sink) {
  if (!sink) sink = std::make_shared<SpdlogSink>();
  SinkSlot& s = slot();
  std::lock_guard lock(s.mutex);
  return std::exchange(s.sink, std::move(sink));
}

// The sink is called outside the slot's lock so that a sink may itself log or swap sinks.
void log_record(LogRecord record) {
  const std::shared_ptr<LogSink> sink = current_sink();
  try {
    sink->write(record);
  } catch (...) {
    // Logging must never take down the operation that logs.
  }
}

void log_message(LogLevel level, std::string_view target, std::string_view message) {
  log_record(LogRecord{level, std::string(target), std::string(message), {}});
}

}  // namespace velmora::util_io
