// Captures every log record while alive (installs itself as the sink, restores the previous
// one on destruction), so that tests can check "exactly one warning".
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "velmora/util-io/log.hpp"

namespace velmora::util_io::testing {

class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<LogRecord> records() const;
  // Records at `level` whose target starts with `target_prefix`.
  std::size_t count(LogLevel level, std::string_view target_prefix = "") const;
  void clear();

 private:
  class Sink;
  std::shared_ptr<Sink> sink_;
  std::shared_ptr<LogSink> previous_;
};

}  // namespace velmora::util_io::testing
