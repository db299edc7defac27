/*
 * Collects log records in memory by installing a sink for the lifetime of a LogCapture and putting
 * the previous sink back at its end. The mutex in the sink lets one thread log while another reads
 * or clears.
 */
#include "velmora/util-io/testing/log_capture.hpp"

#include <algorithm>

namespace velmora::util_io::testing {

class LogCapture::Sink : public LogSink {
 public:
  void write(const LogRecord& record) override {
    std::lock_guard lock(mutex_);
    records_.push_back(record);
  }
  std::vector<LogRecord> records() const {
    std::lock_guard lock(mutex_);
    return records_;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    records_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<LogRecord> records_;
};

LogCapture::LogCapture() : sink_(std::make_shared<Sink>()) { previous_ = set_log_sink(sink_); }

// Nested captures must end in reverse order of creation, since each restores the sink it found.
LogCapture::~LogCapture() { set_log_sink(previous_); }

std::vector<LogRecord> LogCapture::records() const { return sink_->records(); }

std::size_t LogCapture::count(LogLevel level, std::string_view target_prefix) const {
  const auto all = sink_->records();
  return static_cast<std::size_t>(std::count_if(all.begin(), all.end(), [&](const LogRecord& r) {
    return r.level == level && std::string_view(r.target).starts_with(target_prefix);
  }));
}

void LogCapture::clear() { sink_->clear(); }

}  // namespace velmora::util_io::testing
