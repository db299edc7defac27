// IoError: a file-system failure of the cache and marker operations, carrying the system error
// and the display text callers report. A plain value; safe to copy between threads.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

namespace velmora::project_manager {

struct IoError {
  std::error_code code;  // empty when the failure is not a system error (a copy mismatch)
  std::string text;      // the display text

  // The system error's own text.
  static IoError from(std::error_code ec) { return IoError{ec, ec.message()}; }
  // "I/O error writing {path}: {system message}"
  static IoError writing(const std::filesystem::path& path, std::error_code ec);

  const std::string& message() const { return text; }
};

}  // namespace velmora::project_manager
