// The daily UTC log file: "velmora.log.<YYYY-MM-DD>" in the log folder, appended to by one
// worker thread through a bounded queue that drops new lines when full, and the removal of log
// files older than 14 days. Thread-safe.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

namespace velmora::app {

inline constexpr std::size_t kLogQueueCapacity = 128'000;
inline constexpr std::chrono::seconds kLogRetention{1'209'600};  // 14 days
inline constexpr std::string_view kLogFilePrefix = "velmora.log.";

// "velmora.log.2025-03-03" for any time of that UTC day.
std::string log_file_name(std::chrono::system_clock::time_point when);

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

}  // namespace velmora::app
